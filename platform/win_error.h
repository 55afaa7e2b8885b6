// System failures as error values. Windows-only; included by platform/*.cpp.
#pragma once

#include <windows.h>

#include <string>

#include "installer/result.h"

namespace d2r {

// The system's own text for a Win32 error code, without the trailing line break.
std::string systemMessage(DWORD code);

// "<op> <path>: <system message>" carrying the code.
Error sysError(const char* op, const std::string& path, DWORD code);

// Owner of a kernel handle.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) : h_(h) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& o) noexcept : h_(o.release()) {}
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    // Closes now and reports the close's own failure.
    bool close() {
        if (!valid()) return true;
        BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }
    void reset() { close(); }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace d2r
