#include "platform/file_version.h"

#include <windows.h>

#include <vector>

#include "platform/fs.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

// The fixed part's own mark: a block without it is no version information.
constexpr DWORD kFixedSignature = 0xFEEF04BD;

}  // namespace

Result<std::string> fileVersion(const std::string& path) {
    // The version functions say nothing useful about a file that is not there.
    auto st = fs::stat(path);
    if (!st.isOk()) return st.error();
    if (st.value().isDir) return makeError("폴더입니다: " + path);
    auto w = widePath(path);
    if (!w) return sysError("GetFileVersionInfoSize", path, ERROR_INVALID_NAME);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(w->c_str(), &ignored);
    if (size == 0) {
        const DWORD code = GetLastError();
        if (code == ERROR_RESOURCE_TYPE_NOT_FOUND || code == ERROR_RESOURCE_DATA_NOT_FOUND ||
            code == ERROR_RESOURCE_NAME_NOT_FOUND || code == ERROR_BAD_EXE_FORMAT || code == ERROR_BAD_FORMAT ||
            code == ERROR_INVALID_DATA || code == 0)
            return makeError("버전 정보가 없습니다");
        return sysError("GetFileVersionInfoSize", path, code);
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(w->c_str(), 0, size, block.data()))
        return sysError("GetFileVersionInfo", path, GetLastError());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != kFixedSignature)
        return makeError("버전 정보가 손상되었습니다");
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace d2r
