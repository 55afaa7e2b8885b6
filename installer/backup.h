// Verified backups: creation, manifest, validation and listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/state.h"
#include "platform/hash.h"

namespace d2r {

inline constexpr const char* kBackupBeforeInstall = "BeforeInstall";
inline constexpr const char* kBackupBeforeRestore = "BeforeRestore";

struct ManifestEntry {
    std::string Path;
    bool Existed = false;
    int64_t Size = 0;
    std::string SHA256;
    bool operator==(const ManifestEntry&) const = default;
};

struct BackupManifest {
    int64_t Version = 0;
    std::string InstallerFamilyID;
    std::string App;
    std::string AppVersion;
    std::string ModName;
    std::string ModVersion;
    std::string Kind;
    std::string CreatedAt;
    std::string DataRoot;
    std::string TargetMode;
    bool NeverDeleteAutomatically = false;
    std::optional<InstallerState> InstallerStateBefore;
    std::vector<ManifestEntry> Entries;  // written as null when empty
};

struct BackupResult {
    std::string folder;  // set whenever the folder was created, also on failure
    BackupManifest manifest;
    Status status;
};

// stateBefore is absent when the target's state file could not be read; the
// manifest then records no installer state.
BackupResult CreateBackup(const std::string& installerDir, const std::string& dataRoot, const std::string& targetMode,
                          const std::string& kind, const std::vector<std::string>& rels,
                          const std::optional<InstallerState>& stateBefore);

std::string encodeManifest(const BackupManifest& m);

// The refusal of a junction or link met inside a backup folder.
Error reparseInBackup(const std::string& path);

// The only way a manifest is read: completeness, identity, target, embedded
// state, no link on the way to anything read, and every copy's hash. A set
// stop ends the hashing early (a failure).
Result<BackupManifest> validateManifest(const std::string& folder, const std::string& dataRoot,
                                        const std::string& targetMode, const StopFlag* stop = nullptr);

// The same checks without the completion marker: what creation proves before
// it writes that marker, so no backup is ever marked complete that would not
// validate. hashedCopies: entries whose copies the caller has just hashed from
// the disk after writing them (creation does); a copy whose entry, as read
// back from manifest.json, is exactly one of them is not read a second time.
Result<BackupManifest> validateManifestContent(const std::string& folder, const std::string& dataRoot,
                                               const std::string& targetMode, const StopFlag* stop = nullptr,
                                               const std::vector<ManifestEntry>* hashedCopies = nullptr);

// Full paths of the valid backups, newest first. Listing only reads, so it
// can be abandoned: once stop is set it ends within one hashed chunk, with a
// failure.
Result<std::vector<std::string>> ListBackups(const std::string& installerDir, const std::string& dataRoot,
                                             const std::string& targetMode, const StopFlag* stop = nullptr);

// Restore (puts every backed-up file and the recorded state back).
Status RestoreBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                     const std::string& targetMode);
// The restore of a target that is already partly changed (the roll-back of an
// install or of a failed restore): no up-front refusal, every entry that can be
// put back is put back, and the first failure is reported.
Status rollbackToBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const std::string& targetMode);
// rollbackToBackup for a failure log: kRollbackOk, or why it failed, an
// unexpected fault included.
inline constexpr const char* kRollbackOk = "성공";
std::string rollbackResultText(const std::string& installerDir, const std::string& backupFolder,
                               const std::string& dataRoot, const std::string& targetMode);
// The user's restore: a "BeforeRestore" backup first, and back to it (with a
// failure log naming targetText, the target as the player gave it, or else the
// data root) when the restore fails or is interrupted by a fault, which then
// travels on. typedRoot: the root as the player typed it (see LoadState). A
// restore that succeeded but could not remove an old copy beside a file tells
// so in notice.
Status SafeRestoreWithBeforeBackup(const std::string& installerDir, const std::string& backupFolder,
                                   const std::string& dataRoot, const std::string& targetMode,
                                   const std::string& targetText = {}, const std::string& typedRoot = {},
                                   std::string* notice = nullptr);

}  // namespace d2r
