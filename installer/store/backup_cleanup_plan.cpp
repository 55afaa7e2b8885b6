#include "installer/store/backup_cleanup_plan.h"

#include <algorithm>

#include "base/paths.h"
#include "installer/places/target.h"
#include "installer/store/backup_space.h"

namespace d2r {

namespace {

// A state that records nothing of this installer: the target as it was before
// the first change (or after a removal took everything out).
bool holdsNothing(const InstallerState& s) {
    return !s.EscActive && s.EscBaseline.empty() && s.EscOwnedHash.empty() && s.LastOwnedHashes.empty();
}

}  // namespace

Result<BackupCleanupPlan> planBackupCleanup(const std::string& installerDir, const std::string& dataRoot,
                                            size_t keep) {
    auto listed = listVerifiedBackups(installerDir, dataRoot, std::nullopt);
    if (!listed.isOk()) return listed.error();
    return planBackupCleanupOf(std::move(listed).value(), keep);
}

BackupCleanupPlan planBackupCleanupOf(std::vector<VerifiedBackup> backups, size_t keep) {
    BackupCleanupPlan out;
    out.keep = std::max<size_t>(keep, 1);
    out.backups = std::move(backups);
    std::vector<std::string> roots;  // one per target met, the first spelling seen
    for (const auto& b : out.backups) {
        const BackupManifest& m = b.manifest;
        size_t group = 0;
        while (group < roots.size() && !sameDataRoot(roots[group], m.DataRoot)) ++group;
        if (group == roots.size()) roots.push_back(m.DataRoot);
        out.candidates.push_back({paths::baseName(b.path), std::to_string(group),
                                  m.InstallerStateBefore && holdsNothing(*m.InstallerStateBefore),
                                  manifestBytes(b), createdAtInstant(m.CreatedAt)});
    }
    out.plan = planBackupRetention(out.candidates, out.keep);
    return out;
}

}  // namespace d2r
