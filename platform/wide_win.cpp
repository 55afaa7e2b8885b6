#include "platform/wide.h"

#include <windows.h>

namespace d2r {

std::optional<std::wstring> wide(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
    if (utf8.empty()) return std::wstring();
    // Without MB_ERR_INVALID_CHARS invalid sequences become U+FFFD.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {

// Below this length every file function takes the plain form; a folder must
// leave room for an 8.3 name (CreateDirectoryW's own limit is MAX_PATH - 12).
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::optional<std::wstring> widePath(std::string_view utf8) {
    auto w = wide(utf8);
    if (!w || w->size() < kPlainPathLimit) return w;
    const std::wstring& p = *w;
    const bool drive = p.size() >= 3 && p[1] == L':' && isSeparator(p[2]) &&
                       ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
    const bool share = p.size() >= 3 && isSeparator(p[0]) && isSeparator(p[1]) && p[2] != L'?' && p[2] != L'.' &&
                       !isSeparator(p[2]);
    if (!drive && !share) return w;  // relative, or a device path already
    // The full-path call does what the plain form would have done (folds
    // "." and "..", turns "/" into "\", drops trailing dots and blanks), and
    // takes paths of any length.
    DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return w;
    full.resize(n);
    if (share) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace d2r
