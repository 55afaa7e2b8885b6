// 오래된 백업 정리: the old verified backups taken out, only when the player
// says yes to the list of what goes.
#pragma once

#include <string>

#include "installer/actions/actions.h"
#include "installer/actions/install.h"
#include "installer/store/backup_retention.h"

namespace d2r {

struct CleanBackupsRequest {
    std::string installerDir;
    size_t keep = kBackupsKeptByDefault;  // the newest verified backups each target keeps
    bool dryRun = false;                  // only the list: nothing asked, nothing removed
    ConfirmFn confirm;                    // the question; a dry run asks none
    PreviewFn preview;                    // the list of what goes, just before the question
};

// Plans what goes (planBackupCleanup), shows it and asks; on a yes each
// backup that goes is renamed out of the listing's sight ("<name>.deleting")
// and only then removed, so that none is ever half removed and still listed.
// Folders that a cleanup cut short left behind, holding nothing but the parts
// their manifest names, are listed too and finished after the same yes.
// Nothing but a verified backup or such a leftover is ever touched, and
// nothing it links to.
workResult performCleanBackups(CleanBackupsRequest request);

// The question asked before anything goes.
std::string cleanBackupsQuestion(size_t count, int64_t freed, size_t leftovers = 0);

}  // namespace d2r
