// The listing of the verified backups as an action.
#pragma once

#include <string>

#include "installer/actions/actions.h"
#include "platform/hash.h"

namespace d2r {

// The verified backups of every target, newest first, as a BackupRefresh
// result. A set stop abandons the listing (a failure).
workResult performListBackups(const std::string& installerDir, const StopFlag* stop = nullptr);

}  // namespace d2r
