#include "installer/actions/clean_backups.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions/run_action.h"
#include "installer/places/private_text.h"
#include "installer/store/backup_cleanup_plan.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_removal.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/guards.h"

namespace d2r {

namespace {

// The most of a manifest's own text a list line shows: a manifest is the
// player's file, and a line is read on a console or in the status box.
constexpr size_t kShownManifestText = 160;

std::string shownField(const std::string& text, const PrivateNames& names) {
    const BoundedText bounded = maskedWithin(text, names, kShownManifestText);
    return printable(bounded.text) + (bounded.cut ? " …" : "");
}

// A folder a cleanup cut short: renamed out of the listing, part removed.
struct Leftover {
    std::string name;
    std::string path;
    BackupRemoval removal;
};

// The copies, manifest and markers a leftover's manifest names, and nothing
// else (a folder of the player's under such a name holds more); without a
// manifest, the markers and empty folders only. Only looks.
std::optional<Leftover> leftoverAt(const std::string& allBackups, const std::string& name) {
    const std::string path = paths::join(allBackups, name);
    std::vector<std::string> copies;
    if (auto named = manifestCopyPaths(path); named.isOk()) {
        copies = std::move(named).value();
    } else if (!named.error().notFound()) {
        return std::nullopt;
    }
    const OwnFile own = ownBackupFiles(copies);
    auto removal = checkBackupRemoval(path, own);
    if (!removal.isOk()) return std::nullopt;
    for (const auto& f : removal.value().files)
        if (!own(f.rel)) return std::nullopt;
    for (const auto& d : removal.value().folders) {
        const std::string top = d.substr(0, d.find('\\'));
        if (asciiLower(top) != "files") return std::nullopt;
    }
    return Leftover{name, path, std::move(removal).value()};
}

int64_t leftoverBytes(const std::vector<Leftover>& leftovers) {
    int64_t total = 0;
    for (const auto& l : leftovers)
        for (const auto& f : l.removal.files) total += f.size;
    return total;
}

std::vector<Leftover> findLeftovers(const std::string& allBackups) {
    std::vector<Leftover> out;
    auto entries = fs::listDir(allBackups);
    if (!entries.isOk()) return out;
    for (const auto& e : entries.value()) {
        if (!e.isDir || e.isReparse || !paths::isPlainName(e.name) || !isDeletingName(e.name)) continue;
        if (auto l = leftoverAt(allBackups, e.name)) out.push_back(std::move(*l));
    }
    return out;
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

// Looked over first (nothing that leads elsewhere, no read-only file that is
// not the installer's), then out of the listing at once (one rename), then
// removed. Anything refused before a file went leaves the backup whole and
// listed (whole); a removal cut short later leaves only a folder no listing
// shows, finished by the next cleanup.
struct Removal {
    Status status;
    bool whole = true;
    std::string aside;
    int64_t freed = 0;
};

Removal removeBackup(const VerifiedBackup& b) {
    Removal r;
    std::vector<std::string> copies;
    for (const auto& e : b.manifest.Entries)
        if (e.Existed) copies.push_back(e.Path);
    auto checked = checkBackupRemoval(b.path, ownBackupFiles(copies));
    if (!checked.isOk()) {
        r.status = checked.error();
        return r;
    }
    auto aside = deletingName(b.path);
    if (!aside.isOk()) {
        r.status = aside.error();
        return r;
    }
    r.aside = aside.value();
    r.status = fs::rename(b.path, r.aside, false);
    if (r.status.failed()) return r;
    const RemovalOutcome gone = removeCheckedBackup(r.aside, checked.value());
    r.status = gone.status;
    r.freed = gone.freed;
    // Nothing went yet: back under its name, whole and listed again.
    if (r.status.failed() && gone.filesGone == 0 && fs::rename(r.aside, b.path, false).ok()) return r;
    r.whole = false;
    return r;
}

std::string listText(const BackupCleanupPlan& p, const std::vector<Leftover>& leftovers, const PrivateNames& names) {
    std::string text = "지울 오래된 백업 " + std::to_string(p.plan.remove.size()) + "개 (대상마다 최신 " +
                       std::to_string(p.keep) + "개와 모드를 처음 설치하기 전의 백업은 남깁니다):";
    for (size_t i : p.plan.remove) {
        const BackupManifest& m = p.backups[i].manifest;
        // The time in local time, as the names beside it are.
        const std::string when = localTimeText(m.CreatedAt);
        text += "\r\n- " + printable(p.candidates[i].name) + " | " +
                (when.empty() ? shownField(m.CreatedAt, {}) : printable(when)) + " | 대상 " +
                shownField(m.DataRoot, names) + " | " + sizeText(p.candidates[i].size);
    }
    for (size_t i : p.plan.pinned)
        text += "\r\n남김 (모드를 처음 설치하기 전의 백업): " + printable(p.candidates[i].name);
    for (const auto& l : leftovers) text += "\r\n마저 지울 폴더 (지난 정리가 지우다 만 백업): " + printable(l.name);
    text += "\r\n확보되는 공간: " + sizeText(p.plan.freed + leftoverBytes(leftovers));
    return text;
}

}  // namespace

std::string cleanBackupsQuestion(size_t count, int64_t freed, size_t leftovers) {
    std::string what = "위 목록의 오래된 백업 " + std::to_string(count) + "개";
    if (leftovers > 0) {
        const std::string rest = "지난 정리가 지우다 만 폴더 " + std::to_string(leftovers) + "개";
        what = count > 0 ? what + "와 " + rest : "위 목록의 " + rest;
    }
    return what + "를 지웁니다 (" + sizeText(freed) +
           " 확보).\n지운 백업으로는 복구할 수 없습니다. 남기는 백업은 그대로 둡니다.\n\n계속하시겠습니까?";
}

workResult performCleanBackups(CleanBackupsRequest request) {
    const std::string& dir = request.installerDir;
    return runAction(Action::CleanBackups, dir, nullptr, [&](ActionRun&) {
        workResult res;
        auto planned = planBackupCleanup(dir, "", request.keep);
        if (!planned.isOk()) return failedResult(Action::CleanBackups, planned.error());
        const BackupCleanupPlan& p = planned.value();
        const std::vector<Leftover> leftovers = findLeftovers(backupsDir(dir));
        if (p.plan.remove.empty() && leftovers.empty()) {
            res.msg = "지울 오래된 백업이 없습니다 (대상마다 최신 " + std::to_string(p.keep) +
                      "개와 모드를 처음 설치하기 전의 백업은 남깁니다). " + manifestsSummary(p.backups);
            return res;
        }
        const std::string list = listText(p, leftovers, currentPrivateNames());
        if (request.dryRun) {
            res.msg = list;
            return res;
        }
        if (request.preview) request.preview(list);
        if (!request.confirm ||
            !request.confirm(cleanBackupsQuestion(p.plan.remove.size(), p.plan.freed + leftoverBytes(leftovers),
                                                  leftovers.size())))
            return failedResult(Action::CleanBackups, makeError("사용자가 백업 정리를 취소했습니다", ErrorKind::Cancelled));

        std::vector<std::string> notes;
        std::vector<std::string> failed;   // left whole and listed
        std::vector<std::string> partial;  // out of the listing, not all gone
        int64_t freed = 0;
        for (const auto& l : leftovers) {
            const RemovalOutcome gone = removeCheckedBackup(l.path, l.removal);
            freed += gone.freed;
            if (gone.status.failed()) {
                partial.push_back(printable(l.name));
                notes.push_back("지우다 만 폴더를 지우지 못했습니다: " + printable(l.name) + " (" + gone.status.text() + ")");
            } else {
                notes.push_back("지난 정리가 지우다 만 폴더를 마저 지웠습니다: " + printable(l.name));
            }
        }
        size_t removed = 0;
        for (size_t i : p.plan.remove) {
            const Removal r = removeBackup(p.backups[i]);
            freed += r.freed;
            const std::string name = printable(p.candidates[i].name);
            if (r.status.ok()) {
                ++removed;
            } else if (r.whole) {
                failed.push_back(name + " (" + r.status.text() + ")");
            } else {
                partial.push_back(name);
                notes.push_back("백업 목록에서는 빠졌지만 다 지우지 못했습니다: " + printable(paths::baseName(r.aside)) +
                                " (" + r.status.text() + "). 다음 정리 때 마저 지웁니다");
            }
        }
        std::string text = "오래된 백업 " + std::to_string(removed) + "개를 지웠습니다 (" + sizeText(freed) + " 확보).";
        for (const auto& f : failed) text += "\r\n지우지 못한 백업: " + f;
        for (const auto& n : notes) text += "\r\n주의: " + n;
        res.msg = text;
        if (!partial.empty()) {
            std::string names;
            for (const auto& n : partial) names += (names.empty() ? "" : ", ") + n;
            res.err = makeError("다 지우지 못한 폴더가 있습니다: " + names + ". 목록에서는 빠졌고 다음 정리 때 마저 지웁니다" +
                                (failed.empty() ? "" : "; 오래된 백업 " + std::to_string(failed.size()) +
                                                            "개는 지우지 못해 그대로 남아 있습니다"));
        } else if (!failed.empty()) {
            res.err = makeError("오래된 백업 " + std::to_string(failed.size()) +
                                "개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다");
        }
        return res;
    });
}

}  // namespace d2r
