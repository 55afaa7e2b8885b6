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

// The bytes of the copies a backup's manifest names, no folder read.
int64_t manifestBytes(const VerifiedBackup& backup);
// "검증된 백업 3개, 모두 1.2 MB": how many backups there are and the size of
// their copies, from the manifests alone.
std::string manifestsSummary(const std::vector<VerifiedBackup>& backups);

// The backups of one data root among a listing of every target's.
Result<std::vector<VerifiedBackup>> backupsOfTarget(const Result<std::vector<VerifiedBackup>>& all,
                                                    const std::string& dataRoot);

}  // namespace d2r
