// The main window: start-up with the single-instance lock, the controls, the
// message loop and the window procedure.
#include <windows.h>

#include <string>

#include "installer/contract.h"
#include "installer/paths.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/guards.h"
#include "platform/wide.h"
#include "ui/app.h"
#include "ui/folder_picker.h"

namespace d2r::ui {

WindowState win;

namespace {

constexpr const wchar_t* kClassName = L"TamberlinInstallerWindow";
constexpr const char* kInstanceLockName = "Global\\InGameTamberlin_DataInstaller_v1";

constexpr DWORD kStyleLabel = 0x50000000;
constexpr DWORD kStylePush = 0x50010000;
constexpr DWORD kStyleCheck = 0x50010003;
constexpr DWORD kStyleList = 0x50010003;
constexpr DWORD kStyleLine = 0x50810080;
constexpr DWORD kStyleStatus = 0x50A00844;

WORD loword(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
WORD hiword(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

// Makes one child control and gives it the stock GUI font, since a new control otherwise draws in
// the old system font. For a child window the menu parameter carries the control's id, which comes
// back in WM_COMMAND; labels pass 0.
HWND create(const wchar_t* cls, const std::string& text, DWORD style, int x, int y, int w, int h, int id,
            HWND parent) {
    HWND c = CreateWindowExW(0, cls, wptr(wide(text)), style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    send(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 1);
    return c;
}

// Drops white space at both ends; text of nothing but white space gives an empty string. For two
// spaces, C:\mods and one space, b is 2 and e is 8, so substr takes 8 - 2 + 1 = 7 characters.
std::string trimSpace(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Lays the controls out at fixed client coordinates and keeps handles only for those used later.
// Several rows share a right edge at 730: the browse button ends at 640 + 90, the status box at 20
// + 710, the restore button at 620 + 110.
void setupControls(HWND parent) {
    win.mainWindow = parent;
    create(L"STATIC", "설치 원본: EXE 옆 data/ 자동 인식", kStyleLabel, 20, 18, 600, 24, 0, parent);
    create(L"STATIC", "대상 폴더", kStyleLabel, 20, 52, 80, 24, 0, parent);
    win.targetEdit = create(L"EDIT", "", kStyleLine, 105, 49, 525, 26, idTargetEdit, parent);
    win.browseButton = create(L"BUTTON", "찾기", kStylePush, 640, 48, 90, 28, idBrowse, parent);
    win.noModFolderCheck = create(L"BUTTON", "모드폴더 없음", kStyleCheck, 105, 82, 160, 24, idNoModFolder, parent);
    create(L"STATIC", "첫 설치: 선택 폴더 아래 Velmora\\Velmora.mpq\\data 생성", kStyleLabel, 270, 84, 420, 22, 0,
           parent);
    create(L"STATIC", "옵션", kStyleLabel, 20, 120, 80, 24, 0, parent);
    win.escCheck = create(L"BUTTON", "ESC로 즉시 리방", kStyleCheck, 105, 118, 190, 24, idEsc, parent);
    win.exitButtonCheck =
        create(L"BUTTON", "인게임 종료버튼 사용", kStyleCheck, 310, 118, 200, 24, idExitButton, parent);
    win.restartButtonsCheck =
        create(L"BUTTON", "인게임 재시작버튼 사용", kStyleCheck, 520, 118, 220, 24, idRestartButtons, parent);
    setChecked(win.escCheck, false);
    setChecked(win.exitButtonCheck, true);
    setChecked(win.restartButtonsCheck, true);
    win.restartOrderLabel = create(L"STATIC", "재시작 버튼 배열", kStyleLabel, 105, 153, 130, 24, 0, parent);
    win.restartOrderCombo = create(L"COMBOBOX", "", kStyleList, 240, 150, 300, 200, idRestartOrder, parent);
    for (const char* item : {"정배열 (일반-악몽-지옥)", "역배열 (지옥-악몽-일반)"}) {
        auto w = wide(item);
        send(win.restartOrderCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wptr(w)));
    }
    send(win.restartOrderCombo, CB_SETCURSEL, 0, 0);
    win.inspectButton = create(L"BUTTON", "검사", kStylePush, 105, 193, 110, 32, idInspect, parent);
    win.installButton = create(L"BUTTON", "설치", kStylePush, 225, 193, 110, 32, idInstall, parent);
    enable(win.installButton, false);
    create(L"STATIC", "※ [검사]는 설치 원본만 확인하고 대상은 [설치] 시 검사합니다.", kStyleLabel, 350, 198, 390, 24,
           0, parent);
    create(L"STATIC", "검사 결과 / 작업 상태", kStyleLabel, 20, 242, 150, 24, 0, parent);
    win.statusEdit = create(L"EDIT", "[검사]를 먼저 실행하세요.", kStyleStatus, 20, 266, 710, 150, idStatus, parent);
    create(L"STATIC", "백업 목록", kStyleLabel, 20, 435, 80, 24, 0, parent);
    win.backupCombo = create(L"COMBOBOX", "", kStyleList, 105, 431, 390, 240, idBackupCombo, parent);
    win.refreshBackupsButton =
        create(L"BUTTON", "백업 새로고침", kStylePush, 505, 430, 110, 28, idRefreshBackups, parent);
    win.restoreButton = create(L"BUTTON", "선택 백업 복구", kStylePush, 620, 430, 110, 28, idRestore, parent);
    create(L"STATIC", "백업은 자동 삭제하지 않습니다. 복구는 source data 없이도 검증된 백업만으로 수행합니다.",
           kStyleLabel, 20, 470, 710, 24, 0, parent);
    // Runs last: it reads the boxes set above and shows or hides the order label and list, so
    // those controls must exist by now.
    updateOptionDependencies();
}

void browse() {
    std::string typed = trimSpace(getText(win.targetEdit));
    // The picker opens at the typed folder when it exists, so trimming comes first: a stray space
    // around a pasted path could hide it. Otherwise detectD2RStartDir supplies the start.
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
        default: break;  // the boxes flip themselves; lists are read when an action starts
    }
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_DESTROY:
            answerPendingConfirmNo();
            PostQuitMessage(0);
            return 0;
        case WM_SETCURSOR:
            // The read-only status box never shows the text cursor.
            if (reinterpret_cast<HWND>(wp) == win.statusEdit && loword(static_cast<WPARAM>(lp)) == HTCLIENT &&
                win.arrowCursor) {
                // A child's WM_SETCURSOR goes to its parent first. Setting the arrow and returning
                // 1 ends the handling there; returning 0 would let the edit control put its own
                // cursor back.
                SetCursor(win.arrowCursor);
                return 1;
            }
            break;
        case WM_COMMAND: {
            WORD code = hiword(wp);
            // A button click has notification code 0. Codes above 1 stop here, among them
            // EN_CHANGE from the edit boxes, so typing starts nothing.
            if (code == 0 || code == 1) handleCommand(loword(wp));
            return 0;
        }
        case msgWorkResult: finishWork(); return 0;
        case msgConfirmRequest: finishInstallConfirmation(); return 0;
        case msgBackupResult: finishBackupRefresh(); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::string windowTitle() {
    return std::string("[") + kModName + "] 데이터모드 자동 인스톨러  " + kModVersion;
}

}  // namespace

LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(h, msg, wp, lp); }
void enable(HWND h, bool on) { EnableWindow(h, on ? TRUE : FALSE); }
void show(HWND h, bool on) { ShowWindow(h, on ? SW_SHOW : SW_HIDE); }
void setText(HWND h, const std::string& text) { SetWindowTextW(h, wptr(wide(text))); }

// The length leaves out the closing null, so the buffer takes one more: 7 characters need 8. The
// reported length can be larger than the text, so the result is cut at the first null and carries
// no trailing ones.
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

// Ticking ESC forces the exit button box on and locks it; unticking gives the player's own choice
// back. With the exit box off, ticking ESC saves false and shows it ticked, and unticking ESC
// restores it to off. Repeated runs change nothing more, which setBusy relies on.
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
        // Clearing the flag lets the next tick of ESC save afresh. Without a saved choice, the
        // exit box keeps what the player set.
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
                   win.exitButtonCheck, win.restartButtonsCheck, win.restartOrderCombo}) {
        enable(h, !on);
    }
    // Only the window thread writes refreshRunning, so reading it here
    // without the lock is sound.
    bool backupControls = !on && !win.refreshRunning;
    // These have two reasons to be off: when an action ends during a refresh, on is false but
    // refreshRunning is true, so they stay off.
    for (HWND h : {win.backupCombo, win.refreshBackupsButton, win.restoreButton}) enable(h, backupControls);
    if (on) {
        enable(win.installButton, false);
    } else {
        enable(win.installButton, win.sourceReady);
        // Must follow the loop above, which has just enabled the exit button box even with ESC
        // ticked; this locks it again.
        updateOptionDependencies();
    }
}

}  // namespace d2r::ui

// Start-up order matters: the installer's folder, then the lock, then the window, its controls,
// the first backup refresh and the loop. Exit code 1 means the program's path or the window could
// not be had; a lock that cannot be taken shows its error and ends with 0.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace d2r;
    using namespace d2r::ui;

    auto exe = fs::executablePath();
    if (!exe.isOk()) return 1;
    // The folder with its root separator: at a drive root it is "C:\", not
    // the drive-relative "C:" that would follow the working folder.
    win.installerDir = paths::dirName(exe.value());

    auto instanceLock = AcquireNamedMutex(kInstanceLockName);
    if (!instanceLock.isOk()) {
        msgbox(nullptr, instanceLock.error().text, "중복 실행", MB_OK | MB_ICONERROR);
        return 0;
    }

    win.arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = nullptr;
    wc.hCursor = win.arrowCursor;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    auto title = wide(windowTitle());
    HWND hwnd = CreateWindowExW(0, kClassName, wptr(title), WS_OVERLAPPEDWINDOW, 200, 100, 770, 570, nullptr,
                                nullptr, nullptr, nullptr);
    if (!hwnd) {
        OutputDebugStringW(L"CreateWindowEx failed\n");
        return 1;
    }
    setupControls(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    startRefreshBackups();

    MSG m;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; testing for above 0 ends the loop on
    // both, where a plain truth test would go on at -1.
    while (static_cast<int>(GetMessageW(&m, nullptr, 0, 0)) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }

    // The loop can also end on a GetMessage error with the window still
    // there: refuse further questions either way, then let every worker
    // finish so that no target is left half written. A refresh only reads:
    // it is told to stop and ends within a chunk.
    answerPendingConfirmNo();
    abandonRefresh();
    win.workers.waitIdle();
    win.refreshes.waitIdle();
    // Let go last: released before the waits, the lock would let a second copy start while a
    // worker of this one is still writing.
    instanceLock.value().Close();
    return 0;
}
