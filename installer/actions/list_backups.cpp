#include "installer/actions/list_backups.h"

#include "installer/actions/run_action.h"
#include "installer/store/backup_validate.h"

namespace d2r {

workResult performListBackups(const std::string& installerDir, const StopFlag* stop) {
    return runAction(Action::BackupRefresh, installerDir, nullptr, [&](ActionRun&) {
        workResult r;
        auto list = ListBackups(installerDir, "", std::nullopt, stop);
        if (list.isOk()) {
            r.backups = std::move(list).value();
        } else {
            r.err = list.status();
        }
        return r;
    });
}

}  // namespace d2r
