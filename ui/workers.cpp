// The background operations: each action and each backup list refresh runs
// on a worker of its own, hands back one result through a slot under uiLock
// and a bare posted message, and never touches a control.
#include "ui/workers.h"

#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "installer/backup.h"
#include "installer/backup_validate.h"
#include "installer/import.h"
#include "installer/install.h"
#include "installer/preflight.h"
#include "installer/report.h"
#include "installer/restore.h"
#include "installer/status.h"
#include "installer/target.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/wide.h"
#include "ui/app.h"
#include "ui/clipboard.h"
#include "ui/command_line.h"
#include "ui/elevation.h"
#include "ui/folder_picker.h"
#include "ui/launch_buttons.h"

namespace d2r::ui {

namespace {

// A target refused for a link on the way: the folder to name instead, when
// the link leads elsewhere.
std::optional<std::string> realPathOfLinkedTarget(const workResult& r) {
    const bool onTarget = r.kind == kKindInstall || r.kind == kKindUninstall || r.kind == kKindRestore ||
                          r.kind == kKindStatus;
    if (!onTarget || !r.err.error().reparsePoint()) return std::nullopt;
    return realTargetPath(getText(win.targetEdit), r.dataRoot);
}

// The refusal, and the offer to put the real path into 대상 폴더.
void offerRealTarget(const std::string& shown, const std::string& real) {
    const std::string question = shown + "\n\n대상 폴더에 실제 경로를 넣을까요?\n" + real;
    if (msgbox(win.mainWindow, question, "작업 실패", MB_YESNO | MB_ICONERROR) != IDYES) return;
    setText(win.targetEdit, real);
    setText(win.statusEdit, "오류: " + shown + "\r\n대상 폴더에 실제 경로를 넣었습니다. 다시 실행하세요.");
}

// The target refused an install or restore for lack of permission (the
// game's default place under Program Files): offers to start again as
// administrator, on the same target with the same options. The program-wide
// lock is let go so that the new copy is not refused as a second one, and
// taken back when it does not start.
void offerElevation(const std::string& shown) {
    const std::string question = shown +
                                 "\n\n관리자 권한으로 설치기를 다시 시작할까요?\n대상 폴더와 선택한 옵션은 새 창에 그대로 "
                                 "채워집니다.";
    if (msgbox(win.mainWindow, question, "작업 실패", MB_YESNO | MB_ICONERROR) != IDYES) return;
    std::string target(trimPathText(getText(win.targetEdit)));
    // The new copy may start in another folder: a relative text would move.
    if (auto full = fs::fullPath(target); full.isOk()) target = full.value();
    auto args = cli::windowArguments(target, checked(win.noModFolderCheck), currentOptions());

    win.instanceLock.Close();
    RestartResult restart = restartElevated(win.mainWindow, args);
    if (restart.outcome == RestartOutcome::Started) {
        DestroyWindow(win.mainWindow);  // the new copy carries on
        return;
    }
    auto again = AcquireNamedMutex(kInstanceLockName);
    if (!again.isOk()) {
        // Another copy started in the moment the lock was free: one copy
        // works at a time, so this one goes, as a second copy would.
        msgbox(nullptr, again.error().text, "중복 실행", MB_OK | MB_ICONERROR);
        DestroyWindow(win.mainWindow);
        return;
    }
    win.instanceLock = std::move(again).value();
    setText(win.statusEdit,
            getText(win.statusEdit) +
                (restart.outcome == RestartOutcome::Cancelled
                     ? std::string("관리자 권한 실행이 취소되었습니다. 아무것도 바뀌지 않았습니다.")
                     : "관리자 권한으로 다시 시작하지 못했습니다: " + restart.error.text + "\r\n아무것도 바뀌지 않았습니다."));
}

// The report: on the clipboard, ready to paste, and where its file is. A
// report that could not be saved is still on the clipboard and in the box.
void finishReport(const workResult& r) {
    auto copied = r.msg.empty() ? Status(makeError("진단 정보가 비어 있습니다")) : copyToClipboard(win.mainWindow, r.msg);
    std::string head;
    if (r.err) {
        head = r.err.text() + "\r\n";
    } else {
        head = "진단 정보를 저장했습니다: " + r.file + "\r\n";
    }
    head += copied ? copied.text() + "\r\n" : std::string("같은 내용을 클립보드에 복사했습니다. 도움을 요청할 때 붙여 넣거나 위 파일을 보내 주세요.\r\n");
    setText(win.statusEdit, head + "\r\n" + r.msg);
}

}  // namespace

void finishInstallConfirmation() {
    std::shared_ptr<confirmRequest> req = win.hub.openQuestion();
    if (!req) return;
    if (!req->preview.empty()) setText(win.statusEdit, req->preview);
    // Left in the slot while the box is up: a session's end, which arrives
    // inside the box's own loop, answers it no instead of waiting on it.
    int answer = msgbox(win.mainWindow, req->text, req->caption, MB_YESNO | MB_ICONQUESTION);
    win.hub.questionAnswered(req);
    req->response.tryPut(answer == IDYES);  // refused when already answered no
}

void startInspect() {
    setBusy(true);
    win.sourceReady = false;
    setText(win.statusEdit, "설치 원본을 검사하고 있습니다...");
    std::string dir = win.installerDir;
    win.hub.startAction(kKindInspect, [dir] { return performInspect(dir); });
}

Options currentOptions() {
    Options o;
    LRESULT sel = send(win.restartOrderCombo, CB_GETCURSEL, 0, 0);
    o.RestartOrder = sel == 1 ? kOrderHellToNormal : kOrderNormalToHell;
    o.EscInstant = checked(win.escCheck);
    o.ExitButton = checked(win.exitButtonCheck);
    o.RestartButtons = checked(win.restartButtonsCheck);
    return o.Effective();
}

void startInstall() {
    if (!win.sourceReady) return;
    std::string target = getText(win.targetEdit);
    bool firstInstall = checked(win.noModFolderCheck);
    Options opts = currentOptions();
    setBusy(true);
    setText(win.statusEdit, "대상을 검사하고 설치 계획을 생성하고 있습니다...");
    std::string dir = win.installerDir;
    // Copies: the worker owns what it works with.
    std::string fingerprint = win.inspectedFingerprint;
    SourceContext src = win.inspectedSource;
    win.hub.startAction(kKindInstall, [=, &hub = win.hub] {
        std::string preview;
        return performInstall(
            dir, fingerprint, target, firstInstall, src, opts,
            [&](const std::string& question) { return hub.requestConfirmation(question, "설치 확인", preview); },
            [&](const std::string& list) { preview = list; });
    });
}

void startInstallStatus() {
    std::string target = getText(win.targetEdit);
    setBusy(true);
    setText(win.statusEdit, "설치 상태를 확인하고 있습니다...");
    std::string dir = win.installerDir;
    win.hub.startAction(kKindStatus, [dir, target] { return performStatus(dir, target).result; });
}

void startUninstall() {
    std::string target = getText(win.targetEdit);
    setBusy(true);
    setText(win.statusEdit, "대상을 검사하고 제거 계획을 생성하고 있습니다...");
    std::string dir = win.installerDir;
    win.hub.startAction(kKindUninstall, [dir, target, &hub = win.hub] {
        // A removal needs no earlier 검사: it inspects the source itself,
        // which it only reads to recognise the mod's own files.
        workResult inspected = performInspect(dir);
        if (inspected.err) {
            inspected.kind = kKindUninstall;
            return inspected;
        }
        const SourceContext src = *inspected.source;
        std::string preview;
        return performUninstall(
            dir, src.Fingerprint, target, src,
            [&](const std::string& question) { return hub.requestConfirmation(question, "제거 확인", preview); },
            [&](const std::string& list) { preview = list; });
    });
}

void startReport() {
    std::string target = getText(win.targetEdit);
    setBusy(true);
    setText(win.statusEdit, "진단 정보를 모으고 있습니다...");
    std::string dir = win.installerDir;
    win.hub.startAction(kKindReport, [dir, target] { return performReport(dir, target); });
}

void startRefreshBackups() {
    if (!win.hub.beginRefresh()) return;
    for (HWND h : {win.backupCombo, win.refreshBackupsButton, win.restoreButton}) enable(h, false);
    std::string dir = win.installerDir;
    win.hub.startRefresh([dir, stop = win.hub.refreshStopFlag()] { return performListBackups(dir, stop); });
}

void startRestore() {
    LRESULT sel = send(win.backupCombo, CB_GETCURSEL, 0, 0);
    if (sel < 0 || static_cast<size_t>(sel) >= win.backupPaths.size()) {
        msgbox(win.mainWindow, "복구할 검증된 백업을 선택하세요.", "백업 복구", MB_OK | MB_ICONERROR);
        return;
    }
    std::string targetText = getText(win.targetEdit);
    auto target = ResolveTarget(targetText, false);
    if (!target.isOk()) {
        msgbox(win.mainWindow, target.error().text, "백업 복구", MB_OK | MB_ICONERROR);
        return;
    }
    std::string backup = win.backupPaths[static_cast<size_t>(sel)];
    if (msgbox(win.mainWindow, restoreConfirmationText(), "백업 복구", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    setBusy(true);
    setText(win.statusEdit, "백업을 검증하고 복구하고 있습니다...");
    std::string dir = win.installerDir;
    win.hub.startAction(kKindRestore, [dir, backup, targetText] { return performRestore(dir, backup, targetText); });
}

void startImport() {
    // An older release usually stands beside this one.
    const std::string parent = paths::dirName(win.installerDir);
    auto picked = PickFolder(win.mainWindow, "가져올 이전 설치기 폴더 선택", parent);
    if (!picked.isOk()) {
        msgbox(win.mainWindow, picked.error().text, "폴더 선택 오류", MB_OK | MB_ICONERROR);
        return;
    }
    if (picked.value().empty()) return;
    setBusy(true);
    setText(win.statusEdit, "이전 설치기의 기록을 가져오고 있습니다...");
    std::string dir = win.installerDir;
    std::string older = picked.value();
    win.hub.startAction(kKindImport, [dir, older] { return performImport(dir, older); });
}

void finishWork() {
    workResult r = win.hub.takeResult();
    if (r.kind == kKindSourceChanged) win.sourceReady = false;
    setBusy(false);
    if (r.kind == kKindReport) {
        finishReport(r);
        return;
    }
    // Part of an import may have arrived even when some of it failed.
    if (r.kind == kKindImport) startRefreshBackups();
    if (r.err) {
        setText(win.statusEdit, "오류: " + r.err.text() + "\r\n" + r.msg);
        const bool mendable = (r.kind == kKindInstall || r.kind == kKindRestore) &&
                              isNoWritePermission(r.err.error()) && !runningElevated();
        if (mendable) {
            offerElevation(r.err.text());
        } else if (auto real = realPathOfLinkedTarget(r)) {
            offerRealTarget(r.err.text(), *real);
        } else {
            msgbox(win.mainWindow, r.err.text(), "작업 실패", MB_OK | MB_ICONERROR);
        }
        return;
    }
    setText(win.statusEdit, r.msg);
    if (r.kind == kKindInstall || r.kind == kKindRestore || r.kind == kKindStatus) showLaunch(r);
    if (r.kind == kKindUninstall) forgetLaunch();
    if (r.kind == kKindInspect && r.source) {
        win.sourceReady = true;
        win.inspectedSource = *r.source;
        win.inspectedFingerprint = r.source->Fingerprint;
        enable(win.installButton, true);
    }
    if (r.kind == kKindInstall || r.kind == kKindRestore || r.kind == kKindUninstall) {
        msgbox(win.mainWindow, r.msg, "완료", MB_OK | MB_ICONINFORMATION);
        startRefreshBackups();
    }
    if (r.kind == kKindImport) msgbox(win.mainWindow, r.msg, "완료", MB_OK | MB_ICONINFORMATION);
}

void finishBackupRefresh() {
    auto [r, again] = win.hub.endRefresh();
    // The list just made may lack a backup completed while it ran (an
    // action that ended meanwhile asked for this): shown now, made again.
    if (again) {
        if (!r.err) applyBackupList(r.backups);
        startRefreshBackups();
        return;
    }
    if (!win.busy) {
        for (HWND h : {win.backupCombo, win.refreshBackupsButton, win.restoreButton}) enable(h, true);
    }
    if (r.err) {
        setText(win.statusEdit, "백업 목록 검사 오류: " + r.err.text());
        return;
    }
    applyBackupList(r.backups);
}

void applyBackupList(const std::vector<std::string>& list) {
    send(win.backupCombo, CB_RESETCONTENT, 0, 0);
    win.backupPaths = list;
    for (const auto& p : list) {
        auto name = wide(paths::baseName(p));
        send(win.backupCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(name)));
    }
    if (!list.empty()) send(win.backupCombo, CB_SETCURSEL, 0, 0);
}

}  // namespace d2r::ui
