// What a full verification of a backup's copies found, remembered beside the
// backups so that the next listing need not hash them again: the manifest's
// hash, and each copy's hash with its size and last-write time as hashed. A
// listing trusts a verdict only while every one of these still matches; a
// restore never trusts one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"

namespace d2r {

struct CopyVerdict {
    std::string rel;  // the manifest entry's path
    int64_t size = 0;
    int64_t lastWrite = 0;
    std::string sha256;  // what the copy hashed to
    bool operator==(const CopyVerdict&) const = default;
};

struct BackupVerdict {
    int64_t manifestSize = 0;
    int64_t manifestWrite = 0;
    std::string manifestSha256;
    std::vector<CopyVerdict> copies;  // one per entry with a copy, in manifest order
    bool operator==(const BackupVerdict&) const = default;
};

// By backup folder name.
using BackupVerdicts = std::map<std::string, BackupVerdict>;

// The record's place: a file of the installer's own beside the state
// folders, inside no backup and no state folder.
std::string backupVerdictsPath(const std::string& installerDir);

// The remembered verdicts; none when there is no record, or when it is too
// large, unreadable or damaged in any way (then everything is verified again).
BackupVerdicts loadBackupVerdicts(const std::string& installerDir);

// Replaces the record as a whole (a temporary file renamed over it, so a
// reader sees the old record or the new one).
Status saveBackupVerdicts(const std::string& installerDir, const BackupVerdicts& verdicts);

// The record's form, for its tests.
std::string encodeBackupVerdicts(const BackupVerdicts& verdicts);
// nullopt-like: false when the text is no whole record.
bool decodeBackupVerdicts(const std::string& text, BackupVerdicts& out);

}  // namespace d2r
