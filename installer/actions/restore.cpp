#include "installer/actions/restore.h"

#include <optional>

#include "installer/apply/preflight.h"
#include "installer/apply/rollback.h"
#include "installer/files/atomic_write.h"
#include "installer/places/game_check.h"
#include "installer/places/target.h"
#include "installer/plan/restore_pause.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_validate.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"

namespace d2r {

namespace {

constexpr const char* kPhaseBeforeRestore = "restore backup";
constexpr const char* kPhaseRestore = "restore";
constexpr const char* kHalfRestored = "복구된";
constexpr const char* kRestoreQuestionText =
    "선택 백업으로 대상 파일을 복구합니다.\n\n이 백업 이후 같은 파일에 적용한 다른 모드의 수정도 함께 되돌아갑니다."
    "\n\n계속하시겠습니까?";

// The chosen backup validated once more before its copies go back: they may
// have changed while the "BeforeRestore" backup was being made.
Status revalidatedRestore(const std::string& installerDir, const std::string& backupFolder,
                          const std::string& dataRoot, TargetModeKind targetMode, const Plan& extra) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value(), extra);
}

}  // namespace

Result<std::string> SafeRestoreWithBeforeBackup(ActionRun& run, const RestoreRequest& request) {
    const std::string& installerDir = request.installerDir;
    const std::string& backupFolder = request.backupFolder;
    const TargetResolution& target = request.target.target();
    const std::string& dataRoot = target.DataRoot;
    const TargetModeKind targetMode = target.TargetMode;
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
    if (auto st = ensureWritableRoot(dataRoot); st.failed()) return st.error();
    auto checked = restorePreflight(dataRoot, m.value(), extra.value());
    if (!checked.isOk()) return checked.error();

    run.logFailures();
    auto before = CreateBackup(installerDir, dataRoot, targetMode, kBackupBeforeRestore, checked.value().touched,
                               state);
    run.record().backupFolder = before.folder;
    if (before.status.failed()) return makeError("복구 전 백업 실패: " + before.status.text());

    // From here the target changes: any way out that is not a success goes
    // back to the "BeforeRestore" backup.
    run.phase(kPhaseRestore);
    run.armRollback(
        [installerDir, folder = before.folder, dataRoot, targetMode] {
            return rollbackToBackup(installerDir, folder, dataRoot, targetMode);
        },
        kHalfRestored);
    if (auto st = revalidatedRestore(installerDir, backupFolder, dataRoot, targetMode, extra.value()); st.failed())
        return makeError("복구 실패(복구 전 상태로 재롤백 시도): " + st.text());
    // Only beside the files it changed: an old copy beside another file is
    // somebody else's leftover.
    if (auto st = clearOldFiles(dataRoot, checked.value().changing); st.failed()) return st.text();
    return std::string();
}

workResult performRestore(RestoreRequest request) {
    return runAction(Action::Restore, request.installerDir, &request.target, [&](ActionRun& run) {
        const std::string& dataRoot = request.target.dataRoot();
        // Refused later in any case; here with the real path to name instead.
        if (auto st = ensureNoLinkToTarget(request.target.text(), dataRoot); st.failed())
            return failedResult(Action::Restore, st.error());
        auto notice = SafeRestoreWithBeforeBackup(run, request);
        if (!notice.isOk()) return failedResult(Action::Restore, notice.error());
        workResult res;
        res.msg = "백업 복구가 완료되었습니다.\r\n복구 원본: " + request.backupFolder;
        if (!notice.value().empty()) res.msg += "\r\n주의: " + notice.value();
        // As after an install: what needs the player first, then how to
        // start the game and whether it will load the mod.
        const GameCheck check = checkGameLoad(dataRoot);
        if (auto st = saveGameVersionRecord(request.installerDir, dataRoot, check.gameVersion); st.failed())
            res.msg += "\r\n주의: 게임 버전을 기록하지 못했습니다: " + st.text();
        res.modName = check.modName;
        res.gameDir = check.gameDir;
        res.msg += gameCheckNotice(check) + gameCheckText(check);
        return res;
    });
}

std::string restoreConfirmationText() { return kRestoreQuestionText; }

}  // namespace d2r
