// Guards of an install target: the named lock, the reparse-point refusal and
// the free-space query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace d2r {

// Owner of a named system mutex; the name exists while the handle is open.
class NamedMutex {
public:
    NamedMutex() = default;
    explicit NamedMutex(void* h) : h_(h) {}
    void Close() { h_.reset(); }  // harmless when already closed
    bool held() const { return h_ != nullptr; }

private:
    // Releases the mutex and closes its handle.
    struct Release {
        void operator()(void* h) const;
    };
    std::unique_ptr<void, Release> h_;
};

// Never waits: a name that already exists is refused with
// "다른 설치 작업이 이미 실행 중입니다".
Result<NamedMutex> AcquireNamedMutex(const std::string& name);

// "Global\D2R_DataTarget_" + 24 hex digits of SHA-256 of the cleaned,
// lower-cased data root.
std::string targetMutexName(const std::string& dataRoot);

// Bytes available to the caller on the volume of the nearest existing ancestor.
Result<uint64_t> freeBytes(const std::string& path);

bool hasReparse(const std::string& path);
// Walks the existing part of the path from the volume root and refuses the
// first reparse point: "junction/symlink/reparse 경로는 사용할 수 없습니다: %s".
Status ensureNoReparseExisting(const std::string& path);

}  // namespace d2r
