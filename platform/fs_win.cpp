/*
 * Wraps Win32 file calls for reading, writing, copying, renaming, listing and removing, taking
 * narrow path strings and returning a Status or Result that carries the system error code. Paths
 * are converted to UTF-16 first, and one that cannot be converted is reported as an invalid name.
 * Operations that create, write, rename or remove first ask one shared fault hook, whose failure
 * is returned in place of the system call. writeFile and copyFile share one path: exclusive open,
 * write loop, optional flush, optional read-back, checked close. Queries build on stat, and tree
 * removal builds on listDir.
 */
#include "platform/fs.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/paths.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r::fs {

namespace {

// The single hook slot, built on first use so that no start-up order matters. No lock guards it,
// so set the hook while no other thread is working in here.
FaultHook& faultHook() {
    static FaultHook hook;
    return hook;
}

// An empty hook means success. Callers ask just before the real call, so an injected failure
// leaves that step undone, while earlier steps of the same operation have already happened.
Status injected(Op op, const std::string& path) {
    auto& hook = faultHook();
    if (!hook) return Status();
    return hook(op, path);
}

// A path that cannot be turned into UTF-16 (it holds a NUL) names nothing.
Error badPath(const char* op, const std::string& path) { return sysError(op, path, ERROR_INVALID_NAME); }

// Large chunks keep the system-call count low on big sprites; the buffer is
// all the memory a copy needs, whatever the file's size.
constexpr size_t kCopyChunk = 1u << 20;

// Also open for reading when the write is to be read back.
Result<ScopedHandle> openForWrite(const std::string& path, CreateMode mode, bool readBack) {
    if (auto s = injected(Op::OpenFile, path); s.failed()) return s.error();
    auto w = widePath(path);
    if (!w) return badPath("open", path);
    // Share mode 0 keeps other openers out until the handle closes, so what is read back is what
    // was written here. CREATE_NEW fails on an existing file; CREATE_ALWAYS empties it at once,
    // before the first byte is written.
    ScopedHandle h(CreateFileW(w->c_str(), GENERIC_WRITE | (readBack ? GENERIC_READ : 0), 0, nullptr,
                               mode == CreateMode::CreateNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    return h;
}

Status writeAll(HANDLE h, std::string_view data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls. Empty data makes no call.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(h, data.data() + done, chunk, &wrote, nullptr)) return sysError("write", path, GetLastError());
        // A success that wrote nothing would leave done unchanged and loop forever, so it counts
        // as a write fault.
        if (wrote == 0) return sysError("write", path, ERROR_WRITE_FAULT);
        done += wrote;
    }
    return Status();
}

// The whole file from its start through the handle that wrote it.
void readBackAll(HANDLE h, std::vector<char>& buf, ReadBack& back) {
    // The file pointer stands at the end after writing; without this seek the first read would
    // return nothing and look like an empty file.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) {
        back.failed = true;
        return;
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            // A failed read-back is noted only in the flag, which is never cleared here. The write
            // itself still reports success, so the caller has to look at the flag.
            back.failed = true;
            return;
        }
        // Zero bytes from a successful read marks the end of the file. This also means buf must
        // not be empty, or the loop would stop before reading anything.
        if (got == 0) return;
        if (back.onChunk) back.onChunk(std::string_view(buf.data(), got));
    }
}

// The order matters: flush first, then read back while the exclusive handle is still open, then
// close.
Status finishWrite(ScopedHandle& h, const std::string& path, bool flush, std::vector<char>& buf, ReadBack* readBack) {
    if (flush) {
        if (auto s = injected(Op::Flush, path); s.failed()) return s;
        if (!FlushFileBuffers(h.get())) return sysError("flush", path, GetLastError());
    }
    if (readBack) readBackAll(h.get(), buf, *readBack);
    // Closed by hand rather than left to the destructor, so that an error at closing reaches the
    // caller.
    if (!h.close()) return sysError("close", path, GetLastError());
    return Status();
}

}  // namespace

void setFaultHook(FaultHook hook) { faultHook() = std::move(hook); }

Result<FileStat> stat(const std::string& path) {
    auto w = widePath(path);
    if (!w) return badPath("stat", path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // For a link this returns the link's own attributes, which is how isReparse can be told before
    // the link is followed below.
    if (!GetFileAttributesExW(w->c_str(), GetFileExInfoStandard, &data)) return sysError("stat", path, GetLastError());
    FileStat st;
    st.isReparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    st.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    st.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5. The high half is
    // widened before the shift, or its bits would be lost. The time is joined the same way, in
    // 100-nanosecond ticks.
    st.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    st.lastWrite = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    if (st.isReparse) {
        // The status of a link is that of what it points to.
        ScopedHandle h(CreateFileW(w->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // A link whose target is gone fails here, so stat reports an error for it and exists()
        // answers false.
        if (!h.valid()) return sysError("stat", path, GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h.get(), &info)) return sysError("stat", path, GetLastError());
        // Folder bit, size and time now come from the target; isReparse and readOnly keep the
        // link's own values.
        st.isDir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        st.size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        st.lastWrite =
            (static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    }
    if (st.isDir) st.size = 0;
    return st;
}

// Any failure counts as absent, including a refused access, so false does not prove that the name
// is free.
bool exists(const std::string& path) { return stat(path).isOk(); }

bool isDir(const std::string& path) {
    auto st = stat(path);
    return st.isOk() && st.value().isDir;
}

Result<std::string> readFile(const std::string& path) {
    auto w = widePath(path);
    if (!w) return badPath("open", path);
    ScopedHandle h(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    std::string out;
    LARGE_INTEGER size{};
    // The size is only a hint to save reallocations: if the query fails, or the file is 2 GiB or
    // more, the text just grows as it is read. The loop below decides where the file ends.
    if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0 && size.QuadPart < (int64_t(1) << 31))
        out.reserve(static_cast<size_t>(size.QuadPart));
    char buf[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) return sysError("read", path, GetLastError());
        if (got == 0) break;
        out.append(buf, got);
    }
    return out;
}

Result<FileTail> readTail(const std::string& path, size_t maxBytes) {
    auto w = widePath(path);
    if (!w) return badPath("open", path);
    ScopedHandle h(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) return sysError("size", path, GetLastError());
    FileTail tail;
    const uint64_t total = static_cast<uint64_t>(size.QuadPart);
    // With 100 bytes and a bound of 30, start is 70 and truncated is set. With 20 bytes, start is
    // 0 and the whole file is returned.
    const uint64_t start = total > maxBytes ? total - maxBytes : 0;
    tail.truncated = start > 0;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(start);
    if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN)) return sysError("seek", path, GetLastError());
    // Read up to the bound, not up to the size seen: a log still being
    // written grows meanwhile.
    tail.bytes.resize(static_cast<size_t>(std::min<uint64_t>(total - start, maxBytes)));
    size_t done = 0;
    while (done < tail.bytes.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(tail.bytes.size() - done, 1u << 20));
        if (!ReadFile(h.get(), tail.bytes.data() + done, want, &got, nullptr))
            return sysError("read", path, GetLastError());
        // The file may have shrunk since its size was taken; the final resize then drops the
        // unfilled part.
        if (got == 0) break;
        done += got;
    }
    tail.bytes.resize(done);
    return tail;
}

Result<FileHead> readHead(const std::string& path, size_t maxBytes) {
    auto w = widePath(path);
    if (!w) return badPath("open", path);
    // Backup semantics open a folder too, so that it is told as one.
    ScopedHandle h(CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    FileHead head;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        head.kind = FileKind::Folder;
        return head;
    }
    // Pipes and character devices are told apart before any read, since reading one could block.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        head.kind = FileKind::Other;
        return head;
    }
    // One byte past the bound tells a longer file; a file that grows or never
    // ends (a device behind a link) costs no more than that.
    head.bytes.resize(maxBytes + 1);
    size_t done = 0;
    while (done < head.bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(head.bytes.size() - done, 1u << 20));
        if (!ReadFile(h.get(), head.bytes.data() + done, want, &got, nullptr))
            return sysError("read", path, GetLastError());
        if (got == 0) break;
        done += got;
    }
    // With a bound of 4, a 5-byte file fills all 5 places, is marked truncated and is cut to 4. A
    // 4-byte file stops at done = 4 and is not.
    head.truncated = done > maxBytes;
    head.bytes.resize(std::min(done, maxBytes));
    return head;
}

// The hook is asked once for the whole path, not per folder. An existing folder is success, and
// after a failure the folders made so far stay.
Status createDirs(const std::string& path) {
    if (auto s = injected(Op::CreateDirs, path); s.failed()) return s;
    std::string cleaned = paths::clean(path);
    // Mostly the folder is there already: one status query instead of an
    // attempt to create every element of the path.
    if (isDir(cleaned)) return Status();
    std::string vol = paths::volumeName(cleaned);
    // Walk down from the volume root, creating what is missing.
    size_t pos = vol.size();
    while (pos < cleaned.size() && cleaned[pos] == '\\') ++pos;
    while (pos <= cleaned.size()) {
        size_t next = cleaned.find('\\', pos);
        if (next == std::string::npos) next = cleaned.size();
        std::string prefix = cleaned.substr(0, next);
        // Each pass takes a longer prefix: for C:\a\b with the volume C:, first C:\a, then C:\a\b.
        // The volume itself is never created.
        if (!prefix.empty() && prefix != vol) {
            auto w = widePath(prefix);
            if (!w) return badPath("mkdir", prefix);
            if (!CreateDirectoryW(w->c_str(), nullptr)) {
                DWORD err = GetLastError();
                if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) return sysError("mkdir", prefix, err);
                // Access denied is common for existing roots such as drive letters and shares.
                if (!isDir(prefix)) return sysError("mkdir", prefix, err == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : err);
            }
        }
        if (next == cleaned.size()) break;
        pos = next + 1;
    }
    return Status();
}

// Unlike createDirs, an existing folder is an error and parents are not made, so success proves
// that this call created it.
Status createDirExclusive(const std::string& path) {
    if (auto s = injected(Op::CreateDir, path); s.failed()) return s;
    auto w = widePath(path);
    if (!w) return badPath("mkdir", path);
    if (!CreateDirectoryW(w->c_str(), nullptr)) return sysError("mkdir", path, GetLastError());
    return Status();
}

// The write hook is asked after the open, so a failure there or later leaves a new or emptied file
// behind; cleaning up is the caller's part.
Status writeFile(const std::string& path, const std::string& data, CreateMode mode, bool flush, ReadBack* readBack) {
    auto opened = openForWrite(path, mode, readBack != nullptr);
    if (!opened.isOk()) return opened.error();
    ScopedHandle h = std::move(opened).value();
    if (auto s = injected(Op::Write, path); s.failed()) return s;
    if (auto s = writeAll(h.get(), data, path); s.failed()) return s;
    // Room for the whole content and the read that finds its end.
    std::vector<char> buf(readBack ? std::min(data.size() + 1, kCopyChunk) : 0);
    return finishWrite(h, path, flush, buf, readBack);
}

Status copyFile(const std::string& from, const std::string& to, CreateMode mode, bool flush,
                const std::function<void(std::string_view)>& onChunk, ReadBack* readBack) {
    auto wf = widePath(from);
    if (!wf) return badPath("open", from);
    // The source is opened before the target, so a missing source neither creates nor empties the
    // target. Copying a file onto itself fails at the second open, which refuses to share with
    // this handle.
    ScopedHandle src(CreateFileW(wf->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!src.valid()) return sysError("open", from, GetLastError());
    auto opened = openForWrite(to, mode, readBack != nullptr);
    if (!opened.isOk()) return opened.error();
    ScopedHandle dst = std::move(opened).value();
    if (auto s = injected(Op::Write, to); s.failed()) return s;
    std::vector<char> buf(kCopyChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(src.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
            return sysError("read", from, GetLastError());
        if (got == 0) break;
        std::string_view chunk(buf.data(), got);
        // The callback sees each chunk before it is written, so after a failed write it may have
        // seen bytes that never reached the target.
        if (onChunk) onChunk(chunk);
        if (auto s = writeAll(dst.get(), chunk, to); s.failed()) return s;
    }
    // The copy buffer is reused for the read-back, which overwrites it.
    return finishWrite(dst, to, flush, buf, readBack);
}

Status rename(const std::string& from, const std::string& to, bool replace) {
    if (auto s = injected(Op::Rename, from); s.failed()) return s;
    auto wf = widePath(from), wt = widePath(to);
    if (!wf || !wt) return badPath("rename", from);
    // Without MOVEFILE_COPY_ALLOWED a file move to another volume fails instead of turning into a
    // copy. Write-through makes the call return only once the move is on disk.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(wf->c_str(), wt->c_str(), flags)) return sysError("rename", from + " " + to, GetLastError());
    return Status();
}

Status removeFile(const std::string& path) {
    if (auto s = injected(Op::Remove, path); s.failed()) return s;
    auto w = widePath(path);
    if (!w) return badPath("remove", path);
    if (!DeleteFileW(w->c_str())) return sysError("remove", path, GetLastError());
    return Status();
}

Status clearReadOnly(const std::string& path) {
    auto w = widePath(path);
    if (!w) return badPath("chmod", path);
    const DWORD attr = GetFileAttributesW(w->c_str());
    // The failure value has all bits set, so it must be ruled out before the read-only bit is
    // tested.
    if (attr == INVALID_FILE_ATTRIBUTES) return sysError("chmod", path, GetLastError());
    if (!(attr & FILE_ATTRIBUTE_READONLY)) return Status();
    DWORD rest = attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // When read-only was the only attribute, nothing is left (1 becomes 0), and
    // FILE_ATTRIBUTE_NORMAL is the value that stands for no attributes.
    if (!SetFileAttributesW(w->c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL)) return sysError("chmod", path, GetLastError());
    return Status();
}

// Asks the hook with the same Op::Remove as files. The folder must be empty; a folder link is
// removed itself, leaving its target alone.
Status removeDir(const std::string& path) {
    if (auto s = injected(Op::Remove, path); s.failed()) return s;
    auto w = widePath(path);
    if (!w) return badPath("rmdir", path);
    if (!RemoveDirectoryW(w->c_str())) return sysError("rmdir", path, GetLastError());
    return Status();
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    auto w = widePath(path + "\\*");
    if (!w) return badPath("open", path);
    WIN32_FIND_DATAW fd;
    ScopedFind find(FindFirstFileExW(w->c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) return sysError("open", path, GetLastError());
    std::vector<DirEntry> out;
    DWORD err = ERROR_SUCCESS;
    do {
        std::wstring_view n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        // Both flags describe the entry itself, not a link's target as in stat. removeTree relies
        // on this to recognise links.
        out.push_back(DirEntry{narrow(n), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(find.get(), &fd));
    err = GetLastError();
    // FindNextFileW returns false both at the end and on a failure; only the code tells them
    // apart, and a partial list is never returned as complete.
    if (err != ERROR_NO_MORE_FILES) return sysError("readdir", path, err);
    return out;
}

Result<std::vector<std::string>> listSubfolders(const std::string& path) {
    auto listed = listDir(path);
    if (!listed.isOk()) {
        // A missing folder gives an empty list; other errors, such as a refused access, are passed
        // on.
        if (listed.error().notFound()) return std::vector<std::string>{};
        return listed.error();
    }
    std::vector<std::string> names;
    for (const auto& e : listed.value())
        if (e.isDir) names.push_back(e.name);
    // The system promises no order. This sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Works depth first, because a folder can go only once it is empty. A missing tree is success; the
// first failure stops the work and leaves the remainder in place.
Status removeTree(const std::string& path) {
    auto listed = listDir(path);
    if (!listed.isOk()) return listed.error().notFound() ? Status() : Status(listed.error());
    for (const auto& e : listed.value()) {
        // A name that is no single entry ("..\\x" in a Unix folder under
        // Wine) would join to somewhere else: that is never removed.
        if (!paths::isPlainName(e.name)) return sysError("rmdir", path + "\\" + e.name, ERROR_INVALID_NAME);
        const std::string below = paths::join(path, e.name);
        // A folder link below the root is removed as a link and not entered; descending would
        // delete the contents of its target.
        Status st = e.isDir && !e.isReparse ? removeTree(below) : e.isDir ? removeDir(below) : removeFile(below);
        if (st.failed()) return st;
    }
    return removeDir(path);
}

Result<std::string> fullPath(const std::string& path) {
    auto w = wide(path);
    if (!w) return badPath("abs", path);
    if (w->empty()) return sysError("abs", path, ERROR_INVALID_NAME);
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFullPathNameW(w->c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) return sysError("abs", path, GetLastError());
        // On success n excludes the terminator and is below the buffer size. Otherwise it is the
        // size needed: a 300-character result returns 301 against 260 places, and the next pass
        // fits.
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(n + 1);
    }
}

Result<std::string> executablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return sysError("GetModuleFileName", "", GetLastError());
        // Here a full buffer means the path was cut, and the needed size is not told, so the
        // buffer doubles (260, 520, 1040) until the result is shorter than it.
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace d2r::fs
