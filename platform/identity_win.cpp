#include "platform/identity.h"

#include <windows.h>

#include <vector>

#include "base/paths.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

bool hasPrefixFold(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

bool isDriveStart(const std::string& s, size_t at) {
    return s.size() >= at + 2 && s[at + 1] == ':' && ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z')) &&
           (s.size() == at + 2 || s[at + 2] == '\\');
}

// The plain Win32 form of a device path that names a drive or a share; any
// other path stays as it is.
std::string withoutDevicePrefix(const std::string& p) {
    if (hasPrefixFold(p, "\\\\?\\UNC\\")) return "\\\\" + p.substr(8);
    if ((hasPrefixFold(p, "\\\\?\\") || hasPrefixFold(p, "\\\\.\\")) && isDriveStart(p, 4)) return p.substr(4);
    return p;
}

// The name the folder lists for one element, or "" when it cannot be found.
// Wildcards would make the lookup match some other entry.
std::string listedName(const std::string& parent, const std::string& elem) {
    if (elem.find_first_of("*?") != std::string::npos || elem == "." || elem == "..") return "";
    auto w = widePath(parent + (parent.back() == '\\' ? "" : "\\") + elem);
    if (!w) return "";
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return "";
    FindClose(h);
    return narrow(fd.cFileName);
}

ScopedHandle openForInfo(const std::string& path, DWORD extraFlags) {
    auto w = widePath(path);
    if (!w) return ScopedHandle();
    return ScopedHandle(CreateFileW(w->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr));
}

}  // namespace

std::string longPathSpelling(const std::string& absPath) {
    std::string p = paths::clean(withoutDevicePrefix(absPath));
    std::string vol = paths::volumeName(p);
    if (vol.empty()) return p;
    if (vol.size() == 2 && vol[1] == ':' && vol[0] >= 'a' && vol[0] <= 'z') vol[0] = static_cast<char>(vol[0] - 'a' + 'A');
    std::string out = vol;
    size_t pos = vol.size();
    if (pos < p.size() && p[pos] == '\\') ++pos;
    out += '\\';
    bool found = true;
    while (pos < p.size()) {
        size_t next = p.find('\\', pos);
        if (next == std::string::npos) next = p.size();
        std::string elem = p.substr(pos, next - pos);
        if (found) {
            std::string listed = listedName(out, elem);
            if (listed.empty()) {
                found = false;
            } else {
                elem = listed;
            }
        }
        if (out.back() != '\\') out += '\\';
        out += elem;
        pos = next + 1;
    }
    return paths::clean(out);
}

Result<FileIdentity> fileIdentity(const std::string& path) {
    ScopedHandle h = openForInfo(path, 0);
    if (!h.valid()) return sysError("open", path, wide(path) ? GetLastError() : ERROR_INVALID_NAME);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return sysError("stat", path, GetLastError());
    return FileIdentity{info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Result<FileLinkInfo> fileLinkInfo(const std::string& path) {
    ScopedHandle h = openForInfo(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!h.valid()) return sysError("open", path, wide(path) ? GetLastError() : ERROR_INVALID_NAME);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return sysError("stat", path, GetLastError());
    FileLinkInfo out;
    out.reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out.links = info.nNumberOfLinks;
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return sysError("final path", path, GetLastError());
        if (n < buf.size()) {
            out.finalPath = withoutDevicePrefix(narrow(std::wstring_view(buf.data(), n)));
            return out;
        }
        buf.resize(n + 1);
    }
}

}  // namespace d2r
