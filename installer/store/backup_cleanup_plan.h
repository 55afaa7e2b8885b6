// What an old-backup cleanup would take, read from the disk: the one place
// that turns the verified backups into the retention plan, for the cleanup
// itself and for status's hint alike.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/store/backup_retention.h"
#include "installer/store/backup_validate.h"

namespace d2r {

struct BackupCleanupPlan {
    std::vector<VerifiedBackup> backups;         // as listed
    std::vector<RetentionCandidate> candidates;  // one per backup, in the same order
    RetentionPlan plan;                          // indexes into both
    size_t keep = kBackupsKeptByDefault;         // as applied (at least 1)
};

// The plan over the verified backups of dataRoot (of every target when
// empty), keep newest kept per target. Backups count for one target when
// their roots are one folder as the target lock compares them
// (sameDataRoot); the order is their manifests' creation time.
Result<BackupCleanupPlan> planBackupCleanup(const std::string& installerDir, const std::string& dataRoot,
                                            size_t keep);
// The same plan over backups listed already.
BackupCleanupPlan planBackupCleanupOf(std::vector<VerifiedBackup> backups, size_t keep);

}  // namespace d2r
