#include "installer/install.h"

#include <exception>
#include <optional>

#include "base/paths.h"
#include "installer/actions.h"
#include "installer/apply.h"
#include "installer/atomic_write.h"
#include "installer/backup.h"
#include "installer/backup_create.h"
#include "installer/build_plan.h"
#include "installer/failure_log.h"
#include "installer/game_check.h"
#include "installer/mod_folders.h"
#include "installer/plan.h"
#include "installer/preflight.h"
#include "installer/preview.h"
#include "installer/restore.h"
#include "installer/state.h"
#include "installer/target.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/stack.h"

namespace d2r {

namespace {

constexpr const char* kPhaseRecheck = "source recheck";
constexpr const char* kPhaseResolve = "target resolve";
constexpr const char* kPhasePreflight = "state/preflight";
constexpr const char* kPhaseBuild = "build outputs";
constexpr const char* kPhaseBackup = "backup";
constexpr const char* kPhaseWrite = "atomic write";
constexpr const char* kPhaseVerify = "final verify";
constexpr const char* kPhaseSave = "save state";

constexpr const char* kInspectSuccessText =
    "검사 성공\r\n- EXE 옆 data/ 구조 정상\r\n- ESC variant 정상\r\n- runtime vanilla 3종 정상\r\n"
    "- 재시작 버튼 기본 배열: 정배열\r\n- source session fingerprint 저장 완료";
// The way out of a damaged state file that needs no hidden file deleted by hand.
constexpr const char* kStateRepairHint = "\r\n[선택 백업 복구]로 검증된 백업을 복구하면 설치기 상태도 함께 복구됩니다";

const char* onoff(bool b) { return b ? "ON" : "OFF"; }

enum class Mode { Install, DryRun, Uninstall };

struct InstallInput {
    const std::string& installerDir;
    const std::string& fingerprint;
    const std::string& targetText;
    bool firstInstall;
    const SourceContext& src;
    const Options& opts;
    const ConfirmFn& confirm;
    const PreviewFn& preview;
    Mode mode = Mode::Install;
};

// What the transaction knows so far; the result, the roll-back and the
// failure log read it.
struct InstallProgress {
    std::string phase = kPhaseRecheck;
    std::string dataRoot;
    std::string targetMode;
    std::string backupFolder;
    bool targetChanging = false;  // from the first write of the plan on
    bool firstInstall = false;    // the resolved target is a first install's new folder
    std::vector<std::string> notices;  // what the player must still know after a success, one line each
    std::string previewText;           // the dry run's result
    bool nothingToRemove = false;      // a removal that found nothing of this mod
    bool recordCleared = false;        // ... and saved the state without what it no longer holds
};

// The roll-back text of the failure log: "성공" or why it failed. A first
// install also takes away what no backup names: its modinfo.json and the
// folders it made, so the parent is left as it was.
std::string rollBack(const InstallInput& in, const InstallProgress& p) {
    std::string result = rollbackResultText(in.installerDir, p.backupFolder, p.dataRoot, p.targetMode);
    if (result == kRollbackOk && p.firstInstall) {
        if (auto st = removeEmptyModFolders(p.dataRoot)) result = st.text();
    }
    return result;
}

FailureRecord failureRecord(const InstallInput& in, const InstallProgress& p, const std::string& failure) {
    FailureRecord r;
    r.phase = p.phase;
    r.targetText = in.targetText;
    r.resolvedDataRoot = p.dataRoot;
    r.firstInstall = in.firstInstall;
    r.failure = failure;
    r.backupFolder = p.backupFolder;
    return r;
}

constexpr const char* kHalfInstalled = "설치된";

// A failure after the target began to change goes back to the backup, then
// into the log.
Status failAfterChange(const InstallInput& in, const InstallProgress& p, Status failure) {
    FailureRecord record = failureRecord(in, p, failure.text());
    record.rollbackAttempted = true;
    record.rollbackResult = rollBack(in, p);
    const std::string logPath = writeFailureLog(in.installerDir, record);
    if (record.rollbackResult == kRollbackOk) return failure;
    return withFailedRollback(failure.error(), record.rollbackResult, logPath, p.backupFolder, kHalfInstalled);
}

// Whether the backup recorded exactly the files of the snapshot.
bool backupMatches(const BackupManifest& m, const SnapshotMap& snap) {
    if (m.Entries.size() != snap.size()) return false;
    for (const auto& e : m.Entries) {
        auto it = snap.find(e.Path);
        if (it == snap.end() || !(it->second == FileSnap{e.Existed, e.Size, e.SHA256})) return false;
    }
    return true;
}

// Every refusal before the first write, for the install and its dry run
// alike. A first install's modinfo.json is only ever a new file.
Status ensureWritesPossible(const std::string& dataRoot, const Plan& plan) {
    if (auto st = ensurePlanWritable(dataRoot, plan)) return st;
    if (!plan.ModInfo.empty() && fs::exists(modInfoPathOf(dataRoot)))
        return makeError("이미 modinfo.json이 있습니다: " + modInfoPathOf(dataRoot) + ". 일반 설치 대상으로 지정하세요");
    return Status::ok();
}

// The install from the source recheck to the saved state. Every step either
// passes or ends the install with its failure; progress tells the caller how
// far it came.
Status runInstall(const InstallInput& in, InstallProgress& p, NamedMutex& lock) {
    if (auto st = RecheckSource(in.fingerprint, in.src)) return st;

    p.phase = kPhaseResolve;
    auto target = ResolveTarget(in.targetText, in.firstInstall);
    if (!target.isOk()) return target.error();
    p.dataRoot = target.value().DataRoot;
    p.targetMode = target.value().TargetMode;
    p.firstInstall = target.value().FirstInstall;
    const std::string& dataRoot = p.dataRoot;
    if (auto st = ensureNotSameSourceTarget(in.src.DataDir, dataRoot)) return st;
    if (auto st = ensureNoLinkToTarget(in.targetText, dataRoot)) return st;
    auto acquired = AcquireNamedMutex(targetMutexName(dataRoot));
    if (!acquired.isOk()) return acquired.error();
    lock = std::move(acquired).value();

    p.phase = kPhasePreflight;
    auto loaded = LoadState(in.installerDir, dataRoot, target.value().TypedDataRoot);
    if (!loaded.isOk()) {
        Error e = loaded.error();
        if (e.kind == ErrorKind::DamagedState) e.text += kStateRepairHint;
        return e;
    }
    const InstallerState& state = loaded.value();
    const std::vector<std::string> affected = AffectedPaths(in.opts, state);
    if (auto st = ensureNoReparseUnder(dataRoot, affected)) return st;
    auto first = Snapshot(dataRoot, affected);
    if (!first.isOk()) return first.error();

    p.phase = kPhaseBuild;
    auto built = BuildPlan(dataRoot, in.opts, in.src, state);
    if (!built.isOk()) return built.error();
    Plan plan = std::move(built).value();
    // The game loads a mod folder only with its modinfo.json: the folder a
    // first install makes gets one, once it gets any file at all.
    if (p.firstInstall && !plan.Writes.empty()) plan.ModInfo = firstInstallModInfo();
    if (in.mode == Mode::Uninstall && hasFirstInstallShape(dataRoot)) {
        if (auto st = deleteGameCopies(plan, in.src)) return st;
    }
    if (auto st = checkDiskSpace(in.installerDir, dataRoot, plan)) return st;
    auto second = Snapshot(dataRoot, affected);
    if (!second.isOk()) return second.error();
    if (!SameSnapshot(first.value(), second.value()))
        return makeError(kChangedSinceCheck);
    // The list of what happens to each file: shown beside the question, printed
    // by a dry run, and counted by the removal's question.
    std::vector<PlannedFile> described;
    if (in.preview || in.mode != Mode::Install) {
        auto d = describePlan(dataRoot, plan, in.src);
        if (!d.isOk()) return d.error();
        described = std::move(d).value();
        p.previewText = previewText(described);
        // The dry run ends where the install would refuse after its question.
        if (in.mode == Mode::DryRun) return ensureWritesPossible(dataRoot, plan);
        if (in.preview) in.preview(p.previewText);
    }
    if (in.mode == Mode::Uninstall) {
        if (plan.Writes.empty() && plan.Deletes.empty()) {
            p.nothingToRemove = true;
            // A record of something the target no longer holds (pause layouts
            // replaced or deleted since ESC came on) would keep the status
            // partial for good. No file of the target changes, so the state is
            // all there is to save, and no backup or question is needed.
            const InstallerState& next = plan.NewState;
            if (next.EscActive == state.EscActive && next.EscBaseline == state.EscBaseline &&
                next.EscOwnedHash == state.EscOwnedHash && next.LastOwnedHashes == state.LastOwnedHashes)
                return Status::ok();
            p.phase = kPhaseSave;
            if (auto st = SaveState(in.installerDir, plan.NewState)) return st;
            p.recordCleared = true;
            p.notices = plan.Notices;
            return Status::ok();
        }
        if (!in.confirm || !in.confirm(uninstallConfirmationText(dataRoot, changingFiles(described))))
            return makeError("사용자가 제거를 취소했습니다", ErrorKind::Cancelled);
    } else if (!in.confirm || !in.confirm(installConfirmationText(dataRoot, in.opts))) {
        return makeError("사용자가 설치를 취소했습니다", ErrorKind::Cancelled);
    }
    // The question may stay open for minutes: a folder swapped for a link or a
    // file edited meanwhile ends the install here, before the backup.
    auto answered = ensureUnchangedSince(first.value(), dataRoot, affected);
    if (!answered.isOk()) return answered.error();
    // Anything that would stop the writes halfway is refused while nothing
    // has changed yet.
    if (auto st = ensureWritesPossible(dataRoot, plan)) return st;

    p.phase = kPhaseBackup;
    auto backup = CreateBackup(in.installerDir, dataRoot, p.targetMode, kBackupBeforeInstall, plan.Affected, state);
    p.backupFolder = backup.folder;
    // An edit that landed after the last check is in the backup, but the plan
    // was built from the content before it: writing the plan would drop it.
    if (!backup.status && !backupMatches(backup.manifest, answered.value()))
        backup.status = makeError(kChangedSinceCheck);
    if (backup.status) {
        writeFailureLog(in.installerDir, failureRecord(in, p, backup.status.text()));
        return backup.status;
    }

    p.phase = kPhaseWrite;
    p.targetChanging = true;
    if (auto st = ApplyPlan(dataRoot, plan)) return failAfterChange(in, p, st);
    if (!plan.ModInfo.empty()) {
        if (auto st = writeModInfo(dataRoot, plan.ModInfo)) return failAfterChange(in, p, st);
    }
    p.phase = kPhaseVerify;
    if (auto st = VerifyPlan(dataRoot, plan)) return failAfterChange(in, p, st);
    if (!plan.ModInfo.empty()) {
        if (auto st = verifyModInfo(dataRoot, plan.ModInfo)) return failAfterChange(in, p, st);
    }
    p.phase = kPhaseSave;
    if (auto st = SaveState(in.installerDir, plan.NewState)) return failAfterChange(in, p, st);
    p.notices = plan.Notices;
    // Installed and verified; an old copy left beside a file is no reason to
    // roll back, but the player must hear of it.
    if (auto st = clearOldFiles(dataRoot, changedPaths(plan))) p.notices.push_back(st.text());
    // Out with the files go the folders they leave empty, so that a first
    // install removed leaves its parent as it found it.
    if (in.mode == Mode::Uninstall) {
        if (auto st = removeEmptyModFolders(dataRoot)) p.notices.push_back(st.text());
    }
    return Status::ok();
}

}  // namespace

std::string installConfirmationText(const std::string& dataRoot, const Options& opts) {
    return "다음 대상에 설치합니다.\n\n" + dataRoot + "\n\nESC 즉시 리방: " + onoff(opts.EscInstant) +
           "\n인게임 종료버튼: " + onoff(opts.ExitButton) + "\n인게임 재시작버튼: " + onoff(opts.RestartButtons) +
           "\n배열: " + restartOrderLabel(opts.RestartOrder) + "\n\n계속하시겠습니까?";
}

namespace {

workResult runTransaction(const InstallInput& in) {
    InstallProgress p;
    Status outcome;
    std::optional<std::string> fault;
    std::string stack;
    bool rollbackAttempted = false;
    std::string rollbackResult;
    try {
        NamedMutex lock;
        try {
            outcome = runInstall(in, p, lock);
        } catch (const std::exception& e) {
            fault = e.what();
            stack = callStackText();
        } catch (...) {
            fault = "unknown exception";
            stack = callStackText();
        }
        // A fault in the middle of the writes must not leave the target half
        // installed: roll back while the lock still keeps everybody else out.
        if (fault && p.targetChanging) {
            rollbackAttempted = true;
            rollbackResult = rollBack(in, p);
        }
    } catch (...) {
        // Only the release of the lock or the roll-back's bookkeeping can land
        // here; the fault already recorded is the one to report.
        if (!fault) fault = "unknown exception";
    }

    workResult res;
    res.kind = in.mode == Mode::Uninstall ? kKindUninstall : kKindInstall;
    res.dataRoot = p.dataRoot;
    if (fault) {
        res.err = makeError("panic: " + *fault);
        res.msg = stack;
        // A dry run changes nothing and takes no backup: there is no install
        // for a failure log to tell about.
        if (in.mode == Mode::DryRun) return res;
        FailureRecord faultRecord = failureRecord(in, p, res.err.text());
        // The log of a fault leaves the resolved root empty, as its format has it.
        faultRecord.resolvedDataRoot.clear();
        faultRecord.rollbackAttempted = rollbackAttempted;
        faultRecord.rollbackResult = rollbackResult;
        std::string logPath;
        try {
            logPath = writeFailureLog(in.installerDir, faultRecord);
        } catch (...) {
            // The log is best effort; the result record still goes back.
        }
        if (faultRecord.rollbackAttempted && faultRecord.rollbackResult != kRollbackOk)
            res.err = withFailedRollback(res.err.error(), faultRecord.rollbackResult, logPath, p.backupFolder,
                                         kHalfInstalled);
        return res;
    }
    if (outcome) {
        if (outcome.error().kind == ErrorKind::SourceChanged) res.kind = kKindSourceChanged;
        res.err = outcome;
        return res;
    }
    if (in.mode == Mode::DryRun) {
        res.msg = p.previewText;
        return res;
    }
    if (p.recordCleared) {
        res.msg = "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 대상의 파일은 바꾸지 않았고, 대상에 더 이상 "
                  "남아 있지 않은 것의 설치 기록만 이 설치기 폴더에서 지웠습니다.\r\n대상: " +
                  p.dataRoot;
        for (const auto& notice : p.notices) res.msg += "\r\n주의: " + notice;
        return res;
    }
    if (p.nothingToRemove) {
        res.msg = "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 아무것도 바꾸지 않았습니다.\r\n대상: " + p.dataRoot;
        return res;
    }
    res.msg = std::string(in.mode == Mode::Uninstall ? "제거가 완료되었습니다." : "설치가 완료되었습니다.") +
              "\r\n백업: " + p.backupFolder;
    for (const auto& notice : p.notices) res.msg += "\r\n주의: " + notice;
    // An installed mod the player must still start the game with, and
    // whether the game will find it where it lies.
    if (in.mode == Mode::Install) {
        const GameCheck check = checkGameLoad(p.dataRoot);
        res.msg += gameCheckText(check);
        res.modName = check.modName;
        res.gameDir = check.gameDir;
    }
    return res;
}

// The action's fault boundary. runTransaction handles a fault in the steps
// itself (it must roll back while the lock is held); this only keeps one that
// escapes the building of its result from ending the program.
workResult transaction(const InstallInput& in) {
    return guarded(in.mode == Mode::Uninstall ? kKindUninstall : kKindInstall, [&] { return runTransaction(in); });
}

}  // namespace

workResult performInstall(const std::string& installerDir, const std::string& inspectedFingerprint,
                          const std::string& targetText, bool firstInstall, const SourceContext& src,
                          const Options& opts, const ConfirmFn& requestInstallConfirmation,
                          const PreviewFn& showPreview) {
    return transaction({installerDir, inspectedFingerprint, targetText, firstInstall, src, opts,
                        requestInstallConfirmation, showPreview, Mode::Install});
}

workResult performDryRun(const std::string& installerDir, const std::string& inspectedFingerprint,
                         const std::string& targetText, bool firstInstall, const SourceContext& src,
                         const Options& opts) {
    const ConfirmFn noQuestion;
    const PreviewFn noPreview;
    return transaction({installerDir, inspectedFingerprint, targetText, firstInstall, src, opts, noQuestion,
                        noPreview, Mode::DryRun});
}

workResult performUninstall(const std::string& installerDir, const std::string& inspectedFingerprint,
                            const std::string& targetText, const SourceContext& src,
                            const ConfirmFn& requestConfirmation, const PreviewFn& showPreview) {
    // Every feature off: the plan takes out what is this mod's and keeps the rest.
    const Options allOff{false, false, false, kOrderNormalToHell};
    return transaction({installerDir, inspectedFingerprint, targetText, false, src, allOff, requestConfirmation,
                        showPreview, Mode::Uninstall});
}

std::string uninstallConfirmationText(const std::string& dataRoot, size_t changingFiles) {
    return std::string("다음 대상에서 ") + kModName + " 모드를 제거합니다.\n\n" + dataRoot +
           "\n\n이 모드의 HUD 항목과 전용 파일을 제거하고 ESC 즉시 리방 변경을 되돌립니다. 다른 모드의 내용은 "
           "그대로 둡니다.\n바뀌는 파일: " +
           std::to_string(changingFiles) + "개\n\n계속하시겠습니까?";
}

std::string restartOrderLabel(const std::string& order) {
    return order == kOrderHellToNormal ? "역배열 (지옥-악몽-일반)" : "정배열 (일반-악몽-지옥)";
}

workResult performInspect(const std::string& installerDir) {
    return guarded(kKindInspect, [&] {
        workResult r;
        r.kind = kKindInspect;
        auto ctx = std::make_shared<SourceContext>(newSourceContext(installerDir));
        Status st = ValidateSource(*ctx);
        if (st.isOk()) st = ValidateSourceWindows(*ctx);
        if (!st.isOk()) {
            r.err = st;
            return r;
        }
        r.source = ctx;
        r.msg = kInspectSuccessText;
        return r;
    });
}

}  // namespace d2r
