#include "installer/actions.h"

#include <utility>

#include "installer/backup.h"
#include "platform/stack.h"

namespace d2r {

workResult performListBackups(const std::string& installerDir, const StopFlag* stop) {
    workResult r;
    r.kind = kKindBackupRefresh;
    auto list = ListBackups(installerDir, "", "", stop);
    if (list.isOk()) {
        r.backups = std::move(list).value();
    } else {
        r.err = list.status();
    }
    return r;
}

workResult panicResult(const std::string& kind, const std::string& what) {
    workResult r;
    r.kind = kind;
    r.err = makeError("panic: " + what);
    r.msg = callStackText();
    return r;
}

}  // namespace d2r
