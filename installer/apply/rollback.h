// Putting a validated backup's copies back: the roll-back of a failed install
// or restore, and the restore's own step once its backup is proven.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/plan/plan.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"

namespace d2r {

// Puts every entry of m back (and applies extra) even when one of them fails,
// so that a single stuck file never leaves the others half way; the first
// failure is the answer. Then verifies each entry and saves the backup's
// embedded state under the current spelling of the root.
Status restoreValidated(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const BackupManifest& m, const Plan& extra = {});

// The restore of a target that is already partly changed (the roll-back of an
// install or of a failed restore): no up-front refusal, every entry that can be
// put back is put back, and the first failure is reported.
Status rollbackToBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        TargetModeKind targetMode);

}  // namespace d2r
