// The main window: its class, the controls, the message loop and the window
// procedure.
#include "ui/main_window.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/session_end.h"
#include "platform/wide.h"
#include "ui/control_ids.h"
#include "ui/controls.h"
#include "ui/dpi.h"
#include "ui/folder_picker.h"
#include "ui/resource_ids.h"
#include "ui/window_layout.h"
#include "ui/window_place.h"

namespace d2r::ui {

namespace {

// Spelled after the installer family (Tamberlin), not the product: the window is found by this name.
constexpr const wchar_t* kClassName = L"TamberlinInstallerWindow";

constexpr int kWindowX96 = 200;
constexpr int kWindowY96 = 100;

WORD loword(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
WORD hiword(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

HWND create(const ControlSpec& c, HWND parent, UINT dpi, HFONT font) {
    HWND h = CreateWindowExW(0, c.cls, wptr(wide(c.text)), c.style, scaleForDpi(c.x, dpi), scaleForDpi(c.y, dpi),
                             scaleForDpi(c.width, dpi), scaleForDpi(c.height, dpi), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), nullptr, nullptr);
    send(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    return h;
}

HICON loadAppIcon(int width, int height, UINT flags) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON,
                                         width, height, flags));
}

std::string windowTitle() {
    return std::string("[") + kModName + "] 데이터모드 자동 인스톨러  " + kModVersion;
}

}  // namespace

MainWindow::MainWindow(std::string installerDir, NamedMutex instanceLock)
    : installerDir(std::move(installerDir)), instanceLock(std::move(instanceLock)) {}

// The system's message font at dpi for every control; the font it replaces
// is deleted only after no control uses it any more.
void MainWindow::applyFont(UINT newDpi) {
    LOGFONTW lf = messageFontForDpi(newDpi);
    HFONT newFont = CreateFontIndirectW(&lf);
    if (!newFont) return;  // the old font is still better than none
    for (HWND h : tableControls) send(h, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), 1);
    font.reset(newFont);
}

// Title bar and taskbar icons drawn for dpi rather than stretched.
void MainWindow::applyIcons(UINT newDpi) {
    HICON large = loadAppIcon(systemMetricForDpi(SM_CXICON, newDpi), systemMetricForDpi(SM_CYICON, newDpi), 0);
    HICON caption = loadAppIcon(systemMetricForDpi(SM_CXSMICON, newDpi), systemMetricForDpi(SM_CYSMICON, newDpi), 0);
    if (large) {
        send(mainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
        bigIcon.reset(large);
    }
    if (caption) {
        send(mainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(caption));
        smallIcon.reset(caption);
    }
}

// Everything that depends on the monitor's DPI, for a window that moved to
// another monitor or had its scaling changed.
void MainWindow::applyDpi(UINT newDpi) {
    dpi = newDpi;
    layOut();
    applyFont(newDpi);
    applyIcons(newDpi);
}

void MainWindow::layOut() {
    RECT client{};
    if (tableControls.empty() || !GetClientRect(mainWindow, &client)) return;
    placeControls(tableControls, dpi, SIZE{client.right, client.bottom});
    // The window's own background is drawn after a moved label has drawn
    // itself and would wipe it: everything is drawn again now, parent first.
    RedrawWindow(mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The outer size of the window at dpi: the size it was closed at, never below
// the minimum.
SIZE MainWindow::startSize(UINT atDpi) const {
    SIZE size = windowSizeForDpi(atDpi);
    if (savedPlace) {
        size.cx = std::max<LONG>(size.cx, scaleForDpi(savedPlace->size96.cx, atDpi));
        size.cy = std::max<LONG>(size.cy, scaleForDpi(savedPlace->size96.cy, atDpi));
    }
    return size;
}

HWND MainWindow::createMainWindow(const wchar_t* title) {
    // Made at the system DPI, then sized again for the DPI of the monitor it
    // landed on. Where it was closed last, unless no monitor shows that place
    // any more (a monitor taken away since): then at the first place.
    UINT startDpi = systemDpi();
    savedPlace = loadWindowPlace(installerDir);
    SIZE size = startSize(startDpi);
    POINT at{scaleForDpi(kWindowX96, startDpi), scaleForDpi(kWindowY96, startDpi)};
    if (savedPlace && placeOnSomeMonitor(savedPlace->topLeft, size, startDpi)) at = savedPlace->topLeft;
    HWND hwnd = CreateWindowExW(0, kClassName, title, kMainWindowStyle, at.x, at.y, size.cx, size.cy, nullptr, nullptr,
                                nullptr, this);
    if (hwnd && windowDpi(hwnd) != startDpi) {
        size = startSize(windowDpi(hwnd));
        SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return hwnd;
}

void MainWindow::setupControls() {
    dpi = windowDpi(mainWindow);
    applyFont(dpi);
    tableControls.clear();
    for (const ControlSpec& c : controlTable()) {
        HWND h = create(c, mainWindow, dpi, font.get());
        tableControls.push_back(h);
        if (c.handle) static_cast<WindowControls&>(*this).*c.handle = h;
    }
    layOut();  // a window remembered larger than the minimum
    for (RestartOrderKind order : {RestartOrderKind::NormalToHell, RestartOrderKind::HellToNormal}) {
        auto w = wide(d2r::restartOrderLabel(order));
        send(restartOrderCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(w)));
    }
    fillTargetChoices(true);
    showOptions(defaultOptions());
    enable(installButton, false);
    enableLaunchButtons(false);  // no mod reported on yet
    applyIcons(dpi);
    updateOptionDependencies();
    // Given to the target box when the window is first activated.
    savedFocus = targetEdit;
}

// A folder given at start (dropped onto the executable, or the restart as
// administrator) with the options that came with it.
void MainWindow::applyWindowStart(const WindowStart& start) {
    setTarget(start.target);
    setChecked(noModFolderCheck, start.firstInstall);
    showOptions(start.options);
    updateOptionDependencies();
}

void MainWindow::showOptions(const Options& options) {
    setChecked(escCheck, options.EscInstant);
    setChecked(exitButtonCheck, options.ExitButton);
    setChecked(restartButtonsCheck, options.RestartButtons);
    send(restartOrderCombo, CB_SETCURSEL, options.RestartOrder == RestartOrderKind::HellToNormal ? 1 : 0, 0);
}

void MainWindow::setTarget(const std::string& text) {
    setText(targetEdit, text);
    forgetLaunch();
}

void MainWindow::fillTargetChoices(bool withLastTarget) {
    modChoices = modFolderChoices(gameInstallFolder());
    send(targetEdit, CB_RESETCONTENT, 0, 0);
    for (const auto& c : modChoices) {
        auto label = wide(choiceLabel(c));
        send(targetEdit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(label)));
    }
    if (!withLastTarget) return;
    const std::string last = loadLastTarget(installerDir);
    if (!last.empty() && fs::isDir(last)) {
        setTarget(last);
    } else if (modChoices.size() == 1) {
        setTarget(modChoices.front().path);
    }
}

void MainWindow::takePickedTarget() {
    LRESULT sel = send(targetEdit, CB_GETCURSEL, 0, 0);
    if (sel < 0 || static_cast<size_t>(sel) >= modChoices.size()) return;
    setTarget(modChoices[static_cast<size_t>(sel)].path);
}

void MainWindow::browse() {
    // Read as the target is resolved, so a trailing U+3000 that a Korean
    // input method types, or a pasted quoted path, still opens the dialog at
    // the typed folder.
    std::string typed(trimPathText(getText(targetEdit)));
    std::string start = fs::isDir(typed) ? typed : detectD2RStartDir();
    auto picked = PickFolder(mainWindow, "설치할 D2R 모드 폴더 선택", start);
    if (!picked.isOk()) {
        msgbox(mainWindow, picked.error().text, "폴더 선택 오류", MB_OK | MB_ICONERROR);
        return;
    }
    if (!picked.value().empty()) setTarget(picked.value());
}

void MainWindow::handleCommand(int id) {
    if (busy) return;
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
        case idCleanBackups: startCleanBackups(); break;
        case idCopyLaunch: copyLaunchArguments(); break;
        case idMakeShortcut: makeGameShortcut(); break;
        default: break;  // the boxes flip themselves; lists are read when an action starts
    }
}

void MainWindow::showInStatus(const std::string& text) {
    setText(statusEdit, text);
    send(statusEdit, EM_SETSEL, 0, 0);
    send(statusEdit, EM_SCROLLCARET, 0, 0);
    send(statusEdit, WM_VSCROLL, SB_TOP, 0);
}

// The keyboard focus goes back to the control that had it, or to the status
// box when that one is now disabled or hidden.
void MainWindow::restoreFocus() {
    HWND f = savedFocus;
    // Judged by the control itself: the edit child of 대상 폴더's drop-down
    // stays enabled while the drop-down is not.
    HWND control = f;
    while (control && GetParent(control) && GetParent(control) != mainWindow) control = GetParent(control);
    if (!f || !control || !IsWindowEnabled(control) || !IsWindowVisible(control)) f = statusEdit;
    if (f) SetFocus(f);
}

LRESULT CALLBACK MainWindow::routeMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->mainWindow = hwnd;
        // Before any worker starts, so every worker posts to this window.
        self->hub.postTo(hwnd);
    }
    // The first WM_GETMINMAXINFO comes before WM_NCCREATE and takes the
    // default: the window is created at its minimum size anyway.
    if (auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        return self->wndProc(msg, wp, lp);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::wndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_DESTROY:
            saveWindowPlace(installerDir, mainWindow, dpi);
            hub.answerPendingConfirmNo();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The controls are gone: nothing uses the font and icons any more.
            font.reset();
            bigIcon.reset();
            smallIcon.reset();
            break;
        case WM_ACTIVATE:
            if (loword(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(mainWindow, f)) savedFocus = f;
            }
            break;  // the default gives the window the focus, and WM_SETFOCUS passes it on
        case WM_SETFOCUS:
            restoreFocus();
            return 0;
        case WM_NEXTDLGCTL: {
            // The multi-line status box asks its parent for the next control
            // on Tab, as it would in a dialog.
            HWND next = lp ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(mainWindow, GetFocus(), wp != 0);
            if (next) SetFocus(next);
            return 0;
        }
        case WM_GETMINMAXINFO: {
            // Never smaller than at the start, so the fixed layout is never cut off.
            SIZE s = windowSizeForDpi(windowDpi(mainWindow));
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{s.cx, s.cy};
            return 0;
        }
        case WM_SIZE:
            if (wp != SIZE_MINIMIZED) layOut();
            break;
        case WM_DPICHANGED: {
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(mainWindow, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            applyDpi(hiword(wp));
            return 0;
        }
        case WM_SETCURSOR:
            // The read-only status box never shows the text cursor.
            if (reinterpret_cast<HWND>(wp) == statusEdit && loword(static_cast<WPARAM>(lp)) == HTCLIENT &&
                arrowCursor) {
                SetCursor(arrowCursor);
                return 1;
            }
            break;
        case WM_COMMAND: {
            WORD code = hiword(wp);
            if (code == 0 || code == 1) handleCommand(loword(wp));
            // Another folder typed: the mod reported on is no longer the one named.
            if (loword(wp) == idTargetEdit) {
                if (code == CBN_EDITCHANGE) forgetLaunch();
                // The list puts the item's label into the box after this
                // notification: the path goes in once it has.
                if (code == CBN_SELCHANGE) PostMessageW(mainWindow, msgTargetPicked, 0, 0);
            }
            return 0;
        }
        case WM_QUERYENDSESSION: return answerQueryEndSession(mainWindow, hub.actionsRunning());
        case WM_ENDSESSION:
            // As at close: a question answers no, a refresh stops, and the
            // running action finishes or rolls back before the process ends.
            return answerEndSession(mainWindow, wp, [this] {
                hub.answerPendingConfirmNo();
                hub.abandonRefresh();
                hub.waitForActions();
            });
        case msgWorkResult: finishWork(); return 0;
        case msgConfirmRequest: finishInstallConfirmation(); return 0;
        case msgBackupResult: finishBackupRefresh(); return 0;
        case msgTargetPicked: takePickedTarget(); return 0;
        default: break;
    }
    return DefWindowProcW(mainWindow, msg, wp, lp);
}

// Keyboard use as in a dialog: Tab and Shift+Tab move between the controls,
// Space ticks a box, and Enter presses the focused button (a plain window has
// no default button, which is all the dialog manager would press).
bool MainWindow::handleDialogKeys(MSG& m) {
    if (!mainWindow) return false;
    if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
        HWND f = GetFocus();
        if (f && IsChild(mainWindow, f) &&
            (send(f, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            send(f, BM_CLICK, 0, 0);
            return true;
        }
    }
    return IsDialogMessageW(mainWindow, &m) != FALSE;
}

void MainWindow::enable(HWND h, bool on) {
    // A disabled control cannot keep the keyboard focus: it goes to the
    // status box, which is never disabled.
    // 대상 폴더's drop-down holds the focus in its edit child.
    HWND f = GetFocus();
    if (!on && h && f && (f == h || IsChild(h, f)) && statusEdit) SetFocus(statusEdit);
    EnableWindow(h, on ? TRUE : FALSE);
}

void MainWindow::updateOptionDependencies() {
    if (checked(escCheck)) {
        // Saved only once, so repeated runs while ESC stays on never record
        // the forced state as the user's choice.
        if (!exitChoiceSaved) {
            savedExitChoice = checked(exitButtonCheck);
            exitChoiceSaved = true;
        }
        setChecked(exitButtonCheck, true);
        enable(exitButtonCheck, false);
    } else {
        if (exitChoiceSaved) {
            setChecked(exitButtonCheck, savedExitChoice);
            exitChoiceSaved = false;
        }
        enable(exitButtonCheck, true);
    }
    bool restart = checked(restartButtonsCheck);
    show(restartOrderLabel, restart);
    show(restartOrderCombo, restart);
}

void MainWindow::enableBackupControls(bool on) {
    for (HWND h : {backupCombo, refreshBackupsButton, restoreButton}) enable(h, on);
}

void MainWindow::setBusy(bool on) {
    busy = on;
    for (HWND h : {targetEdit, browseButton, noModFolderCheck, inspectButton, escCheck, exitButtonCheck,
                   restartButtonsCheck, restartOrderCombo, importButton, installStatusButton, uninstallButton,
                   reportButton, cleanBackupsButton}) {
        enable(h, !on);
    }
    enableBackupControls(!on && !hub.refreshing());
    enableLaunchButtons(on);
    if (on) {
        enable(installButton, false);
    } else {
        enable(installButton, sourceReady);
        updateOptionDependencies();
    }
}

int MainWindow::run(const std::optional<WindowStart>& start) {
    arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = routeMessage;
    wc.hInstance = nullptr;
    wc.hIcon = loadAppIcon(0, 0, LR_DEFAULTSIZE | LR_SHARED);
    wc.hIconSm = loadAppIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    wc.hCursor = arrowCursor;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    auto title = wide(windowTitle());
    HWND hwnd = createMainWindow(wptr(title));
    if (!hwnd) {
        OutputDebugStringW(L"CreateWindowEx failed\n");
        return 1;
    }
    setupControls();
    if (start) applyWindowStart(*start);
    // Begun before the window shows, so that it never shows idle before
    // they are in. The install source needs no choice of the player's: it is
    // checked at once, and 검사 stays for a check again.
    startRefreshBackups();
    startInspect();
    ShowWindow(hwnd, savedPlace && savedPlace->maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    UpdateWindow(hwnd);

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
    hub.answerPendingConfirmNo();
    hub.abandonRefresh();
    hub.waitForActions();
    hub.waitForRefreshes();
    instanceLock.Close();
    return 0;
}

}  // namespace d2r::ui
