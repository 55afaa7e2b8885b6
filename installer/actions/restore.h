// The player's restore of a verified backup, with its "BeforeRestore" backup.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/actions/run_action.h"
#include "installer/places/target_session.h"

namespace d2r {

// The player's restore of a verified backup into an existing target.
struct RestoreRequest {
    std::string installerDir;
    std::string backupFolder;
    TargetSession target;  // resolved once by the caller, first install off
};

// The restore inside its action's run, the target locked: a "BeforeRestore"
// backup first, and back to it (with a failure log) when the restore fails or
// is interrupted by a fault. Gives the notice of an old copy beside a file
// that could not be removed, or "" when there is none.
Result<std::string> SafeRestoreWithBeforeBackup(ActionRun& run, const RestoreRequest& request);

// The restore as an action, under the target's lock. The caller has already
// asked the user.
workResult performRestore(RestoreRequest request);
// The question the caller asks before performRestore.
std::string restoreConfirmationText();

}  // namespace d2r
