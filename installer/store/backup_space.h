// The room the verified backups take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/store/backup_validate.h"

namespace d2r {

// The bytes of every file below folder; a link inside counts as nothing (it is
// never followed) and a file that cannot be read now counts as nothing.
int64_t folderSize(const std::string& folder);

// "검증된 백업 3개, 모두 1.2 MB": how many backups there are and their size.
std::string backupsSummary(const std::vector<VerifiedBackup>& backups);

}  // namespace d2r
