// How the file system itself spells and identifies what a path names: one
// folder has many spellings (letter case, 8.3 short names, device prefixes
// such as \\?\C:), but one spelling on disk and one identity.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace d2r {

// The long, on-disk spelling of an absolute, cleaned path: the device prefix
// of \\?\C: or \\.\C: (and \\?\UNC before a share) dropped, the drive
// letter in upper case, every existing element as its folder lists it (the
// long name in its own letter case). From the first element that cannot be
// found on, the elements keep the spelling they were given.
std::string longPathSpelling(const std::string& absPath);

// Volume serial number and file index: equal for every spelling of one file
// or folder.
struct FileIdentity {
    uint32_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what the path leads to (links followed).
Result<FileIdentity> fileIdentity(const std::string& path);

// What an existing file itself is, opened without following a final link.
struct FileLinkInfo {
    bool reparse = false;   // the element carries a reparse point
    uint32_t links = 0;     // hard links to the file's content
    // Where the open handle really is, without any \\?\ prefix; empty on a
    // volume that gives no final path by handle (some RAM disks and
    // virtual-machine shares).
    std::string finalPath;
};
Result<FileLinkInfo> fileLinkInfo(const std::string& path);

// Whether the file at filePath lies in folderPath, without a final path: the
// folder that the file's own handle (a final link not followed) names on its
// volume has folderPath's identity.
Result<bool> fileLiesIn(const std::string& filePath, const std::string& folderPath);

// Where an absolute path really leads, every link and junction on the way
// resolved: the final path of its deepest existing element, in plain form (no
// \\?\ prefix), with the elements that do not exist yet appended as given.
// Empty when nothing of it exists or the volume gives no final path.
std::string realPath(const std::string& absPath);
// realPath where a link on the way leads somewhere other than the path's own
// on-disk spelling (longPathSpelling) says; empty where none does.
std::string realPathThroughLink(const std::string& absPath);

// Test seam: while set, no handle gives a final path, as on the volumes above.
void setFinalPathUnavailable(bool unavailable);

}  // namespace d2r
