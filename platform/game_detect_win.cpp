#include "platform/game_detect.h"

#include <windows.h>

#include <array>
#include <optional>
#include <vector>

#include "base/paths.h"
#include "platform/fs.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"

namespace d2r {

namespace {

// Uninstall entries first (the 32-bit view's before the 64-bit view's), then
// the maker's own key. The WOW6432Node names are literal paths, read in the
// 64-bit view so that they mean the same on every system.
constexpr std::array<const wchar_t*, 3> kRegistryKeys = {
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Diablo II Resurrected",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Diablo II Resurrected",
    L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\Diablo II Resurrected",
};
constexpr std::array<const wchar_t*, 2> kValueNames = {L"InstallLocation", L"InstallPath"};
constexpr std::array<const char*, 2> kDefaultFolders = {
    "C:\\Program Files (x86)\\Diablo II Resurrected",
    "C:\\Program Files\\Diablo II Resurrected",
};

// A text value (REG_SZ, or REG_EXPAND_SZ with its variables expanded), or
// nothing when the value is absent, of another type or empty. The registry is
// read through its own interface, so no program found on the search path runs.
std::optional<std::string> readTextValue(HKEY key, const wchar_t* name) {
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, flags, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    // The value may grow between the two calls; retry a few times.
    std::vector<wchar_t> buf;
    LSTATUS rc = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
        buf.assign(bytes / sizeof(wchar_t) + 2, L'\0');
        bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        rc = RegGetValueW(key, nullptr, name, flags, &type, buf.data(), &bytes);
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::wstring text(buf.data());  // RegGetValueW terminates the text
    if (type == REG_EXPAND_SZ) {
        DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        if (n == 0) return std::nullopt;
        std::wstring expanded(n, L'\0');
        if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n) == 0) return std::nullopt;
        text.assign(expanded.c_str());
    }
    if (text.empty()) return std::nullopt;
    return narrow(text);
}

}  // namespace

bool validD2RRoot(const std::string& dir) {
    if (dir.empty()) return false;
    auto st = fs::stat(paths::join(dir, "D2R.exe"));
    return st.isOk() && !st.value().isDir;
}

std::string preferMods(const std::string& dir) {
    std::string mods = paths::join(dir, "mods");
    return fs::isDir(mods) ? mods : dir;
}

std::string detectD2RStartDir() {
    const std::string dir = detectD2RInstallDir();
    return dir.empty() ? dir : preferMods(dir);
}

std::string detectD2RInstallDir() {
    for (const wchar_t* keyName : kRegistryKeys) {
        ScopedRegKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) !=
            ERROR_SUCCESS) {
            continue;
        }
        for (const wchar_t* valueName : kValueNames) {
            auto candidate = readTextValue(key.get(), valueName);
            if (candidate && validD2RRoot(*candidate)) return *candidate;
        }
    }
    for (const char* dir : kDefaultFolders) {
        if (validD2RRoot(dir)) return dir;
    }
    return "";
}

}  // namespace d2r
