#include "platform/file_version.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/fs.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

// The fixed part's own mark: a block without it is no version information.
constexpr DWORD kFixedSignature = 0xFEEF04BD;

// The "FileVersion" text of the block's first language, up to its first space
// ("1.6.80273.0 (release)"), when it is a version made of digits and dots;
// "" otherwise.
std::string versionString(const void* block) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* t = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) || !t ||
        size < sizeof(Translation))
        return {};
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", t->language, t->codePage);
    wchar_t* text = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block, key, reinterpret_cast<void**>(&text), &chars) || !text || chars == 0) return {};
    std::string out;
    for (UINT i = 0; i < chars && text[i] != L'\0' && text[i] != L' '; ++i) {
        if ((text[i] < L'0' || text[i] > L'9') && text[i] != L'.') return {};
        out += static_cast<char>(text[i]);
    }
    if (out.empty() || out.size() > 40) return {};
    return out;
}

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
    // The fixed part holds 16 bits a part, and the game's build numbers are
    // larger: its "FileVersion" text says the version the player sees.
    if (auto text = versionString(block.data()); !text.empty()) return text;
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace d2r
