#include "installer/actions/clean_backups.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/places/private_text.h"
#include "installer/actions/run_action.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/guards.h"

namespace d2r {

namespace {

// A state that records nothing of this installer: the target as it was before
// the first change (or after a removal took everything out).
bool holdsNothing(const InstallerState& s) {
    return !s.EscActive && s.EscBaseline.empty() && s.EscOwnedHash.empty() && s.LastOwnedHashes.empty();
}

// A folder, or the link that stands where one was expected: a link is
// removed as itself, never what it leads to.
Status removeFolder(const std::string& path) {
    if (hasReparse(path)) return fs::removeDir(path);
    return fs::removeTree(path);
}

// Whether a folder holds nothing but what a backup holds (or a part of it,
// once its removal began): only such a folder is taken for a leftover, never
// a folder of the player's that happens to have such a name.
bool holdsOnlyBackupParts(const std::string& folder) {
    auto entries = fs::listDir(folder);
    if (!entries.isOk()) return false;
    for (const auto& e : entries.value()) {
        const std::string n = asciiLower(e.name);
        const bool part = e.isDir ? n == "files"
                                  : n == "manifest.json" || n == asciiLower(kBackupCompleteMarker) ||
                                        n == asciiLower(kBackupIncompleteMarker);
        if (!part || e.isReparse) return false;
    }
    return true;
}

// Leftovers of a cleanup cut short: renamed backups that were not removed yet.
std::vector<std::string> finishLeftovers(const std::string& allBackups) {
    std::vector<std::string> notes;
    auto names = fs::listSubfolders(allBackups);
    if (!names.isOk()) return notes;
    for (const auto& name : names.value()) {
        if (!isDeletingName(name) || !paths::isPlainName(name)) continue;
        if (!holdsOnlyBackupParts(paths::join(allBackups, name))) continue;
        if (auto st = removeFolder(paths::join(allBackups, name)))
            notes.push_back("지우다 만 폴더를 지우지 못했습니다: " + printable(name) + " (" + st.text() + ")");
    }
    return notes;
}

// A free name beside the backup for its way out: "<name>.deleting", then
// ".deleting2", ...
Result<std::string> deletingName(const std::string& path) {
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = numberedName(path, kDeletingSuffix, n);
        if (!fs::exists(aside) && !hasReparse(aside)) return aside;
    }
    return makeError("지울 이름을 정하지 못했습니다: " + path);
}

// Out of the listing at once (one rename), then removed. A failed rename
// leaves the backup whole and listed (renamed false); a removal cut short
// leaves only a folder no listing shows, finished by the next cleanup.
struct Removal {
    Status status;
    bool renamed = false;
    std::string aside;
};

Removal removeBackup(const std::string& path) {
    Removal r;
    auto aside = deletingName(path);
    if (!aside.isOk()) {
        r.status = aside.error();
        return r;
    }
    r.aside = aside.value();
    r.status = fs::rename(path, r.aside, false);
    if (r.status) return r;
    r.renamed = true;
    r.status = removeFolder(r.aside);
    return r;
}

struct Listed {
    std::vector<VerifiedBackup> backups;
    std::vector<RetentionCandidate> candidates;
};

Listed describe(std::vector<VerifiedBackup> backups) {
    Listed l;
    for (const auto& b : backups) {
        const BackupManifest& m = b.manifest;
        l.candidates.push_back({paths::baseName(b.path), targetMutexName(m.DataRoot),
                                m.InstallerStateBefore && holdsNothing(*m.InstallerStateBefore), folderSize(b.path)});
    }
    l.backups = std::move(backups);
    return l;
}

std::string listText(const Listed& l, const RetentionPlan& plan, size_t keep, const PrivateNames& names) {
    std::string text = "지울 오래된 백업 " + std::to_string(plan.remove.size()) + "개 (대상마다 최신 " +
                       std::to_string(keep) + "개와 모드를 처음 설치하기 전의 백업은 남깁니다):";
    for (size_t i : plan.remove) {
        const BackupManifest& m = l.backups[i].manifest;
        // The time in local time, as the names beside it are.
        const std::string when = localTimeText(m.CreatedAt);
        text += "\r\n- " + printable(l.candidates[i].name) + " | " + printable(when.empty() ? m.CreatedAt : when) +
                " | 대상 " +
                maskPrivate(printable(m.DataRoot), names) + " | " + sizeText(l.candidates[i].size);
    }
    for (size_t i : plan.pinned)
        text += "\r\n남김 (모드를 처음 설치하기 전의 백업): " + printable(l.candidates[i].name);
    text += "\r\n확보되는 공간: " + sizeText(plan.freed);
    return text;
}

}  // namespace

std::string cleanBackupsQuestion(size_t count, int64_t freed) {
    return "위 목록의 오래된 백업 " + std::to_string(count) + "개를 지웁니다 (" + sizeText(freed) +
           " 확보).\n지운 백업으로는 복구할 수 없습니다. 남기는 백업은 그대로 둡니다.\n\n계속하시겠습니까?";
}

workResult performCleanBackups(CleanBackupsRequest request) {
    const std::string& dir = request.installerDir;
    return runAction(Action::CleanBackups, dir, nullptr, [&](ActionRun&) {
        workResult res;
        std::vector<std::string> notes;
        if (!request.dryRun) notes = finishLeftovers(backupsDir(dir));
        auto listed = listVerifiedBackups(dir, "", std::nullopt);
        if (!listed.isOk()) return failedResult(Action::CleanBackups, listed.error());
        const Listed l = describe(std::move(listed).value());
        const size_t keep = std::max<size_t>(request.keep, 1);
        const RetentionPlan plan = planBackupRetention(l.candidates, keep);
        auto withNotes = [&](std::string text) {
            for (const auto& n : notes) text += "\r\n주의: " + n;
            return text;
        };
        if (plan.remove.empty()) {
            res.msg = withNotes("지울 오래된 백업이 없습니다 (대상마다 최신 " + std::to_string(keep) +
                                "개와 모드를 처음 설치하기 전의 백업은 남깁니다). " + backupsSummary(l.backups));
            return res;
        }
        const std::string list = listText(l, plan, keep, currentPrivateNames());
        if (request.dryRun) {
            res.msg = list;
            return res;
        }
        if (request.preview) request.preview(list);
        if (!request.confirm || !request.confirm(cleanBackupsQuestion(plan.remove.size(), plan.freed)))
            return failedResult(Action::CleanBackups, makeError("사용자가 백업 정리를 취소했습니다", ErrorKind::Cancelled));

        size_t removed = 0;
        int64_t freed = 0;
        std::vector<std::string> failed;
        for (size_t i : plan.remove) {
            const Removal r = removeBackup(l.backups[i].path);
            if (r.status && !r.renamed) {
                failed.push_back(printable(l.candidates[i].name) + " (" + r.status.text() + ")");
                continue;
            }
            ++removed;
            if (r.status) {
                notes.push_back("백업 목록에서는 빠졌지만 다 지우지 못했습니다: " + printable(paths::baseName(r.aside)) +
                                " (" + r.status.text() + "). 다음 정리 때 마저 지웁니다");
                continue;
            }
            freed += l.candidates[i].size;
        }
        std::string text = "오래된 백업 " + std::to_string(removed) + "개를 지웠습니다 (" + sizeText(freed) + " 확보).";
        for (const auto& f : failed) text += "\r\n지우지 못한 백업: " + f;
        res.msg = withNotes(text);
        if (!failed.empty())
            res.err = makeError("오래된 백업 " + std::to_string(failed.size()) + "개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다");
        return res;
    });
}

}  // namespace d2r
