#include "installer/actions/install.h"

#include <optional>

#include "installer/actions/actions.h"
#include "installer/actions/run_action.h"
#include "installer/apply/apply.h"
#include "installer/apply/mod_folders.h"
#include "installer/apply/original_bytes.h"
#include "installer/apply/preflight.h"
#include "installer/apply/rollback.h"
#include "installer/files/atomic_write.h"
#include "installer/files/safe_join.h"
#include "installer/places/game_check.h"
#include "installer/places/target.h"
#include "installer/plan/build_plan.h"
#include "installer/plan/plan.h"
#include "installer/plan/preview.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/created_folders.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"
#include "platform/fs.h"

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

// The way out of a damaged state file that needs no hidden file deleted by hand.
constexpr const char* kStateRepairHint = "\r\n[선택 백업 복구]로 검증된 백업을 복구하면 설치기 상태도 함께 복구됩니다";

const char* onoff(bool b) { return b ? "ON" : "OFF"; }

// One install, dry run or removal, as its road sees it.
struct InstallInput {
    const std::string& installerDir;
    const std::string& fingerprint;
    const SourceContext& src;
    const Options& opts;  // as chosen; the plan holds their effective form
    const ConfirmFn& confirm;
    const PreviewFn& preview;
    Action mode;
    const DescribeFn& describe;
};

// What the transaction learned on its way, for its result.
struct InstallProgress {
    std::vector<std::string> notices;  // what the player must still know after a success, one line each
    std::string previewText;           // the dry run's result
    bool nothingToRemove = false;      // a removal that found nothing of this mod
    bool recordCleared = false;        // ... and saved the state without what it no longer holds
    bool nothingToInstall = false;     // an install that would change no file and no record
    std::optional<GameCheck> check;    // an install's game check, made once for the record and the result
};

constexpr const char* kHalfInstalled = "설치된";

// The way back once the plan's writes begin: the backup, and for a first
// install also what no backup names (its modinfo.json and the folders it
// made), so that the parent is left as it was.
RollbackGuard::Undo rollBackInstall(const std::string& installerDir, const std::string& backupFolder,
                                    const TargetResolution& target) {
    return [=] {
        if (auto st = rollbackToBackup(installerDir, backupFolder, target.DataRoot, target.TargetMode); st.failed()) return st;
        if (target.FirstInstall) return removeEmptyModFolders(target.DataRoot);
        return Status();
    };
}

// The files this mod wrote into the target, as the state before the plan
// and the plan itself know them.
std::vector<std::string> ownedFiles(const InstallerState& state, const Plan& plan) {
    std::vector<std::string> out;
    for (const auto& [rel, hash] : state.LastOwnedHashes) out.push_back(rel);
    for (const auto& [rel, hash] : state.EscOwnedHash) out.push_back(rel);
    for (const auto& d : plan.Deletes) out.push_back(d.Rel);
    for (const auto& w : plan.Writes) out.push_back(w.Rel);
    return out;
}

std::string folderRecordNotice(const Status& st) {
    return "설치기가 만든 폴더의 기록을 저장하지 못해 기록이 없는 것으로 둡니다 (제거할 때 빈 폴더도 남겨 둡니다): " +
           st.text();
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
    if (auto st = ensurePlanWritable(dataRoot, plan); st.failed()) return st;
    if (!plan.ModInfo.empty() && fs::exists(modInfoPathOf(dataRoot)))
        return makeError("이미 modinfo.json이 있습니다: " + modInfoPathOf(dataRoot) + ". 일반 설치 대상으로 지정하세요");
    return Status();
}

// A removal that finds nothing of this mod: a record of something the target
// no longer holds (pause layouts replaced or deleted since ESC came on) would
// keep the status partial for good. No file of the target changes, so the
// state is all there is to save, and no backup or question is needed.
Status clearRecordOnly(const InstallInput& in, ActionRun& run, InstallProgress& p, const Plan& plan,
                       const InstallerState& state) {
    p.nothingToRemove = true;
    const InstallerState& next = plan.NewState;
    if (next.EscActive == state.EscActive && next.EscBaseline == state.EscBaseline &&
        next.EscOwnedHash == state.EscOwnedHash && next.LastOwnedHashes == state.LastOwnedHashes)
        return Status();
    run.phase(kPhaseSave);
    if (auto st = SaveState(in.installerDir, plan.NewState); st.failed()) return st;
    p.recordCleared = true;
    p.notices = plan.Notices;
    return Status();
}

// An install whose plan writes only what the target already holds and keeps
// the record as it is: already installed with these options. A deletion
// counts only where the file is there to delete.
bool changesNothing(const std::string& dataRoot, const Plan& plan, const std::vector<PlannedFile>& described,
                    const InstallerState& state) {
    if (!plan.ModInfo.empty() || !(plan.NewState == state)) return false;
    for (const auto& f : described) {
        if (f.change == FileChange::Same) continue;
        if (f.change == FileChange::Removed) {
            auto path = safeJoin(dataRoot, f.rel);
            if (path.isOk() && !fs::exists(path.value())) continue;
        }
        return false;
    }
    return true;
}

// From the backup to the saved state, once the player said yes and every
// check passed: the backup, validated and matched to the snapshot answered,
// then the writes with the way back armed, their verification, the state and
// the record of the folders installs made (made, after the plan).
Status backUpAndWrite(const InstallInput& in, ActionRun& run, InstallProgress& p, const Plan& plan,
                      const InstallerState& state, const SnapshotMap& answered, const std::vector<std::string>& made);

// The install from the source recheck to the saved state. Every step either
// passes or ends the install with its failure; progress tells the caller how
// far it came.
Status runInstall(const InstallInput& in, ActionRun& run, InstallProgress& p) {
    run.phase(kPhaseRecheck);
    if (auto st = RecheckSource(in.fingerprint, in.src); st.failed()) return st;

    run.phase(kPhaseResolve);
    const TargetResolution& target = run.target().target();
    const std::string& dataRoot = target.DataRoot;
    if (auto st = ensureNotSameSourceTarget(in.src.DataDir, dataRoot); st.failed()) return st;
    if (auto st = ensureNoLinkToTarget(run.target().text(), dataRoot); st.failed()) return st;

    run.phase(kPhasePreflight);
    auto loaded = LoadState(in.installerDir, dataRoot, target.TypedDataRoot);
    if (!loaded.isOk()) {
        Error e = loaded.error();
        if (e.kind == ErrorKind::DamagedState) e.text += kStateRepairHint;
        return e;
    }
    const InstallerState& state = loaded.value();
    const std::vector<std::string> affected = AffectedPaths(in.opts, state, in.src);
    if (auto st = ensureNoReparseUnder(dataRoot, affected); st.failed()) return st;
    SnapshotStamps stamps;
    auto first = Snapshot(dataRoot, affected, &stamps);
    if (!first.isOk()) return first.error();

    run.phase(kPhaseBuild);
    auto built = BuildPlan(dataRoot, in.opts, in.src, state);
    if (!built.isOk()) return built.error();
    Plan plan = std::move(built).value();
    // The game loads a mod folder only with its modinfo.json: the folder a
    // first install makes gets one, once it gets any file at all.
    if (target.FirstInstall && !plan.Writes.empty()) plan.ModInfo = firstInstallModInfo();
    if (in.mode == Action::Uninstall && hasFirstInstallShape(dataRoot)) {
        if (auto st = deleteGameCopies(plan, in.src, firstBackupOf(in.installerDir, dataRoot)); st.failed()) return st;
    }
    // A shared layout that holds nothing of ours any more but exactly what it
    // held before our first change gets that original's own bytes back.
    if (auto candidates = originalCandidates(plan, vanillaFiles()); !candidates.empty())
        writeBackOriginals(plan, pinnedOriginals(in.installerDir, dataRoot, candidates));
    // Which folders installs made, so that a removal takes only those.
    const std::vector<std::string> made =
        foldersMadeBy(dataRoot, plan, loadCreatedFolders(in.installerDir, dataRoot, target.TypedDataRoot));
    if (auto st = checkDiskSpace(in.installerDir, dataRoot, plan); st.failed()) return st;
    // The later checks hash only what changed by size or time; the backup
    // hashes everything once more and is matched to the answered snapshot.
    auto second = Snapshot(dataRoot, affected, nullptr, &first.value(), &stamps);
    if (!second.isOk()) return second.error();
    if (!SameSnapshot(first.value(), second.value()))
        return makeError(kChangedSinceCheck);
    // The list of what happens to each file: shown beside the question, printed
    // by a dry run, and counted by the removal's question.
    auto d = describePlan(dataRoot, plan, in.src);
    if (!d.isOk()) return d.error();
    std::vector<PlannedFile> described = std::move(d).value();
    p.previewText = previewText(described);
    // Nothing to ask about: no question, no backup, no record touched.
    if (in.mode == Action::Install && changesNothing(dataRoot, plan, described, state)) {
        p.nothingToInstall = true;
        p.check = checkGameLoad(dataRoot);
        return Status();
    }
    // Every refusal that needs no change to decide comes before the question
    // (a read-only file, a folder that takes no file); the dry run ends here.
    if (in.mode != Action::Uninstall || !plan.Writes.empty() || !plan.Deletes.empty()) {
        if (auto st = ensureWritesPossible(dataRoot, plan); st.failed()) return st;
    }
    if (in.mode == Action::DryRun) return Status();
    if (in.preview) in.preview(p.previewText);
    if (in.describe) in.describe(described);
    if (in.mode == Action::Uninstall) {
        if (plan.Writes.empty() && plan.Deletes.empty()) return clearRecordOnly(in, run, p, plan, state);
        if (!in.confirm ||
            !in.confirm(uninstallConfirmationText(dataRoot, changingFiles(described), removableModInfo(dataRoot, &made))))
            return makeError("사용자가 제거를 취소했습니다", ErrorKind::Cancelled);
    } else if (!in.confirm || !in.confirm(installConfirmationText(dataRoot, plan.EffectiveOptions))) {
        return makeError("사용자가 설치를 취소했습니다", ErrorKind::Cancelled);
    }
    // The question may stay open for minutes: a folder swapped for a link or a
    // file edited meanwhile ends the install here, before the backup.
    auto answered = ensureUnchangedSince(first.value(), dataRoot, affected, &stamps);
    if (!answered.isOk()) return answered.error();
    // Anything that would stop the writes halfway is refused while nothing
    // has changed yet.
    if (auto st = ensureWritesPossible(dataRoot, plan); st.failed()) return st;
    return backUpAndWrite(in, run, p, plan, state, answered.value(), made);
}

Status backUpAndWrite(const InstallInput& in, ActionRun& run, InstallProgress& p, const Plan& plan,
                      const InstallerState& state, const SnapshotMap& answered, const std::vector<std::string>& made) {
    const TargetResolution& target = run.target().target();
    const std::string& dataRoot = target.DataRoot;
    run.phase(kPhaseBackup);
    // From the backup on, every way out that is not a success leaves a failure log.
    run.logFailures();
    auto backup = CreateBackup(in.installerDir, dataRoot, target.TargetMode, kBackupBeforeInstall, plan.Affected,
                               state);
    run.record().backupFolder = backup.folder;
    // An edit that landed after the last check is in the backup, but the plan
    // was built from the content before it: writing the plan would drop it.
    if (backup.status.ok() && !backupMatches(backup.manifest, answered))
        backup.status = makeError(kChangedSinceCheck);
    if (backup.status.failed()) return backup.status;

    run.phase(kPhaseWrite);
    run.armRollback(rollBackInstall(in.installerDir, backup.folder, target), kHalfInstalled);
    if (auto st = ApplyPlan(dataRoot, plan); st.failed()) return st;
    if (!plan.ModInfo.empty()) {
        if (auto st = writeModInfo(dataRoot, plan.ModInfo); st.failed()) return st;
    }
    run.phase(kPhaseVerify);
    if (auto st = VerifyPlan(dataRoot, plan); st.failed()) return st;
    if (!plan.ModInfo.empty()) {
        if (auto st = verifyModInfo(dataRoot, plan.ModInfo); st.failed()) return st;
    }
    run.phase(kPhaseSave);
    if (auto st = SaveState(in.installerDir, plan.NewState); st.failed()) return st;
    p.notices = plan.Notices;
    // After the state. A record that cannot be saved is left as none (the
    // save takes the old one away): no folder is then known to be ours and
    // every one stays on a removal, the safe side, so the install stands.
    if (auto st = saveCreatedFolders(in.installerDir, dataRoot, made); st.failed()) p.notices.push_back(folderRecordNotice(st));
    // The game this install was made for, so that status can tell a game
    // updated since. Installed all the same when it cannot be kept.
    if (in.mode == Action::Install) {
        p.check = checkGameLoad(dataRoot);
        if (auto st = saveGameVersionRecord(in.installerDir, dataRoot, p.check->gameVersion); st.failed())
            p.notices.push_back("게임 버전을 기록하지 못했습니다: " + st.text());
    }
    // Installed and verified; an old copy left beside a file is no reason to
    // roll back, but the player must hear of it.
    if (auto st = clearOldFiles(dataRoot, changedPaths(plan)); st.failed()) p.notices.push_back(st.text());
    // Out with the files go the folders they leave empty, so that a first
    // install removed leaves its parent as it found it.
    if (in.mode == Action::Uninstall) {
        // Only a folder above a file this mod wrote: a record naming any
        // other folder takes nothing.
        const std::vector<std::string> ours = foldersAboveOwnedFiles(made, ownedFiles(state, plan));
        std::string kept;
        if (auto st = removeEmptyModFolders(dataRoot, &kept, &ours); st.failed()) p.notices.push_back(st.text());
        if (!kept.empty()) p.notices.push_back(kept);
        // The folders taken leave the record, so that one the player makes
        // there later is never taken for ours.
        if (auto st = saveCreatedFolders(in.installerDir, dataRoot, foldersMadeBy(dataRoot, Plan{}, made)); st.failed())
            p.notices.push_back(folderRecordNotice(st));
    }
    return Status();
}

}  // namespace

std::string installConfirmationText(const std::string& dataRoot, const Options& opts) {
    return "다음 대상에 설치합니다.\n\n" + dataRoot + "\n\nESC 즉시 리방: " + onoff(opts.EscInstant) +
           "\n인게임 종료버튼: " + onoff(opts.ExitButton) + "\n인게임 재시작버튼: " + onoff(opts.RestartButtons) +
           "\n배열: " + restartOrderLabel(opts.RestartOrder) + "\n\n계속하시겠습니까?";
}

namespace {

// The transaction's result record after runInstall came through; backupFolder
// is the backup it made, as the failure log records it.
workResult installResult(const InstallInput& in, const InstallProgress& p, const std::string& dataRoot,
                         const std::string& backupFolder) {
    workResult res;
    if (in.mode == Action::DryRun) {
        res.msg = p.previewText;
        return res;
    }
    if (p.recordCleared) {
        res.msg = "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 대상의 파일은 바꾸지 않았고, 대상에 더 이상 "
                  "남아 있지 않은 것의 설치 기록만 이 설치기 폴더에서 지웠습니다.\r\n대상: " +
                  dataRoot;
        for (const auto& notice : p.notices) res.msg += "\r\n주의: " + notice;
        return res;
    }
    if (p.nothingToInstall) {
        res.msg = std::string(kNothingToInstall) + "\r\n대상: " + dataRoot;
        if (p.check) {
            res.msg += gameCheckNotice(*p.check) + gameCheckText(*p.check);
            res.modName = p.check->modName;
            res.gameDir = p.check->gameDir;
        }
        return res;
    }
    if (p.nothingToRemove) {
        res.msg = "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 아무것도 바꾸지 않았습니다.\r\n대상: " + dataRoot;
        return res;
    }
    res.msg = std::string(in.mode == Action::Uninstall ? "제거가 완료되었습니다." : "설치가 완료되었습니다.") +
              "\r\n백업: " + backupFolder;
    for (const auto& notice : p.notices) res.msg += "\r\n주의: " + notice;
    // An installed mod the player must still start the game with, and
    // whether the game will find it where it lies: what needs the player
    // first, where the box shows it without scrolling.
    if (p.check) {
        const GameCheck& check = *p.check;
        res.msg += gameCheckNotice(check) + gameCheckText(check);
        res.modName = check.modName;
        res.gameDir = check.gameDir;
    }
    return res;
}

// The one road of an install, a dry run and a removal; the options as the
// caller chose them take their effective form in the plan.
// mode: Install, DryRun or Uninstall.
workResult transaction(Action mode, const std::string& installerDir, const std::string& fingerprint,
                       const SourceContext& src, const Options& chosen, TargetSession& target,
                       const ConfirmFn& confirm, const PreviewFn& preview, const DescribeFn& describe = {}) {
    const InstallInput in{installerDir, fingerprint, src, chosen, confirm, preview, mode, describe};
    return runAction(mode, installerDir, &target, [&](ActionRun& run) {
        run.record().firstInstall = target.target().FirstInstall;
        InstallProgress p;
        if (auto st = runInstall(in, run, p); st.failed()) return failedResult(mode, st.error());
        return installResult(in, p, target.dataRoot(), run.record().backupFolder);
    });
}

}  // namespace

workResult performInstall(InstallRequest request) {
    return transaction(Action::Install, request.installerDir, request.inspectedFingerprint, request.source,
                       request.options, request.target, request.confirm, request.preview, request.describe);
}

workResult performDryRun(InstallRequest request) {
    // Nothing is asked and nothing is shown on the way: the list is the result.
    return transaction(Action::DryRun, request.installerDir, request.inspectedFingerprint, request.source,
                       request.options, request.target, {}, {});
}

workResult performUninstall(UninstallRequest request) {
    // Every feature off: the plan takes out what is this mod's and keeps the rest.
    return transaction(Action::Uninstall, request.installerDir, request.inspectedFingerprint, request.source, Options{},
                       request.target, request.confirm, request.preview, request.describe);
}

std::string uninstallConfirmationText(const std::string& dataRoot, size_t changingFiles, const std::string& modInfo) {
    std::string text = std::string("다음 대상에서 ") + kModName + " 모드를 제거합니다.\n\n" + dataRoot +
                       "\n\n이 모드의 HUD 항목과 전용 파일을 제거하고 ESC 즉시 리방 변경을 되돌립니다. 다른 모드의 "
                       "내용은 그대로 둡니다.\n이 모드의 파일이 빠져 비게 되는 폴더는 지웁니다 (다른 파일이 남은 "
                       "폴더는 그대로 둡니다).";
    if (!modInfo.empty())
        text += "\ndata 폴더가 비면 처음 설치 때 만든 modinfo.json도 지웁니다: " + modInfo;
    return text + "\n바뀌는 파일: " + std::to_string(changingFiles) + "개\n\n계속하시겠습니까?";
}

}  // namespace d2r
