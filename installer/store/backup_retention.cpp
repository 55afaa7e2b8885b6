#include "installer/store/backup_retention.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace d2r {

RetentionPlan planBackupRetention(const std::vector<RetentionCandidate>& backups, size_t keep) {
    keep = std::max<size_t>(keep, 1);
    std::map<std::string, std::vector<size_t>> byTarget;
    for (size_t i = 0; i < backups.size(); ++i) byTarget[backups[i].target].push_back(i);

    RetentionPlan plan;
    for (auto& [target, group] : byTarget) {
        std::sort(group.begin(), group.end(),
                  [&](size_t a, size_t b) { return backups[a].name > backups[b].name; });  // newest first
        if (group.size() <= keep) continue;
        size_t first = group.back();
        for (auto it = group.rbegin(); it != group.rend(); ++it) {
            if (backups[*it].beforeAnyChange) {
                first = *it;
                break;
            }
        }
        for (size_t at = keep; at < group.size(); ++at) {
            const size_t i = group[at];
            if (i == first) {
                plan.pinned.push_back(i);
                continue;
            }
            plan.remove.push_back(i);
            plan.freed += backups[i].size;
        }
    }
    std::sort(plan.remove.begin(), plan.remove.end(),
              [&](size_t a, size_t b) { return backups[a].name > backups[b].name; });
    return plan;
}

std::string sizeText(int64_t bytes) {
    if (bytes < 1024) return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    // Tenths, rounded, in whole numbers: no locale in the way.
    int64_t tenths = 0;
    size_t u = 0;
    for (int64_t scale = 1024;; scale *= 1024, ++u) {
        tenths = (bytes * 10 + scale / 2) / scale;
        if (tenths < 10240 || u + 1 == std::size(units)) break;
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[u];
}

}  // namespace d2r
