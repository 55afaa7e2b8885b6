/*
 * Gathers facts about the machine and the user from ntdll, the registry, the process token and the
 * environment. Each function stands alone and keeps no state between calls. A failed query yields
 * a fallback, such as an empty text, zero or false, instead of an error, so a caller can still put
 * a report together.
 */
#include "platform/system_info.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/scoped_win.h"
#include "platform/wide.h"

namespace d2r {

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using WineVersionFn = const char*(CDECL*)();

// The size passed is one character short of the zeroed buffer, because registry strings may be
// stored without a terminator; the last character stays NUL. A missing value, another type or a
// text too long for the buffer gives "".
std::string regText(HKEY key, const wchar_t* name) {
    wchar_t buf[256] = {};
    DWORD size = sizeof(buf) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    return narrow(std::wstring_view(buf));
}

// A missing value and a stored 0 look the same to the caller; windowsVersionText leaves the
// revision out in both cases.
DWORD regNumber(HKEY key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

// Functions of ntdll that are not in every import library: RtlGetVersion, and
// Wine's wine_get_version, which only Wine has.
template <class Fn>
Fn ntdllFunction(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

}  // namespace

std::string windowsVersionText() {
    OSVERSIONINFOEXW v{};
    // The call reads this size to tell which form of the structure it is filling, so it must be
    // set first.
    v.dwOSVersionInfoSize = sizeof(v);
    auto rtlGetVersion = ntdllFunction<RtlGetVersionFn>("RtlGetVersion");
    if (!rtlGetVersion || rtlGetVersion(&v) != 0) return "알 수 없음 (RtlGetVersion을 쓸 수 없습니다)";

    DWORD ubr = 0;
    std::string release, edition;
    ScopedRegKey key;
    // The 64-bit view is asked for because a 32-bit process would otherwise be redirected to its
    // own copy of this key. If the key cannot be opened, the text simply lacks the revision,
    // release and edition.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS) {
        ubr = regNumber(key.get(), L"UBR");
        release = regText(key.get(), L"DisplayVersion");
        if (release.empty()) release = regText(key.get(), L"ReleaseId");
        edition = regText(key.get(), L"EditionID");
    }
    // Windows 11 still reports itself as 10.0; its builds start at 22000.
    std::string name = v.dwMajorVersion == 10 && v.dwBuildNumber >= 22000 ? "Windows 11"
                       : v.dwMajorVersion == 10                            ? "Windows 10"
                                                                           : "Windows";
    // Major.minor.build, and the update revision when the registry gives it.
    std::string text = name + " (";
    text += std::to_string(v.dwMajorVersion);
    text += '.';
    text += std::to_string(v.dwMinorVersion);
    text += '.';
    text += std::to_string(v.dwBuildNumber);
    // For example, build 22631 with revision 2861 ends as 10.0.22631.2861; with revision 0 it
    // stays 10.0.22631.
    if (ubr) {
        text += '.';
        text += std::to_string(ubr);
    }
    if (!release.empty()) text += ", " + release;
    if (!edition.empty()) text += ", " + edition;
    if (v.wServicePackMajor) text += ", 서비스 팩 " + std::to_string(v.wServicePackMajor);
    text += ")";
    if (auto wine = ntdllFunction<WineVersionFn>("wine_get_version"))
        text += std::string(", Wine ") + wine();
    return text;
}

bool processElevated() {
    HANDLE raw = nullptr;
    // A token that cannot be opened or queried counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    ScopedHandle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return false;
    return elevation.TokenIsElevated != 0;
}

std::vector<std::string> userProfileSpellings() {
    std::vector<std::string> out;
    auto add = [&](const std::wstring& p) {
        if (p.empty()) return;
        std::string s = narrow(p);
        while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
        for (const auto& o : out)
            if (o == s) return;
        out.push_back(s);
    };
    std::vector<std::wstring> long_;
    TaskText known;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, known.out())) && known.get())
        long_.push_back(known.get());
    std::wstring env(32768, L'\0');
    // When the buffer is too small the return value is the size needed, not a length, hence the
    // upper bound below.
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", env.data(), static_cast<DWORD>(env.size()));
    if (n > 0 && n < env.size()) long_.push_back(env.substr(0, n));
    for (const auto& p : long_) add(p);
    // Short names are looked up only after all long forms are in, so the long ones come first. A
    // path that has no short form on its volume returns unchanged and add drops it as a duplicate.
    for (const auto& p : long_) {
        std::wstring shortName(32768, L'\0');
        DWORD m = GetShortPathNameW(p.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
        if (m > 0 && m < shortName.size()) add(shortName.substr(0, m));
    }
    return out;
}

std::string userName() {
    wchar_t buf[257] = {};
    DWORD n = 257;
    if (!GetUserNameW(buf, &n)) return "";
    // Reads up to the NUL and not by n, which here counts the terminator, while the computer name
    // call leaves it out.
    return narrow(std::wstring_view(buf));
}

std::string computerName() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 64] = {};
    DWORD n = MAX_COMPUTERNAME_LENGTH + 64;
    if (!GetComputerNameExW(ComputerNameNetBIOS, buf, &n)) return "";
    return narrow(std::wstring_view(buf));
}

}  // namespace d2r
