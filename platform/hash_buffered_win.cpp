#include <windows.h>

#include <vector>

#include "platform/hash.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

Result<FileHash> hashFileWithThreadBuffer(const std::string& path) {
    auto w = wide(path);
    if (!w) return sysError("open", path, ERROR_INVALID_NAME);
    ScopedHandle f(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f.valid()) return sysError("open", path, GetLastError());
    // Large chunks keep the read count low on big sprites; the one buffer per
    // thread is all the memory used, whatever the file's size.
    thread_local std::vector<char> buf(1 << 20);
    Sha256 h;
    int64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
            return sysError("read", path, GetLastError());
        if (got == 0) break;
        h.update(std::string_view(buf.data(), got));
        total += got;
    }
    return FileHash{h.hexDigest(), total};
}

}  // namespace d2r
