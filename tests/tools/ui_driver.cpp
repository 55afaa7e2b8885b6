// Drives a running installer window for the screenshot script:
//   ui_driver inspect [target]   wait for the window, optionally type the
//                                target, press 검사 and wait for the result
//   ui_driver install            press 설치, answer yes and the "완료" box
//   ui_driver status             press 설치 상태 and wait for the report
//   ui_driver uninstall          press 제거, answer yes and the "완료" box
//   ui_driver resize W H         resize the window to W x H (its outer size at
//                                96 DPI, scaled to the window's DPI)
//   ui_driver close              close the window and wait until it is gone
//   ui_driver wait               wait for the window and its inspection at start
//   ui_driver question           press 설치 and open the question's change list
//   ui_driver answer             answer the open question yes and the "완료" box
//   ui_driver backups            open the backup list
// Exit code 0 on success.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/wide.h"
#include "tests/ui_automation.h"
#include "ui/control_ids.h"

using namespace uiauto;

namespace {

using namespace d2r::ui;

bool idle(HWND main) { return isEnabled(main, idInspect) && isEnabled(main, idTargetEdit); }

// Presses a button whose action asks a question: yes, then OK on the result.
int confirmed(int button) {
    HWND main = findMainWindow(0);
    if (!main || !pressButton(main, button)) return 2;
    MessageBoxInfo question = waitBox(main);
    if (!question.hwnd || !answerBox(question, IDYES)) return 1;
    MessageBoxInfo done = waitBox(main);
    if (!done.hwnd) return 1;
    std::fprintf(stdout, "%s\n", done.text.c_str());
    const bool ok = done.caption == "완료";
    if (!answerBox(done, IDOK)) return 1;
    return ok && waitFor([&] { return idle(main) && isEnabled(main, 111); }) ? 0 : 1;
}

int installStatus() {
    HWND main = findMainWindow(0);
    if (!main || !pressButton(main, idInstallStatus)) return 2;
    HWND status = GetDlgItem(main, idStatus);
    bool done = waitFor([&] { return idle(main) && textOf(status) != "설치 상태를 확인하고 있습니다..."; });
    std::fprintf(stdout, "%s\n", textOf(status).c_str());
    return done ? 0 : 1;
}

int inspect(const std::string& target) {
    HWND main = waitMainWindow(0);
    if (!main) {
        std::fprintf(stderr, "ui_driver: no installer window\n");
        return 2;
    }
    // The first backup list refresh at start-up ends before anything is pressed.
    waitFor([&] { return isEnabled(main, 111); });
    if (!target.empty()) typeText(GetDlgItem(main, idTargetEdit), target);
    if (!pressButton(main, idInspect)) return 2;
    HWND status = GetDlgItem(main, idStatus);
    bool done = waitFor([&] {
        return isEnabled(main, idInspect) && textOf(status) != "설치 원본을 검사하고 있습니다...";
    });
    std::string text = textOf(status);
    std::fprintf(stdout, "%s\n", text.c_str());
    return done && text.rfind("검사 성공", 0) == 0 ? 0 : 1;
}

int resize(int width96, int height96) {
    HWND main = findMainWindow(0);
    if (!main) return 2;
    // Pixels as the installer lays them out, at any scaling.
    if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const int dpi = static_cast<int>(GetDpiForWindow(main));
    const int w = MulDiv(width96, dpi, 96), h = MulDiv(height96, dpi, 96);
    SetWindowPos(main, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Once the window's thread answers, it has laid out and drawn the new size.
    sendTo(main, WM_NULL, 0, 0);
    RECT r{};
    GetWindowRect(main, &r);
    std::fprintf(stdout, "%ldx%ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
}

int waitStart() {
    HWND main = waitMainWindow(0);
    if (!main) return 2;
    HWND status = GetDlgItem(main, idStatus);
    const bool done = waitFor([&] {
        return idle(main) && isEnabled(main, 111) && textOf(status).rfind("검사 성공", 0) == 0;
    });
    // Once the window's thread answers, the result is shown and drawn whole.
    sendTo(main, WM_NULL, 0, 0);
    return done ? 0 : 1;
}

// The question's expander: the task dialog's one button that is neither answer.
int question() {
    HWND main = findMainWindow(0);
    if (!main || !pressButton(main, idInstall)) return 2;
    MessageBoxInfo q = waitBox(main);
    if (!q.hwnd) return 1;
    for (HWND c = GetWindow(q.hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(c);
        if (classOf(c) == "Button" && id != IDYES && id != IDNO) sendTo(c, BM_CLICK, 0, 0);
    }
    sendTo(q.hwnd, WM_NULL, 0, 0);
    std::fprintf(stdout, "%s\n", q.text.c_str());
    return 0;
}

int answer() {
    HWND main = findMainWindow(0);
    MessageBoxInfo q = findBox(main);
    if (!q.hwnd || !answerBox(q, IDYES)) return 1;
    MessageBoxInfo done = waitBox(main);
    if (!done.hwnd || !answerBox(done, IDOK)) return 1;
    return waitFor([&] { return idle(main) && isEnabled(main, 111); }) ? 0 : 1;
}

int openBackups() {
    HWND main = findMainWindow(0);
    if (!main) return 2;
    sendTo(GetDlgItem(main, idBackupCombo), CB_SHOWDROPDOWN, TRUE, 0);
    sendTo(main, WM_NULL, 0, 0);
    return 0;
}

int close() {
    HWND main = findMainWindow(0);
    if (!main) return 0;
    PostMessageW(main, WM_CLOSE, 0, 0);
    return waitFor([&] { return !IsWindow(main); }) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string cmd = argc > 1 ? d2r::narrow(argv[1]) : "";
    if (cmd == "inspect") return inspect(argc > 2 ? d2r::narrow(argv[2]) : "");
    if (cmd == "install") return confirmed(idInstall);
    if (cmd == "status") return installStatus();
    if (cmd == "uninstall") return confirmed(idUninstall);
    if (cmd == "resize" && argc > 3) return resize(_wtoi(argv[2]), _wtoi(argv[3]));
    if (cmd == "close") return close();
    if (cmd == "wait") return waitStart();
    if (cmd == "question") return question();
    if (cmd == "answer") return answer();
    if (cmd == "backups") return openBackups();
    std::fprintf(stderr, "usage: ui_driver inspect [target] | install | status | uninstall | resize W H | close\n");
    return 2;
}
