// Reading a backup only once it is proven: validation and the listing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_verdicts.h"
#include "platform/hash.h"

namespace d2r {

// Whether a validation failed because something that is there could not be
// read now (held open without sharing, access denied): the backup may be
// sound, and is not to be taken for a bad one.
bool unreadFailure(const Error& e);

// The refusal of a junction or link met inside a backup folder.
Error reparseInBackup(const std::string& path);

// The only way a manifest is read: completeness, identity, target, embedded
// state, no link on the way to anything read, and every copy's hash. A set
// stop ends the hashing early (a failure). With no targetMode the recorded
// mode is not compared.
Result<BackupManifest> validateManifest(const std::string& folder, const std::string& dataRoot,
                                        std::optional<TargetModeKind> targetMode, const StopFlag* stop = nullptr);

// The same checks without the completion marker: what creation proves before
// it writes that marker, so no backup is ever marked complete that would not
// validate. hashedCopies: entries whose copies the caller has just hashed from
// the disk after writing them (creation does); a copy whose entry, as read
// back from manifest.json, is exactly one of them is not read a second time.
Result<BackupManifest> validateManifestContent(const std::string& folder, const std::string& dataRoot,
                                               std::optional<TargetModeKind> targetMode, const StopFlag* stop = nullptr,
                                               const std::vector<ManifestEntry>* hashedCopies = nullptr);

// How a listing proves the copies of a backup.
enum class CopyProof {
    Hash,          // every copy hashed
    Remembered,    // hashed where no remembered verdict still matches, which is then remembered
    ManifestOnly,  // no copy read: what the manifests say, for counting
};

// One backup as a listing checks it: validateManifest with the copies proven
// as proof says; with Remembered, remembered (may be null) is the verdict on
// record and learned gets the verdict of this check (left partly filled when
// the check fails).
Result<BackupManifest> validateListedBackup(const std::string& folder, const std::string& dataRoot,
                                            std::optional<TargetModeKind> targetMode, CopyProof proof,
                                            const BackupVerdict* remembered, BackupVerdict* learned,
                                            const StopFlag* stop = nullptr);

// The folders a listing validates, unverified: every folder in the backups
// folder but those on their way out.
Result<std::vector<std::string>> listingCandidates(const std::string& installerDir);

// A verified backup: where it lies and what its manifest says.
struct VerifiedBackup {
    std::string path;
    BackupManifest manifest;
};

// The valid backups with their manifests, newest first; ListBackups' list.
// Only folders of a listable name are looked at (isListableBackupName). With
// Remembered, the verdicts on record are used, and with keepRecord brought up
// to date (only the list of backups writes it: the other commands that list
// read only).
Result<std::vector<VerifiedBackup>> listVerifiedBackups(const std::string& installerDir, const std::string& dataRoot,
                                                         std::optional<TargetModeKind> targetMode,
                                                         const StopFlag* stop = nullptr,
                                                         CopyProof proof = CopyProof::Remembered,
                                                         bool keepRecord = false);

// Full paths of the valid backups, newest first, from the remembered verdicts
// where they still match. Listing reads the backups only, so it can be abandoned: once stop is set it ends within one hashed chunk, with a
// failure.
Result<std::vector<std::string>> ListBackups(const std::string& installerDir, const std::string& dataRoot,
                                             std::optional<TargetModeKind> targetMode, const StopFlag* stop = nullptr);

// The relative paths of the copies a manifest names, read without any check:
// only to tell whether a folder that a cleanup began to remove holds nothing
// else. Never a ground for trusting a backup.
Result<std::vector<std::string>> manifestCopyPaths(const std::string& folder);

}  // namespace d2r
