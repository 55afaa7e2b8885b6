#include "installer/actions/list_backups.h"

#include <map>

#include "installer/actions/run_action.h"
#include "installer/store/backup.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"
#include "platform/guards.h"

namespace d2r {

namespace {

// A state that records nothing of this installer.
bool holdsNothing(const InstallerState& s) {
    return !s.EscActive && s.EscBaseline.empty() && s.EscOwnedHash.empty() && s.LastOwnedHashes.empty();
}

// What a backup was taken before, from the state it records and the state
// that followed it (the next backup's of the same target, or the target's
// state now): an install, a removal or an ESC change all take a
// "BeforeInstall" backup.
std::string takenBefore(const BackupManifest& m, const InstallerState& before, const InstallerState& after) {
    if (m.Kind == kBackupBeforeRestore) return "복구";
    if (!holdsNothing(before) && holdsNothing(after)) return "제거";
    if (before.EscActive != after.EscActive && before.LastOwnedHashes == after.LastOwnedHashes) return "ESC 변경";
    return "설치";
}

std::vector<BackupSummary> summarize(const std::string& installerDir, const std::vector<VerifiedBackup>& list) {
    std::vector<BackupSummary> out(list.size());
    // Newest first: the state after each backup is the one recorded by the
    // backup of the same target listed just before it.
    std::map<std::string, InstallerState> after;
    for (size_t i = 0; i < list.size(); ++i) {
        const BackupManifest& m = list[i].manifest;
        const std::string key = targetMutexName(m.DataRoot);
        if (!after.count(key)) {
            auto now = LoadState(installerDir, m.DataRoot, m.DataRoot);
            after[key] = now.isOk() ? now.value() : newState(m.DataRoot);
        }
        const InstallerState before = m.InstallerStateBefore ? *m.InstallerStateBefore : newState(m.DataRoot);
        out[i] = BackupSummary{m.DataRoot, m.CreatedAt, takenBefore(m, before, after[key]), false};
        after[key] = before;
    }
    // Oldest first: each target's first backup of a target that held nothing.
    std::map<std::string, bool> marked;
    for (size_t i = list.size(); i-- > 0;) {
        const BackupManifest& m = list[i].manifest;
        const std::string key = targetMutexName(m.DataRoot);
        if (marked[key] || m.Kind != kBackupBeforeInstall) continue;
        if (m.InstallerStateBefore && !holdsNothing(*m.InstallerStateBefore)) continue;
        out[i].original = true;
        marked[key] = true;
    }
    return out;
}

}  // namespace

workResult performListBackups(const std::string& installerDir, const StopFlag* stop) {
    return runAction(Action::BackupRefresh, installerDir, nullptr, [&](ActionRun&) {
        workResult r;
        auto list = listVerifiedBackups(installerDir, "", std::nullopt, stop);
        if (list.isOk()) {
            for (const auto& b : list.value()) r.backups.push_back(b.path);
            r.backupSummaries = summarize(installerDir, list.value());
        } else {
            r.err = list.status();
        }
        return r;
    });
}

}  // namespace d2r
