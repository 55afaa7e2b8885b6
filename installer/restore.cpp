#include "installer/restore.h"

#include <optional>

#include "base/paths.h"
#include "installer/apply.h"
#include "installer/atomic_write.h"
#include "installer/backup.h"
#include "installer/backup_create.h"
#include "installer/backup_layout.h"
#include "installer/backup_validate.h"
#include "installer/game_check.h"
#include "installer/preflight.h"
#include "installer/restore_pause.h"
#include "installer/safe_join.h"
#include "installer/state.h"
#include "installer/target.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kPhaseBeforeRestore = "restore backup";
constexpr const char* kPhaseRestore = "restore";
constexpr const char* kHalfRestored = "복구된";
constexpr const char* kRestoreQuestionText =
    "선택 백업으로 대상 파일을 복구합니다.\n\n이 백업 이후 같은 파일에 적용한 다른 모드의 수정도 함께 되돌아갑니다."
    "\n\n계속하시겠습니까?";

Status restoreEntry(const std::string& backupFolder, const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    // Checked per entry too: a roll-back has no preflight, and a write must
    // never follow a link out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
    // A file the failed run never reached is left alone: a leftover beside it
    // then cannot turn a clean roll-back into a failed one.
    if (entryInPlace(abs.value(), e)) return Status::ok();
    if (e.Existed) {
        auto copy = safeJoin(backupFilesDir(backupFolder), e.Path);
        if (!copy.isOk()) return copy.error();
        return atomicCopy(abs.value(), copy.value());
    }
    if (auto st = fs::removeFile(abs.value()); st && !st.error().notFound()) return st;
    return Status::ok();
}

Status verifyEntry(const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    if (entryInPlace(abs.value(), e)) return Status::ok();
    return makeError((e.Existed ? "복구 검증 실패: " : "원래 없던 파일 제거 실패: ") + e.Path);
}

// Puts every entry back even when one of them fails, so that a single stuck
// file never leaves the others half way; the first failure is the answer.
Status restoreValidated(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const BackupManifest& m, const Plan& extra = {}) {
    Status first;
    for (const auto& e : m.Entries) {
        auto st = restoreEntry(backupFolder, dataRoot, e);
        if (st && first.isOk()) first = st;
    }
    if (auto st = ApplyPlan(dataRoot, extra); st && first.isOk()) first = st;
    if (first) return first;
    for (const auto& e : m.Entries) {
        if (auto st = verifyEntry(dataRoot, e)) return st;
    }
    if (auto st = VerifyPlan(dataRoot, extra)) return st;
    if (m.InstallerStateBefore) {
        // Saved under the current spelling of the root, where the next
        // install looks, whatever spelling the backup was made under.
        InstallerState state = *m.InstallerStateBefore;
        state.DataRoot = dataRoot;
        if (auto st = SaveState(installerDir, state)) return makeError("설치기 상태 복구 실패: " + st.text());
    }
    return Status::ok();
}

// The chosen backup validated once more before its copies go back: they may
// have changed while the "BeforeRestore" backup was being made.
Status revalidatedRestore(const std::string& installerDir, const std::string& backupFolder,
                          const std::string& dataRoot, const std::string& targetMode, const Plan& extra) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value(), extra);
}

}  // namespace

Status rollbackToBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const std::string& targetMode) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value());
}

Result<std::string> SafeRestoreWithBeforeBackup(ActionRun& run, const RestoreRequest& request) {
    const std::string& installerDir = request.installerDir;
    const std::string& backupFolder = request.backupFolder;
    const TargetResolution& target = request.target.target();
    const std::string& dataRoot = target.DataRoot;
    const std::string& targetMode = target.TargetMode;
    run.phase(kPhaseBeforeRestore);
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    // A damaged state file is no dead end: the chosen backup's state replaces
    // it, and the "BeforeRestore" backup records none.
    std::optional<InstallerState> state;
    if (auto loaded = LoadState(installerDir, dataRoot, target.TypedDataRoot); loaded.isOk()) {
        state = std::move(loaded).value();
    } else if (loaded.error().kind != ErrorKind::DamagedState) {
        return loaded.error();
    }
    auto extra = planPauseAgreement(installerDir, backupFolder, dataRoot, targetMode, m.value(), state);
    if (!extra.isOk()) return extra.error();
    // Refused here, a held file, a leftover or a folder the player may not
    // write costs no "BeforeRestore" backup.
    if (auto st = ensureWritableRoot(dataRoot)) return st.error();
    auto checked = restorePreflight(dataRoot, m.value(), extra.value());
    if (!checked.isOk()) return checked.error();

    run.logFailures();
    auto before = CreateBackup(installerDir, dataRoot, targetMode, kBackupBeforeRestore, checked.value().touched,
                               state);
    run.record().backupFolder = before.folder;
    if (before.status) return makeError("복구 전 백업 실패: " + before.status.text());

    // From here the target changes: any way out that is not a success goes
    // back to the "BeforeRestore" backup.
    run.phase(kPhaseRestore);
    run.armRollback(
        [installerDir, folder = before.folder, dataRoot, targetMode] {
            return rollbackToBackup(installerDir, folder, dataRoot, targetMode);
        },
        kHalfRestored);
    if (auto st = revalidatedRestore(installerDir, backupFolder, dataRoot, targetMode, extra.value()))
        return makeError("복구 실패(복구 전 상태로 재롤백 시도): " + st.text());
    // Only beside the files it changed: an old copy beside another file is
    // somebody else's leftover.
    if (auto st = clearOldFiles(dataRoot, checked.value().changing)) return st.text();
    return std::string();
}

workResult performRestore(RestoreRequest request) {
    return runAction(Action::Restore, request.installerDir, &request.target, [&](ActionRun& run) {
        const std::string& dataRoot = request.target.dataRoot();
        // The lock is held for the restore only and released on every way out,
        // before the result goes back: when the caller shows the outcome the
        // target is free again, as after an install.
        if (auto st = run.lockTarget()) return failedResult(Action::Restore, st.error());
        // Refused later in any case; here with the real path to name instead.
        if (auto st = ensureNoLinkToTarget(request.target.text(), dataRoot))
            return failedResult(Action::Restore, st.error());
        auto notice = SafeRestoreWithBeforeBackup(run, request);
        if (!notice.isOk()) return failedResult(Action::Restore, notice.error());
        workResult res;
        res.msg = "백업 복구가 완료되었습니다.\r\n복구 원본: " + request.backupFolder;
        if (!notice.value().empty()) res.msg += "\r\n주의: " + notice.value();
        res.modName = modNameOf(dataRoot);
        res.gameDir = gameFolderOf(dataRoot);
        res.msg += launchText(res.modName);
        return res;
    });
}

std::string restoreConfirmationText() { return kRestoreQuestionText; }

}  // namespace d2r
