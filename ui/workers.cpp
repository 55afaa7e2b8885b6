// The window's background operations: each action and each backup list
// refresh runs on a worker of its own, hands back one result through the
// hub's slot under uiLock and a bare posted message, and never touches a
// control. The worker lambdas capture copies and, at most, the hub.

#include <optional>
#include <string>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions/clean_backups.h"
#include "installer/actions/import.h"
#include "installer/actions/inspect.h"
#include "installer/actions/install.h"
#include "installer/actions/list_backups.h"
#include "installer/actions/report.h"
#include "installer/actions/restore.h"
#include "installer/actions/run_action.h"
#include "installer/actions/status.h"
#include "installer/places/target.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/wide.h"
#include "ui/app.h"
#include "ui/clipboard.h"
#include "ui/command_line.h"
#include "ui/controls.h"
#include "ui/elevation.h"
#include "ui/folder_picker.h"
#include "ui/main_window.h"
#include "ui/backup_labels.h"
#include "ui/next_step.h"
#include "ui/target_choices.h"

namespace d2r::ui {

// A target refused for a link on the way: the folder to name instead, when
// the link leads elsewhere.
std::optional<std::string> MainWindow::realPathOfLinkedTarget(const workResult& r) {
    const bool onTarget = r.kind == Action::Install || r.kind == Action::Uninstall || r.kind == Action::Restore ||
                          r.kind == Action::Status;
    if (!onTarget || !r.err.error().reparsePoint()) return std::nullopt;
    return realTargetPath(getText(targetEdit), r.dataRoot);
}

// The refusal, and the offer to put the real path into 대상 폴더.
void MainWindow::offerRealTarget(const std::string& shown, const std::string& real) {
    const std::string question = shown + "\n\n대상 폴더에 실제 경로를 넣을까요?\n" + real;
    if (msgbox(mainWindow, question, "작업 실패", MB_YESNO | MB_ICONERROR) != IDYES) return;
    setTarget(real);
    setText(statusEdit, "오류: " + shown + "\r\n대상 폴더에 실제 경로를 넣었습니다. 다시 실행하세요.");
}

// The target refused an install or restore for lack of permission (the
// game's default place under Program Files): offers to start again as
// administrator, on the same target with the same options. The program-wide
// lock is let go so that the new copy is not refused as a second one, and
// taken back when it does not start.
void MainWindow::offerElevation(const std::string& shown) {
    const std::string question = shown +
                                 "\n\n관리자 권한으로 설치기를 다시 시작할까요?\n대상 폴더와 선택한 옵션은 새 창에 그대로 "
                                 "채워집니다.";
    if (msgbox(mainWindow, question, "작업 실패", MB_YESNO | MB_ICONERROR) != IDYES) return;
    std::string target(trimPathText(getText(targetEdit)));
    // The new copy may start in another folder: a relative text would move.
    if (auto full = fs::fullPath(target); full.isOk()) target = full.value();
    auto args = cli::windowArguments(target, checked(noModFolderCheck), currentOptions());

    instanceLock.Close();
    RestartResult restart = restartElevated(mainWindow, args);
    if (restart.outcome == RestartOutcome::Started) {
        DestroyWindow(mainWindow);  // the new copy carries on
        return;
    }
    auto again = AcquireNamedMutex(kInstanceLockName);
    if (!again.isOk()) {
        // Another copy started in the moment the lock was free: one copy
        // works at a time, so this one goes, as a second copy would.
        msgbox(nullptr, again.error().text, "중복 실행", MB_OK | MB_ICONERROR);
        DestroyWindow(mainWindow);
        return;
    }
    instanceLock = std::move(again).value();
    setText(statusEdit,
            getText(statusEdit) +
                (restart.outcome == RestartOutcome::Cancelled
                     ? std::string("관리자 권한 실행이 취소되었습니다. 아무것도 바뀌지 않았습니다.")
                     : "관리자 권한으로 다시 시작하지 못했습니다: " + restart.error.text + "\r\n아무것도 바뀌지 않았습니다."));
}

// The report: on the clipboard, ready to paste, and where its file is. A
// report that could not be saved is still on the clipboard and in the box.
void MainWindow::finishReport(const workResult& r) {
    auto copied = r.msg.empty() ? Status(makeError("진단 정보가 비어 있습니다")) : copyToClipboard(mainWindow, r.msg);
    std::string head;
    if (r.err.failed()) {
        head = r.err.text() + "\r\n";
    } else {
        head = "진단 정보를 저장했습니다: " + r.file + "\r\n";
    }
    head += copied.failed() ? copied.text() + "\r\n" : std::string("같은 내용을 클립보드에 복사했습니다. 도움을 요청할 때 붙여 넣거나 위 파일을 보내 주세요.\r\n");
    showInStatus(head + "\r\n" + r.msg);
}

void MainWindow::finishInstallConfirmation() {
    std::shared_ptr<confirmRequest> req = hub.openQuestion();
    if (!req) return;
    if (!req->preview.empty()) showInStatus(req->preview);
    // Left in the slot while the box is up: a session's end, which arrives
    // inside the box's own loop, answers it no instead of waiting on it.
    const bool yes = !req->parts.yesVerb.empty()
                         ? askQuestion(mainWindow, req->parts)
                         : msgbox(mainWindow, req->text, req->caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    hub.questionAnswered(req);
    req->response.tryPut(yes);  // refused when already answered no
}

void MainWindow::startInspect() {
    setBusy(true);
    sourceReady = false;
    setText(statusEdit, "설치 원본을 검사하고 있습니다...");
    std::string dir = installerDir;
    hub.startAction(Action::Inspect, [dir] { return performInspect(dir); });
}

Options MainWindow::currentOptions() {
    Options o;
    LRESULT sel = send(restartOrderCombo, CB_GETCURSEL, 0, 0);
    o.RestartOrder = sel == 1 ? RestartOrderKind::HellToNormal : RestartOrderKind::NormalToHell;
    o.EscInstant = checked(escCheck);
    o.ExitButton = checked(exitButtonCheck);
    o.RestartButtons = checked(restartButtonsCheck);
    return o;
}

void MainWindow::startInstall() {
    if (!sourceReady) return;
    std::string target = getText(targetEdit);
    bool firstInstall = checked(noModFolderCheck);
    Options opts = currentOptions();
    installingFirst = firstInstall;
    setBusy(true);
    setText(statusEdit, "대상을 검사하고 설치 계획을 생성하고 있습니다...");
    std::string dir = installerDir;
    // Copies: the worker owns what it works with.
    std::string fingerprint = inspectedFingerprint;
    SourceContext src = inspectedSource;
    hub.startAction(Action::Install, [=, &hub = hub] {
        // Resolved here, once, off the window's thread: the install's
        // question and its writes see this one target.
        auto resolved = resolveActionTarget(Action::Install, dir, target, firstInstall);
        if (!resolved.session) return resolved.failure;
        std::string preview;
        std::vector<PlannedFile> files;
        return performInstall({dir, fingerprint, src, opts, std::move(*resolved.session),
                               [&](const std::string& question) {
                                   return hub.requestQuestion(
                                       {"설치 확인", question, changeSummary(files), changeList(files), "설치"}, preview);
                               },
                               [&](const std::string& list) { preview = list; },
                               [&](const std::vector<PlannedFile>& described) { files = described; }});
    });
}

void MainWindow::startInstallStatus() {
    std::string target = getText(targetEdit);
    setBusy(true);
    setText(statusEdit, "설치 상태를 확인하고 있습니다...");
    std::string dir = installerDir;
    hub.startAction(Action::Status, [dir, target] {
        auto resolved = resolveActionTarget(Action::Status, dir, target, false);
        if (!resolved.session) return resolved.failure;
        return performStatus({dir, std::move(*resolved.session)}).result;
    });
}

void MainWindow::startUninstall() {
    std::string target = getText(targetEdit);
    setBusy(true);
    setText(statusEdit, "대상을 검사하고 제거 계획을 생성하고 있습니다...");
    std::string dir = installerDir;
    hub.startAction(Action::Uninstall, [dir, target, &hub = hub] {
        // A removal needs no earlier 검사: it inspects the source itself,
        // which it only reads to recognise the mod's own files.
        workResult inspected = performInspect(dir);
        if (inspected.err.failed()) {
            inspected.kind = Action::Uninstall;
            return inspected;
        }
        auto resolved = resolveActionTarget(Action::Uninstall, dir, target, false);
        if (!resolved.session) return resolved.failure;
        const SourceContext src = *inspected.source;
        std::string preview;
        std::vector<PlannedFile> files;
        return performUninstall({dir, src.Fingerprint, src, std::move(*resolved.session),
                                 [&](const std::string& question) {
                                     return hub.requestQuestion(
                                         {"제거 확인", question, changeSummary(files), changeList(files), "제거"}, preview);
                                 },
                                 [&](const std::string& list) { preview = list; },
                                 [&](const std::vector<PlannedFile>& described) { files = described; }});
    });
}

void MainWindow::startReport() {
    std::string target = getText(targetEdit);
    setBusy(true);
    setText(statusEdit, "진단 정보를 모으고 있습니다...");
    std::string dir = installerDir;
    hub.startAction(Action::Report, [dir, target] { return performReport(dir, target); });
}

void MainWindow::startCleanBackups() {
    setBusy(true);
    setText(statusEdit, "검증된 백업을 확인하고 있습니다...");
    std::string dir = installerDir;
    hub.startAction(Action::CleanBackups, [dir, &hub = hub] {
        std::string list;
        return performCleanBackups({dir, kBackupsKeptByDefault, false,
                                    [&](const std::string& question) {
                                        return hub.requestConfirmation(question, "오래된 백업 정리", list);
                                    },
                                    [&](const std::string& shown) { list = shown; }});
    });
}

void MainWindow::startRefreshBackups() {
    if (!hub.beginRefresh()) return;
    enableBackupControls(false);
    std::string dir = installerDir;
    hub.startRefresh([dir, stop = hub.refreshStopFlag()] { return performListBackups(dir, stop); });
}

void MainWindow::startRestore() {
    LRESULT sel = send(backupCombo, CB_GETCURSEL, 0, 0);
    if (sel < 0 || static_cast<size_t>(sel) >= backupPaths.size()) {
        msgbox(mainWindow, "복구할 검증된 백업을 선택하세요.", "백업 복구", MB_OK | MB_ICONERROR);
        return;
    }
    const size_t index = static_cast<size_t>(sel);
    // Copies: a refresh may replace the list while the target resolves.
    auto pending = std::make_shared<RestorePending>();
    pending->typed = getText(targetEdit);
    pending->backup = backupPaths[index];
    if (index < backupSummaries.size()) pending->summary = backupSummaries[index];
    restorePending = pending;
    setBusy(true);
    // Resolved on a worker, once: the question and the restore that follows
    // see this one target.
    hub.startAction(Action::Restore, [dir = installerDir, pending]() -> workResult {
        auto target = resolveActionTarget(Action::Restore, dir, pending->typed, false);
        if (!target.session) return target.failure;
        pending->session = std::move(target.session);
        workResult resolved;
        resolved.kind = Action::Restore;
        return resolved;
    });
}

// The restore's target resolved (or refused): the refusal, a backup of
// another mod folder, or the question and, on yes, the restore itself.
void MainWindow::continueRestore(const workResult& r, RestorePending& pending) {
    if (!pending.session) {
        std::string shown = r.err.text();
        if (std::string fix = targetFix(pending.typed, false); !fix.empty()) shown += "\n" + fix;
        msgbox(mainWindow, shown, "백업 복구", MB_OK | MB_ICONERROR);
        return;
    }
    const std::string dataRoot = pending.session->dataRoot();
    if (pending.summary && refuseOtherFolderBackup(pending.summary->dataRoot, dataRoot)) return;
    // The question, with the backup and both folders named after its first line.
    std::string question = restoreConfirmationText();
    std::string named = "\n\n복구할 백업: " + pending.backup;
    if (pending.summary) {
        named += "\n(" + backupLabel(pending.backup, *pending.summary) + ")\n백업의 모드 폴더: " +
                 modFolderOf(pending.summary->dataRoot);
    }
    named += "\n복구할 대상: " + dataRoot;
    const size_t firstBreak = question.find("\n\n");
    question.insert(firstBreak == std::string::npos ? question.size() : firstBreak, named);
    if (!askQuestion(mainWindow, {"백업 복구", question, "", "", "복구"})) return;
    setBusy(true);
    setText(statusEdit, "백업을 검증하고 복구하고 있습니다...");
    hub.startAction(Action::Restore,
                    [request = RestoreRequest{installerDir, pending.backup, std::move(*pending.session)}]() mutable {
                        return performRestore(std::move(request));
                    });
}

bool MainWindow::refuseOtherFolderBackup(const std::string& own, const std::string& dataRoot) {
    if (own.empty() || sameDataRoot(own, dataRoot)) return false;
    const std::string theirs = modFolderOf(own), here = modFolderOf(dataRoot);
    const std::string refusal = "backup dataRoot가 현재 대상과 다릅니다\n이 백업은 " + theirs +
                                "의 백업이고 대상 폴더는 " + here +
                                "입니다. 대상 폴더에 그 모드 폴더를 고르거나, 이 모드 폴더의 백업을 고르세요.";
    if (msgbox(mainWindow, refusal + "\n\n대상 폴더를 " + theirs + "(으)로 바꿀까요?", "백업 복구",
               MB_YESNO | MB_ICONERROR) == IDYES) {
        setTarget(theirs);
        showInStatus("대상 폴더를 이 백업의 모드 폴더로 바꿨습니다: " + theirs + "\r\n다시 [선택 백업 복구]를 누르세요.");
    }
    return true;
}

void MainWindow::startImport() {
    // An older release usually stands beside this one.
    const std::string parent = paths::dirName(installerDir);
    auto picked = PickFolder(mainWindow, "가져올 이전 설치기 폴더 선택", parent);
    if (!picked.isOk()) {
        msgbox(mainWindow, picked.error().text, "폴더 선택 오류", MB_OK | MB_ICONERROR);
        return;
    }
    if (picked.value().empty()) return;
    setBusy(true);
    setText(statusEdit, "이전 설치기의 기록을 가져오고 있습니다...");
    std::string dir = installerDir;
    std::string older = picked.value();
    hub.startAction(Action::Import, [dir, older] { return performImport({dir, older}); });
}

void MainWindow::finishWork() {
    workResult r = hub.takeResult();
    // A changed source must be inspected again before the next install.
    if (r.err.failed() && r.err.error().kind == ErrorKind::SourceChanged) sourceReady = false;
    setBusy(false);
    // The first half of a restore: its target resolved on the worker.
    if (r.kind == Action::Restore && restorePending) {
        const auto pending = std::move(restorePending);
        continueRestore(r, *pending);
        return;
    }
    if (r.kind == Action::Inspect && startInspectionPending) {
        startInspectionPending = false;
        if (GetFocus() == statusEdit) SetFocus(targetEdit);
        savedFocus = targetEdit;
    }
    if (r.kind == Action::Report) {
        finishReport(r);
        return;
    }
    // Part of an import may have arrived, or part of a cleanup gone, even
    // when some of it failed.
    if (r.kind == Action::Import || r.kind == Action::CleanBackups) startRefreshBackups();
    if (r.err.failed()) {
        // A target that did not resolve: which folder, and what to do instead.
        std::string fix;
        const bool onTarget = r.kind == Action::Install || r.kind == Action::Uninstall || r.kind == Action::Status ||
                              r.kind == Action::Restore;
        if (onTarget && r.dataRoot.empty() && r.err.error().kind != ErrorKind::Fault &&
            r.err.error().kind != ErrorKind::SourceChanged)
            fix = targetFix(getText(targetEdit), r.kind == Action::Install && installingFirst);
        showInStatus("오류: " + r.err.text() + (fix.empty() ? "" : "\r\n" + fix) + "\r\n" + r.msg);
        if (!fix.empty()) {
            msgbox(mainWindow, r.err.text() + "\n" + fix, "작업 실패", MB_OK | MB_ICONERROR);
            return;
        }
        const bool mendable = (r.kind == Action::Install || r.kind == Action::Restore) &&
                              r.err.error().kind == ErrorKind::NoWritePermission && !runningElevated();
        if (mendable) {
            offerElevation(r.err.text());
        } else if (auto real = realPathOfLinkedTarget(r)) {
            offerRealTarget(r.err.text(), *real);
        } else {
            msgbox(mainWindow, r.err.text(), "작업 실패", MB_OK | MB_ICONERROR);
        }
        return;
    }
    // The folder an action on the target worked in is the one to offer next time.
    if ((r.kind == Action::Install || r.kind == Action::Restore || r.kind == Action::Status) && !r.dataRoot.empty())
        saveLastTarget(installerDir, paths::dirName(paths::dirName(r.dataRoot)));
    // A first install made the mod folder: 대상 폴더 names it now, ready for
    // the next install or a status, and the box goes off.
    if (r.kind == Action::Install && installingFirst && !r.dataRoot.empty()) {
        setChecked(noModFolderCheck, false);
        fillTargetChoices(false);
        setTarget(paths::dirName(paths::dirName(r.dataRoot)));
    }
    // The result, with what comes next right below its own first lines; the
    // "완료" box shows the same.
    std::string shown = r.msg;
    if (r.kind == Action::Inspect) shown += "\r\n" + nextStepAfterInspect();
    if (r.kind == Action::Install || r.kind == Action::Restore) shown = withLineAfter(r.msg, 2, nextStepAfterInstall(r));
    showInStatus(shown);
    switch (r.kind) {
        case Action::Inspect:
            if (!r.source) break;
            sourceReady = true;
            inspectedSource = *r.source;
            inspectedFingerprint = r.source->Fingerprint;
            enable(installButton, true);
            break;
        case Action::Install:
        case Action::Restore:
            showLaunch(r);
            msgbox(mainWindow, shown, "완료", MB_OK | MB_ICONINFORMATION);
            startRefreshBackups();
            break;
        case Action::Uninstall:
            forgetLaunch();
            msgbox(mainWindow, r.msg, "완료", MB_OK | MB_ICONINFORMATION);
            startRefreshBackups();
            break;
        case Action::Status: showLaunch(r); break;
        case Action::Import:
        case Action::CleanBackups: msgbox(mainWindow, r.msg, "완료", MB_OK | MB_ICONINFORMATION); break;
        case Action::DryRun:
        case Action::BackupRefresh:
        case Action::Report: break;  // the report was shown above; the others never come here
    }
}

void MainWindow::finishBackupRefresh() {
    auto [r, again] = hub.endRefresh();
    // The list just made may lack a backup completed while it ran (an
    // action that ended meanwhile asked for this): shown now, made again.
    if (again) {
        if (r.err.ok()) applyBackupList(r.backups, r.backupSummaries);
        startRefreshBackups();
        return;
    }
    if (!busy) enableBackupControls(true);
    if (r.err.failed()) {
        setText(statusEdit, "백업 목록 검사 오류: " + r.err.text());
        return;
    }
    applyBackupList(r.backups, r.backupSummaries);
}

void MainWindow::applyBackupList(const std::vector<std::string>& list, const std::vector<BackupSummary>& summaries) {
    send(backupCombo, CB_RESETCONTENT, 0, 0);
    backupPaths = list;
    backupSummaries = summaries.size() == list.size() ? summaries : std::vector<BackupSummary>{};
    for (size_t i = 0; i < list.size(); ++i) {
        auto label = wide(backupSummaries.empty() ? paths::baseName(list[i]) : backupLabel(list[i], backupSummaries[i]));
        send(backupCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(label)));
    }
    if (!list.empty()) send(backupCombo, CB_SETCURSEL, 0, 0);
}

}  // namespace d2r::ui
