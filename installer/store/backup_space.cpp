/*
 * Adds up backup sizes, either by walking a folder on disk or from manifests already decoded, and
 * picks one target's backups out of a full listing. The summary uses the manifest sum, which
 * leaves out the manifest file itself.
 */
#include "installer/store/backup_space.h"

#include "base/paths.h"
#include "installer/places/target.h"
#include "installer/store/backup_retention.h"
#include "platform/fs.h"

namespace d2r {

int64_t folderSize(const std::string& folder) {
    auto listed = fs::listDir(folder);
    // A folder that cannot be listed adds 0, so the total can fall short but the walk goes on.
    if (!listed.isOk()) return 0;
    int64_t total = 0;
    for (const auto& e : listed.value()) {
        if (e.isReparse || !paths::isPlainName(e.name)) continue;
        const std::string below = paths::join(folder, e.name);
        if (e.isDir) {
            total += folderSize(below);
        } else if (auto st = fs::stat(below); st.isOk()) {
            total += st.value().size;
        }
    }
    return total;
}

int64_t manifestBytes(const VerifiedBackup& backup) {
    int64_t total = 0;
    // An entry whose file did not exist has no copy, whatever size it states.
    for (const auto& e : backup.manifest.Entries) total += e.Existed ? e.Size : 0;
    return total;
}

std::string manifestsSummary(const std::vector<VerifiedBackup>& backups) {
    int64_t total = 0;
    for (const auto& b : backups) total += manifestBytes(b);
    return "검증된 백업 " + std::to_string(backups.size()) + "개, 모두 " + sizeText(total);
}

Result<std::vector<VerifiedBackup>> backupsOfTarget(const Result<std::vector<VerifiedBackup>>& all,
                                                    const std::string& dataRoot) {
    // A failed listing stays an error, so that it is not mistaken for a target without backups.
    if (!all.isOk()) return all.error();
    std::vector<VerifiedBackup> mine;
    for (const auto& b : all.value())
        if (sameDataRoot(dataRoot, paths::clean(b.manifest.DataRoot))) mine.push_back(b);
    return mine;
}

}  // namespace d2r
