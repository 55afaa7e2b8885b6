/*
 * Answers path questions by opening what a path names and asking the handle, so links, short names
 * and letter case are settled by the file system and not by comparing text. Identities come from
 * volume serial and file index, real locations from the handle's final path. The on-disk spelling
 * is the exception: it is built by looking up one element after another in its folder. Where a
 * volume gives no final path, the folder check still works, since it needs only identities and the
 * handle's name on its volume.
 */
#include "platform/identity.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/case_fold.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

// Accepts C: alone or C:\dir, but not C:dir, which Windows reads relative to the drive's current
// folder.
bool isDriveStart(const std::string& s, size_t at) {
    return s.size() >= at + 2 && s[at + 1] == ':' && ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z')) &&
           (s.size() == at + 2 || s[at + 2] == '\\');
}

// The plain Win32 form of a device path that names a drive or a share; any
// other path stays as it is.
std::string withoutDevicePrefix(const std::string& p) {
    // The prefix is 8 characters long, so \\?\UNC\srv\share becomes \\srv\share.
    if (hasPrefixFold(p, "\\\\?\\UNC\\")) return "\\\\" + p.substr(8);
    // Drops 4 characters: \\?\C:\x becomes C:\x. A volume GUID path fails the drive test and keeps
    // its prefix, without which it would name nothing.
    if ((hasPrefixFold(p, "\\\\?\\") || hasPrefixFold(p, "\\\\.\\")) && isDriveStart(p, 4)) return p.substr(4);
    return p;
}

// The name the folder lists for one element, or "" when it cannot be found.
// Wildcards, the NT ones (< > ") among them, would make the lookup match
// some other entry.
std::string listedName(const std::string& parent, const std::string& elem) {
    if (elem.find_first_of("*?<>\"") != std::string::npos || elem == "." || elem == "..") return "";
    auto w = widePath(parent + (parent.back() == '\\' ? "" : "\\") + elem);
    if (!w) return "";
    WIN32_FIND_DATAW fd;
    // The search matches an 8.3 short name too, while cFileName holds the long one: this is how
    // PROGRA~1 turns into Program Files.
    ScopedFind found(FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
    if (!found.valid()) return "";
    return narrow(fd.cFileName);
}

std::atomic<bool> finalPathUnavailable{false};

// Asks for no access rights, as only metadata is read, so a file that others hold open without
// sharing can still be asked about. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a
// folder. A final link is followed unless extraFlags says otherwise.
ScopedHandle openForInfo(const std::string& path, DWORD extraFlags) {
    auto w = widePath(path);
    if (!w) return ScopedHandle();
    return ScopedHandle(CreateFileW(w->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr));
}

// The handle's final path in plain form; empty when the volume keeps it to
// itself.
std::string finalPathOf(HANDLE h) {
    if (finalPathUnavailable) return "";
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return "";
        // On success n leaves out the terminating null; when the buffer is too small, n is the
        // size needed with it. So n below the buffer's size means the text is complete, and
        // otherwise the loop asks again with more room.
        if (n < buf.size()) return withoutDevicePrefix(narrow(std::wstring_view(buf.data(), n)));
        buf.resize(n + 1);
    }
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
    // Stays false after the first element not found, so nothing below it is looked up. With no
    // folder named new, c:\progra~1\new\x becomes C:\Program Files\new\x.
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
    // The index arrives in two 32-bit halves; widening the high one before the shift keeps its
    // bits. High 1 and low 2 give 0x100000002.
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
    // Empty where the volume keeps it to itself: callers fall back on identities.
    out.finalPath = finalPathOf(h.get());
    return out;
}

// Climbs from the full path until an element opens, gathering the failed names in rest. If C:\link
// leads to D:\data and holds no new, C:\link\new\a.txt fails twice, rest becomes new\a.txt, and
// the result is D:\data\new\a.txt.
std::string realPath(const std::string& absPath) {
    std::string existing = paths::clean(absPath);
    std::string rest;
    for (;;) {
        ScopedHandle h = openForInfo(existing, 0);
        if (h.valid()) {
            std::string real = finalPathOf(h.get());
            if (real.empty() || rest.empty()) return real;
            return paths::join(real, rest);
        }
        const std::string parent = paths::dirName(existing);
        // At the root the parent is the path itself, which ends the climb.
        if (parent == existing || parent.empty()) return "";
        const std::string elem = paths::baseName(existing);
        rest = rest.empty() ? elem : paths::join(elem, rest);
        existing = parent;
    }
}

std::string realPathThroughLink(const std::string& absPath) {
    const std::string real = realPath(absPath);
    // Both sides are long names and are compared without letter case, so a short name or other
    // capitals in absPath do not count as a link.
    if (real.empty() || equalFoldUnicode(real, longPathSpelling(paths::clean(absPath)))) return "";
    return real;
}

// True only for the file's immediate folder: a file in a subfolder of folderPath gives false.
Result<bool> fileLiesIn(const std::string& filePath, const std::string& folderPath) {
    ScopedHandle h = openForInfo(filePath, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!h.valid()) return sysError("open", filePath, wide(filePath) ? GetLastError() : ERROR_INVALID_NAME);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return sysError("stat", filePath, GetLastError());
    auto folder = fileIdentity(folderPath);
    if (!folder.isOk()) return folder.error();
    // A file index is unique only within its volume, and the name read below is relative to that
    // volume, so different volumes settle the answer here.
    if (info.dwVolumeSerialNumber != folder.value().volume) return false;

    // The handle's name on its volume, from the volume's root: \dir\file.
    std::vector<char> buf(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buf.data());
    if (!GetFileInformationByHandleEx(h.get(), FileNameInfo, name, static_cast<DWORD>(buf.size())))
        return sysError("file name", filePath, GetLastError());
    // FileNameLength counts bytes and the name is not null-terminated, hence the division and the
    // explicit length.
    std::string onVolume = narrow(std::wstring_view(name->FileName, name->FileNameLength / sizeof(wchar_t)));
    size_t cut = onVolume.find_last_of('\\');
    if (cut == std::string::npos) return false;
    onVolume.resize(cut);

    // The root the folder's volume is reached by (a drive, or a folder the
    // volume is mounted on).
    auto wfolder = widePath(folderPath);
    if (!wfolder) return false;
    std::vector<wchar_t> root(wfolder->size() + 2);
    std::string rootPath = GetVolumePathNameW(wfolder->c_str(), root.data(), static_cast<DWORD>(root.size()))
                               ? narrow(root.data())
                               : paths::volumeName(folderPath);
    while (!rootPath.empty() && rootPath.back() == '\\') rootPath.pop_back();
    // For \dir\file on D: this opens D:\dir. A file in the volume's root leaves onVolume empty,
    // and the added backslash makes D:\, because D: alone would mean the drive's current folder.
    auto named = fileIdentity(rootPath + (onVolume.empty() ? "\\" : onVolume));
    return named.isOk() && named.value() == folder.value();
}

void setFinalPathUnavailable(bool unavailable) { finalPathUnavailable = unavailable; }

}  // namespace d2r
