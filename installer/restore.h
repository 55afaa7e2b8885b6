// Putting a verified backup back: the user's restore with its "BeforeRestore"
// backup, and the roll-back of a failed install or restore.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/actions.h"

namespace d2r {

// The restore of a backup by itself, without the "BeforeRestore" backup: the
// backup validated, the checks before any change, then every backed-up file
// and the recorded state put back.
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

// Restores a verified backup into the existing target named by targetText
// (first install off) under the target's lock, after a backup of what it
// overwrites. The caller has already asked the user.
workResult performRestore(const std::string& installerDir, const std::string& backupFolder,
                          const std::string& targetText);
// The question the caller asks before performRestore.
std::string restoreConfirmationText();

}  // namespace d2r
