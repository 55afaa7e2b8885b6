// The main window: start-up with the single-instance lock, the controls, the
// message loop and the window procedure.
#include <windows.h>

#include <optional>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/guards.h"
#include "platform/session_end.h"
#include "platform/wide.h"
#include "ui/app.h"
#include "ui/cli_main.h"
#include "ui/dpi.h"
#include "ui/folder_picker.h"
#include "ui/launch_buttons.h"
#include "ui/resource_ids.h"
#include "ui/window_layout.h"
#include "ui/workers.h"
#include "ui/write_hold_seam.h"

namespace d2r::ui {

WindowState win;

namespace {

// Spelled after the installer family (Tamberlin), not the product: the window is found by this name.
constexpr const wchar_t* kClassName = L"TamberlinInstallerWindow";

constexpr int kWindowX96 = 200;
constexpr int kWindowY96 = 100;

WORD loword(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
WORD hiword(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

HWND create(const ControlSpec& c, HWND parent, UINT dpi) {
    HWND h = CreateWindowExW(0, c.cls, wptr(wide(c.text)), c.style, scaleForDpi(c.x, dpi), scaleForDpi(c.y, dpi),
                             scaleForDpi(c.width, dpi), scaleForDpi(c.height, dpi), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), nullptr, nullptr);
    send(h, WM_SETFONT, reinterpret_cast<WPARAM>(win.font.get()), 1);
    return h;
}

// The system's message font at dpi for every control; the font it replaces
// is deleted only after no control uses it any more.
void applyFont(UINT dpi) {
    LOGFONTW lf = messageFontForDpi(dpi);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return;  // the old font is still better than none
    for (HWND h : win.tableControls) send(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    win.font.reset(font);
}

HICON loadAppIcon(int width, int height, UINT flags) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON,
                                         width, height, flags));
}

// Title bar and taskbar icons drawn for dpi rather than stretched.
void applyIcons(UINT dpi) {
    HICON large = loadAppIcon(systemMetricForDpi(SM_CXICON, dpi), systemMetricForDpi(SM_CYICON, dpi), 0);
    HICON caption = loadAppIcon(systemMetricForDpi(SM_CXSMICON, dpi), systemMetricForDpi(SM_CYSMICON, dpi), 0);
    if (large) {
        send(win.mainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
        win.bigIcon.reset(large);
    }
    if (caption) {
        send(win.mainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(caption));
        win.smallIcon.reset(caption);
    }
}

// Everything that depends on the monitor's DPI, for a window that moved to
// another monitor or had its scaling changed.
void applyDpi(UINT dpi) {
    win.dpi = dpi;
    placeControls(dpi);
    applyFont(dpi);
    applyIcons(dpi);
}

HWND createMainWindow(const wchar_t* title) {
    // Made at the system DPI, then sized again for the DPI of the monitor it
    // landed on.
    UINT dpi = systemDpi();
    SIZE size = windowSizeForDpi(dpi);
    HWND hwnd = CreateWindowExW(0, kClassName, title, kMainWindowStyle, scaleForDpi(kWindowX96, dpi),
                                scaleForDpi(kWindowY96, dpi), size.cx, size.cy, nullptr, nullptr, nullptr, nullptr);
    if (hwnd && windowDpi(hwnd) != dpi) {
        size = windowSizeForDpi(windowDpi(hwnd));
        SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return hwnd;
}

void setupControls(HWND parent) {
    win.mainWindow = parent;
    win.hub.postTo(parent);
    win.dpi = windowDpi(parent);
    applyFont(win.dpi);
    win.tableControls.clear();
    for (const ControlSpec& c : controlTable()) {
        HWND h = create(c, parent, win.dpi);
        win.tableControls.push_back(h);
        if (c.handle) win.*c.handle = h;
    }
    setChecked(win.escCheck, false);
    setChecked(win.exitButtonCheck, true);
    setChecked(win.restartButtonsCheck, true);
    for (const char* item : {"정배열 (일반-악몽-지옥)", "역배열 (지옥-악몽-일반)"}) {
        auto w = wide(item);
        send(win.restartOrderCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(w)));
    }
    send(win.restartOrderCombo, CB_SETCURSEL, 0, 0);
    enable(win.installButton, false);
    enableLaunchButtons(false);  // no mod reported on yet
    applyIcons(win.dpi);
    updateOptionDependencies();
    // Given to the target box when the window is first activated.
    win.savedFocus = win.targetEdit;
}

// A folder given at start (dropped onto the executable, or the restart as
// administrator) with the options that came with it.
void applyWindowStart(const WindowStart& start) {
    setText(win.targetEdit, start.target);
    setChecked(win.noModFolderCheck, start.firstInstall);
    setChecked(win.escCheck, start.options.EscInstant);
    setChecked(win.exitButtonCheck, start.options.ExitButton);
    setChecked(win.restartButtonsCheck, start.options.RestartButtons);
    send(win.restartOrderCombo, CB_SETCURSEL, start.options.RestartOrder == kOrderHellToNormal ? 1 : 0, 0);
    updateOptionDependencies();
}

void browse() {
    // Read as the target is resolved, so a trailing U+3000 that a Korean
    // input method types, or a pasted quoted path, still opens the dialog at
    // the typed folder.
    std::string typed(trimPathText(getText(win.targetEdit)));
    std::string start = fs::isDir(typed) ? typed : detectD2RStartDir();
    auto picked = PickFolder(win.mainWindow, "설치할 D2R 모드 폴더 선택", start);
    if (!picked.isOk()) {
        msgbox(win.mainWindow, picked.error().text, "폴더 선택 오류", MB_OK | MB_ICONERROR);
        return;
    }
    if (!picked.value().empty()) setText(win.targetEdit, picked.value());
}

void handleCommand(int id) {
    if (win.busy) return;
    switch (id) {
        case idBrowse: browse(); break;
        case idInspect: startInspect(); break;
        case idInstall: startInstall(); break;
        case idEsc:
        case idRestartButtons: updateOptionDependencies(); break;
        case idRefreshBackups: startRefreshBackups(); break;
        case idRestore: startRestore(); break;
        case idImport: startImport(); break;
        case idInstallStatus: startInstallStatus(); break;
        case idUninstall: startUninstall(); break;
        case idReport: startReport(); break;
        case idCopyLaunch: copyLaunchArguments(); break;
        case idMakeShortcut: makeGameShortcut(); break;
        default: break;  // the boxes flip themselves; lists are read when an action starts
    }
}

// The keyboard focus goes back to the control that had it, or to the status
// box when that one is now disabled or hidden.
void restoreFocus() {
    HWND f = win.savedFocus;
    if (!f || !IsWindowEnabled(f) || !IsWindowVisible(f)) f = win.statusEdit;
    if (f) SetFocus(f);
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_DESTROY:
            win.hub.answerPendingConfirmNo();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The controls are gone: nothing uses the font and icons any more.
            win.font.reset();
            win.bigIcon.reset();
            win.smallIcon.reset();
            break;
        case WM_ACTIVATE:
            if (loword(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(hwnd, f)) win.savedFocus = f;
            }
            break;  // the default gives the window the focus, and WM_SETFOCUS passes it on
        case WM_SETFOCUS:
            restoreFocus();
            return 0;
        case WM_NEXTDLGCTL: {
            // The multi-line status box asks its parent for the next control
            // on Tab, as it would in a dialog.
            HWND next = lp ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hwnd, GetFocus(), wp != 0);
            if (next) SetFocus(next);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            // Never smaller than at the start, so the fixed layout is never cut off.
            SIZE s = windowSizeForDpi(windowDpi(hwnd));
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{s.cx, s.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            applyDpi(hiword(wp));
            return 0;
        }
        case WM_SETCURSOR:
            // The read-only status box never shows the text cursor.
            if (reinterpret_cast<HWND>(wp) == win.statusEdit && loword(static_cast<WPARAM>(lp)) == HTCLIENT &&
                win.arrowCursor) {
                SetCursor(win.arrowCursor);
                return 1;
            }
            break;
        case WM_COMMAND: {
            WORD code = hiword(wp);
            if (code == 0 || code == 1) handleCommand(loword(wp));
            // Another folder typed: the mod reported on is no longer the one named.
            if (code == EN_CHANGE && loword(wp) == idTargetEdit) forgetLaunch();
            return 0;
        }
        case WM_QUERYENDSESSION: return answerQueryEndSession(hwnd, win.hub.actionsRunning());
        case WM_ENDSESSION:
            // As at close: a question answers no, a refresh stops, and the
            // running action finishes or rolls back before the process ends.
            return answerEndSession(hwnd, wp, [] {
                win.hub.answerPendingConfirmNo();
                win.hub.abandonRefresh();
                win.hub.waitForActions();
            });
        case msgWorkResult: finishWork(); return 0;
        case msgConfirmRequest: finishInstallConfirmation(); return 0;
        case msgBackupResult: finishBackupRefresh(); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Keyboard use as in a dialog: Tab and Shift+Tab move between the controls,
// Space ticks a box, and Enter presses the focused button (a plain window has
// no default button, which is all the dialog manager would press).
bool handleDialogKeys(MSG& m) {
    if (!win.mainWindow) return false;
    if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
        HWND f = GetFocus();
        if (f && IsChild(win.mainWindow, f) &&
            (send(f, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            send(f, BM_CLICK, 0, 0);
            return true;
        }
    }
    return IsDialogMessageW(win.mainWindow, &m) != FALSE;
}

std::string windowTitle() {
    return std::string("[") + kModName + "] 데이터모드 자동 인스톨러  " + kModVersion;
}

}  // namespace

LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(h, msg, wp, lp); }
void enable(HWND h, bool on) {
    // A disabled control cannot keep the keyboard focus: it goes to the
    // status box, which is never disabled.
    if (!on && h && GetFocus() == h && win.statusEdit) SetFocus(win.statusEdit);
    EnableWindow(h, on ? TRUE : FALSE);
}
void show(HWND h, bool on) { ShowWindow(h, on ? SW_SHOW : SW_HIDE); }
void setText(HWND h, const std::string& text) { SetWindowTextW(h, wptr(wide(text))); }

std::string getText(HWND h) {
    int n = GetWindowTextLengthW(h);
    if (n < 0) n = 0;
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(h, buf.data(), n + 1);
    return narrow(std::wstring_view(buf.c_str()));
}

bool checked(HWND h) { return send(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void setChecked(HWND h, bool on) { send(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

int msgbox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    auto t = wide(text);
    auto c = wide(caption);
    return MessageBoxW(owner, wptr(t), wptr(c), flags);
}

void updateOptionDependencies() {
    if (checked(win.escCheck)) {
        // Saved only once, so repeated runs while ESC stays on never record
        // the forced state as the user's choice.
        if (!win.exitChoiceSaved) {
            win.savedExitChoice = checked(win.exitButtonCheck);
            win.exitChoiceSaved = true;
        }
        setChecked(win.exitButtonCheck, true);
        enable(win.exitButtonCheck, false);
    } else {
        if (win.exitChoiceSaved) {
            setChecked(win.exitButtonCheck, win.savedExitChoice);
            win.exitChoiceSaved = false;
        }
        enable(win.exitButtonCheck, true);
    }
    bool restart = checked(win.restartButtonsCheck);
    show(win.restartOrderLabel, restart);
    show(win.restartOrderCombo, restart);
}

void setBusy(bool on) {
    win.busy = on;
    for (HWND h : {win.targetEdit, win.browseButton, win.noModFolderCheck, win.inspectButton, win.escCheck,
                   win.exitButtonCheck, win.restartButtonsCheck, win.restartOrderCombo, win.importButton,
                   win.installStatusButton, win.uninstallButton, win.reportButton}) {
        enable(h, !on);
    }
    bool backupControls = !on && !win.hub.refreshing();
    for (HWND h : {win.backupCombo, win.refreshBackupsButton, win.restoreButton}) enable(h, backupControls);
    enableLaunchButtons(on);
    if (on) {
        enable(win.installButton, false);
    } else {
        enable(win.installButton, win.sourceReady);
        updateOptionDependencies();
    }
}

}  // namespace d2r::ui

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace d2r;
    using namespace d2r::ui;

    installWriteHoldSeam();
    auto exe = fs::executablePath();
    if (!exe.isOk()) return 1;
    // The folder with its root separator: at a drive root it is "C:\", not
    // the drive-relative "C:" that would follow the working folder.
    win.installerDir = paths::dirName(exe.value());
    std::optional<WindowStart> start;
    if (hasCommandLineArguments()) {
        WindowStart s;
        if (auto code = runCommandLine(win.installerDir, s)) return *code;
        start = std::move(s);
    }

    auto instanceLock = AcquireNamedMutex(kInstanceLockName);
    if (!instanceLock.isOk()) {
        msgbox(nullptr, instanceLock.error().text, "중복 실행", MB_OK | MB_ICONERROR);
        return 0;
    }
    win.instanceLock = std::move(instanceLock).value();

    win.arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = nullptr;
    wc.hIcon = loadAppIcon(0, 0, LR_DEFAULTSIZE | LR_SHARED);
    wc.hIconSm = loadAppIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    wc.hCursor = win.arrowCursor;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    auto title = wide(windowTitle());
    HWND hwnd = createMainWindow(wptr(title));
    if (!hwnd) {
        OutputDebugStringW(L"CreateWindowEx failed\n");
        return 1;
    }
    setupControls(hwnd);
    if (start) applyWindowStart(*start);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    startRefreshBackups();

    MSG m;
    while (static_cast<int>(GetMessageW(&m, nullptr, 0, 0)) > 0) {
        if (handleDialogKeys(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }

    // The loop can also end on a GetMessage error with the window still
    // there: refuse further questions either way, then let every worker
    // finish so that no target is left half written. A refresh only reads:
    // it is told to stop and ends within a chunk.
    win.hub.answerPendingConfirmNo();
    win.hub.abandonRefresh();
    win.hub.waitForActions();
    win.hub.waitForRefreshes();
    win.instanceLock.Close();
    return 0;
}
