// The window's two ways to start the game with the installed mod: the launch
// arguments on the clipboard, and a desktop shortcut to the game with them.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "base/paths.h"
#include "installer/places/game_check.h"
#include "platform/fs.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "ui/clipboard.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace d2r::ui {

namespace {

constexpr const char* kShortcutCaption = "바로가기 만들기";

// The code is padded to eight hex digits, so E_ACCESSDENIED ends the text with "0x80070005".
// snprintf cuts a text too long for buf instead of writing past it.
std::string hresultText(const char* what, HRESULT hr) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s 실패: 0x%08X", what, static_cast<unsigned>(hr));
    return buf;
}

// The shell is asked for the folder, so a desktop the user has moved elsewhere is still found.
Result<std::string> desktopFolder() {
    TaskText path;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, path.out());
    if (FAILED(hr) || !path.get()) return makeError(hresultText("바탕 화면 폴더 찾기", hr));
    return narrow(path.get());
}

Status saveShortcut(const std::string& lnk, const std::string& target, const std::string& args,
                    const std::string& workDir) {
    // Declared first and so destroyed last, after link and file, whose calls need COM.
    ComInit com;
    ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid());
    if (FAILED(hr) || !link.get()) return makeError(hresultText("IShellLinkW 생성", hr));
    if (FAILED(hr = link->SetPath(wptr(wide(target))))) return makeError(hresultText("바로가기 대상 설정", hr));
    if (FAILED(hr = link->SetArguments(wptr(wide(args))))) return makeError(hresultText("바로가기 인수 설정", hr));
    if (FAILED(hr = link->SetWorkingDirectory(wptr(wide(workDir)))))
        return makeError(hresultText("바로가기 시작 위치 설정", hr));
    // The result is ignored on purpose: the description is only a tooltip, and the shortcut starts
    // the game without it.
    link->SetDescription(wptr(wide("Diablo II Resurrected " + args)));
    ComPtr<IPersistFile> file;
    // A second interface of the same object: what was set through link is what file writes.
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.outVoid())) || !file.get())
        return makeError(hresultText("바로가기 저장 준비", hr));
    // Save replaces an existing file without asking, so the caller has to put that question first.
    if (FAILED(hr = file->Save(wptr(wide(lnk)), TRUE))) return makeError(hresultText("바로가기 저장", hr));
    return Status();
}

}  // namespace

// The line goes at the end of what the box shows, and the box scrolls to it:
// the player pressed a button and looks for its answer.
void MainWindow::tellInStatus(const std::string& line) {
    setText(statusEdit, getText(statusEdit) + "\r\n" + line);
    // The length is read back from the box after the new text is in. Start and end both at that
    // length make an empty selection behind the last character, and EM_SCROLLCARET then brings it
    // into view.
    const LRESULT end = send(statusEdit, WM_GETTEXTLENGTH, 0, 0);
    send(statusEdit, EM_SETSEL, static_cast<WPARAM>(end), end);
    send(statusEdit, EM_SCROLLCARET, 0, 0);
}

// Both fields are set before the buttons are judged by them. During a running action the buttons
// stay off, and setBusy(false) judges them again from the same fields.
void MainWindow::showLaunch(const workResult& r) {
    launchModName = r.modName;
    launchGameDir = r.gameDir;
    enableLaunchButtons(busy);
}

// Reached through setTarget and when the player types in the target box, so the buttons cannot
// serve a mod from the folder named before.
void MainWindow::forgetLaunch() {
    launchModName.clear();
    launchGameDir.clear();
    enableLaunchButtons(busy);
}

// The state comes in as a parameter because setBusy and setupControls pass their own value. With a
// mod name but no game folder, copying is on and the shortcut off.
void MainWindow::enableLaunchButtons(bool whileBusy) {
    enable(copyLaunchButton, !whileBusy && !launchModName.empty());
    enable(shortcutButton, !whileBusy && !launchModName.empty() && !launchGameDir.empty());
}

void MainWindow::copyLaunchArguments() {
    if (launchModName.empty()) return;
    const std::string args = launchArguments(launchModName);
    if (auto st = copyToClipboard(mainWindow, args); st.failed()) {
        msgbox(mainWindow, st.text(), "실행 인수 복사", MB_OK | MB_ICONERROR);
        return;
    }
    tellInStatus("실행 인수를 클립보드에 복사했습니다: " + args);
}

// Runs in the order desktop, name, question, save. Each failure or refusal returns before anything
// is written, and a failed save is reported in a message box instead of the status line.
void MainWindow::makeGameShortcut() {
    if (launchModName.empty() || launchGameDir.empty()) return;
    auto desktop = desktopFolder();
    if (!desktop.isOk()) {
        msgbox(mainWindow, desktop.error().text, kShortcutCaption, MB_OK | MB_ICONERROR);
        return;
    }
    const std::string lnk = paths::join(desktop.value(), "Diablo II Resurrected - " + launchModName + ".lnk");
    if (fs::exists(lnk)) {
        const std::string question =
            "바탕 화면에 같은 이름의 파일이 이미 있습니다.\n\n" + lnk + "\n\n새 바로가기로 바꿀까요?";
        // Any answer but Yes keeps the existing file, and the status box says so.
        if (msgbox(mainWindow, question, kShortcutCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            tellInStatus("바로가기를 만들지 않았습니다. 있던 파일은 그대로입니다: " + lnk);
            return;
        }
    }
    // The one folder serves twice: as the place of D2R.exe and as the shortcut's working
    // directory.
    const std::string game = launchGameDir;
    if (auto st = saveShortcut(lnk, paths::join(game, "D2R.exe"), launchArguments(launchModName), game); st.failed()) {
        msgbox(mainWindow, st.text(), kShortcutCaption, MB_OK | MB_ICONERROR);
        return;
    }
    tellInStatus("바탕 화면에 바로가기를 만들었습니다: " + lnk);
}

}  // namespace d2r::ui
