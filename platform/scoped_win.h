// Owners of Win32 handles and GDI objects: each releases its own on every way out.
// Windows-only; included by platform/*_win.cpp and other Windows code.
#pragma once

#include <windows.h>

namespace d2r {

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

// Owner of a FindFirstFileExW search.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE h) : h_(h) {}
    ~ScopedFind() {
        if (valid()) FindClose(h_);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Owner of an open registry key.
class ScopedRegKey {
public:
    ScopedRegKey() = default;
    ~ScopedRegKey() {
        if (h_) RegCloseKey(h_);
    }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    HKEY* out() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Owner of a GDI object or icon, released by Release.
template <class H, BOOL(WINAPI* Release)(H)>
class ScopedGdi {
public:
    ScopedGdi() = default;
    explicit ScopedGdi(H h) : h_(h) {}
    ~ScopedGdi() { reset(); }
    ScopedGdi(const ScopedGdi&) = delete;
    ScopedGdi& operator=(const ScopedGdi&) = delete;
    H get() const { return h_; }
    // Takes h and releases the one held before. Whoever used the old one
    // must have been given h first.
    void reset(H h = nullptr) {
        if (h_) Release(h_);
        h_ = h;
    }

private:
    H h_ = nullptr;
};

inline BOOL WINAPI deleteFont(HFONT f) { return DeleteObject(f); }

using ScopedFont = ScopedGdi<HFONT, deleteFont>;
using ScopedIcon = ScopedGdi<HICON, DestroyIcon>;

}  // namespace d2r
