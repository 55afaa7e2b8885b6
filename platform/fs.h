// File-system services on the Win32 W functions. Paths are UTF-8, absolute
// Windows paths. Failures carry the Win32 error code and a text of the form
// "<operation> <path>: <system message>".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace d2r::fs {

struct FileStat {
    bool isDir = false;
    bool isReparse = false;
    bool readOnly = false;  // the read-only attribute of the element itself
    int64_t size = 0;
    // The last-write time in 100-nanosecond steps since 1601 (FILETIME): with
    // size, what tells a file that is still the one seen before.
    int64_t lastWrite = 0;
};

// Status, following links. Absence gives an Error whose notFound() is true.
Result<FileStat> stat(const std::string& path);
bool exists(const std::string& path);  // a successful stat
bool isDir(const std::string& path);   // exists and is a folder

// Whole-file read. Absence gives an Error whose notFound() is true.
Result<std::string> readFile(const std::string& path);

// The last maxBytes bytes of a file (all of it when it is smaller), read
// from its end: a log of any size costs at most maxBytes of memory.
// truncated says whether bytes before those were left out.
struct FileTail {
    std::string bytes;
    bool truncated = false;
};
Result<FileTail> readTail(const std::string& path, size_t maxBytes);

// The first maxBytes bytes of a file that is meant to be small, never more.
// A folder, or anything that is no file on a disk (a device or pipe that a
// link leads to), is told by kind and nothing of it is read. truncated says
// that the file goes on past maxBytes.
enum class FileKind { File, Folder, Other };
struct FileHead {
    FileKind kind = FileKind::File;
    std::string bytes;
    bool truncated = false;
};
Result<FileHead> readHead(const std::string& path, size_t maxBytes);

// Creates the folder and its missing parents; an existing folder is fine.
Status createDirs(const std::string& path);

// Creates a new folder; fails (ERROR_ALREADY_EXISTS) if anything stands there.
Status createDirExclusive(const std::string& path);

enum class CreateMode { CreateNew, Overwrite };

// What a write reads back from the file it made, through its own handle, once
// the content is written and flushed: the whole file from its start, chunk by
// chunk, handed to onChunk. A check of the file on disk that needs no second
// open. A failure to read back is not the write's: it sets failed, and the
// caller says what an unreadable file means to it.
struct ReadBack {
    std::function<void(std::string_view)> onChunk;
    bool failed = false;
};

// Writes the whole content; CreateNew fails if the file exists. With flush the
// data is pushed to the disk (FlushFileBuffers) before the handle is closed.
Status writeFile(const std::string& path, const std::string& data, CreateMode mode, bool flush,
                 ReadBack* readBack = nullptr);

// Copies a file in fixed-size chunks (never whole in memory) into a file made
// as writeFile makes it; each chunk read is also handed to onChunk (may be
// empty), so a caller can hash exactly the bytes it wrote. The same fault
// seam points as writeFile, for the destination.
Status copyFile(const std::string& from, const std::string& to, CreateMode mode, bool flush,
                const std::function<void(std::string_view)>& onChunk, ReadBack* readBack = nullptr);

// MoveFileExW; with replace the destination is replaced (MOVEFILE_REPLACE_EXISTING),
// always MOVEFILE_WRITE_THROUGH.
Status rename(const std::string& from, const std::string& to, bool replace);

// Removes a file. Absence is reported as an Error with notFound() true.
Status removeFile(const std::string& path);

// Takes the read-only attribute off a file (Windows refuses to remove a
// read-only file); the file's other attributes stay.
Status clearReadOnly(const std::string& path);

// Removes an empty folder, or a link to a folder (the link, never what it
// points at). Absence is reported as an Error with notFound() true.
Status removeDir(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDir = false;
    bool isReparse = false;  // the entry itself is a link, junction or other reparse point
};
// The entries of a folder, without "." and "..". Each entry's attributes come
// with the listing, as GetFileAttributesW would give them, at no further call.
Result<std::vector<DirEntry>> listDir(const std::string& path);
// The names of the folders directly below path (links to folders included),
// in name order; none when path does not exist.
Result<std::vector<std::string>> listSubfolders(const std::string& path);

// Removes a folder and everything below it. A link or junction inside is
// removed as itself and never followed, so nothing outside is touched. Stops
// at the first failure; an absent folder is fine.
Status removeTree(const std::string& path);

// GetFullPathNameW: absolute path (lexically resolved against the current folder).
Result<std::string> fullPath(const std::string& path);

// The running executable's full path.
Result<std::string> executablePath();

// Test seam: when set, every mutating operation (createDirs, createDirExclusive,
// writeFile, rename, removeFile) and every flush first asks the hook, which may
// return a failure to inject. Not thread-safe to change while work runs.
// (OpenFile, not CreateFile: windows.h makes that name a macro.)
enum class Op { CreateDirs, CreateDir, OpenFile, Write, Flush, Rename, Remove, Probe };
using FaultHook = std::function<Status(Op op, const std::string& path)>;
void setFaultHook(FaultHook hook);

}  // namespace d2r::fs
