#include "platform/hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <stdexcept>

#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

// One algorithm provider for the whole process; hash objects made from it may
// be used on any thread.
BCRYPT_ALG_HANDLE sha256Provider() {
    static BCRYPT_ALG_HANDLE alg = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) h = nullptr;
        return h;
    }();
    return alg;
}

std::atomic<uint64_t> hashedBytes{0};

std::string toHex(const unsigned char* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

}  // namespace

struct Sha256::Impl {
    BCRYPT_HASH_HANDLE h = nullptr;
    ~Impl() {
        if (h) BCryptDestroyHash(h);
    }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    // A CNG failure here means the system cannot hash at all; nothing sound can
    // follow, so it is an unexpected fault rather than an error value.
    if (!sha256Provider() || BCryptCreateHash(sha256Provider(), &impl_->h, nullptr, 0, nullptr, 0, 0) < 0)
        throw std::runtime_error("BCryptCreateHash failed");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
    while (!data.empty()) {
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
        BCryptHashData(impl_->h, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0);
        hashedBytes.fetch_add(chunk, std::memory_order_relaxed);
        data.remove_prefix(chunk);
    }
}

std::string Sha256::hexDigest() {
    unsigned char digest[32];
    BCryptFinishHash(impl_->h, digest, sizeof digest, 0);
    return toHex(digest, sizeof digest);
}

uint64_t hashedByteCount() { return hashedBytes.load(std::memory_order_relaxed); }

std::string hashBytes(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.hexDigest();
}

namespace {

Result<FileHash> hashOpened(const std::string& path, const StopFlag* stop, bool refuseLink) {
    auto w = widePath(path);
    if (!w) return sysError("open", path, ERROR_INVALID_NAME);
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (refuseLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    ScopedHandle f(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, flags, nullptr));
    if (!f.valid()) return sysError("open", path, GetLastError());
    if (refuseLink) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(f.get(), FileAttributeTagInfo, &tag, sizeof tag))
            return sysError("open", path, GetLastError());
        if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return sysError("open", path, kReparsePointEncountered);
    }
    Sha256 h;
    int64_t total = 0;
    // A buffer per call, left unfilled; a small layout gets one of its own
    // size. A quarter megabyte keeps the system-call count low on big sprites
    // and still comes from the heap's reused pages: a block of about half a
    // megabyte or more is a mapping of its own, made and faulted in at every
    // allocation, which halved the listing's speed on every core. It is the
    // only memory used, whatever the file's size. (A buffer kept per thread is
    // no way out under MinGW-w64: its destructor runs after the thread's
    // storage is gone.)
    constexpr int64_t kMaxChunk = 256 << 10, kMinChunk = 4096;
    LARGE_INTEGER size{};
    const int64_t chunk = GetFileSizeEx(f.get(), &size) ? std::clamp<int64_t>(size.QuadPart, kMinChunk, kMaxChunk)
                                                        : kMaxChunk;
    auto buf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(chunk));
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) return sysError("read", path, ERROR_CANCELLED);
        DWORD got = 0;
        if (!ReadFile(f.get(), buf.get(), static_cast<DWORD>(chunk), &got, nullptr))
            return sysError("read", path, GetLastError());
        if (got == 0) break;
        h.update(std::string_view(buf.get(), got));
        total += got;
    }
    return FileHash{h.hexDigest(), total};
}

}  // namespace

Result<FileHash> hashFile(const std::string& path, const StopFlag* stop) { return hashOpened(path, stop, false); }

Result<FileHash> hashFileNotLink(const std::string& path, const StopFlag* stop) {
    return hashOpened(path, stop, true);
}

Result<FileHash> ReadBackHash::result() {
    if (back_.failed) return makeError("read back failed");
    if (digest_.empty()) digest_ = h_.hexDigest();
    return FileHash{digest_, size_};
}

}  // namespace d2r
