#include "ui/window_layout.h"

#include <array>

#include "ui/control_ids.h"
#include "ui/dpi.h"

namespace d2r::ui {

namespace {

// Every control is a visible child; those the keyboard reaches are Tab stops.
constexpr DWORD kStyleChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kStyleLabel = kStyleChild | SS_LEFT;
constexpr DWORD kStylePush = kStyleChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kStyleCheck = kStyleChild | WS_TABSTOP | BS_AUTOCHECKBOX;  // flips itself when clicked
constexpr DWORD kStyleList = kStyleChild | WS_TABSTOP | CBS_DROPDOWNLIST;
// 대상 폴더: typed like a line, or picked among the mod folders found.
constexpr DWORD kStyleTargetCombo = kStyleChild | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL;
// Read-only, yet a Tab stop: the user selects and copies the status text.
constexpr DWORD kStyleStatus =
    kStyleChild | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

constexpr int kOuterWidth96 = 770;
constexpr int kOuterHeight96 = 570;

using W = WindowControls;

const std::array<ControlSpec, 29> kControls{{
    {L"STATIC", "설치 원본: EXE 옆 data/ 자동 인식", kStyleLabel, 20, 18, 600, 24, 0, nullptr},
    {L"STATIC", "대상 폴더", kStyleLabel, 20, 52, 80, 24, 0, nullptr},
    {L"COMBOBOX", "", kStyleTargetCombo, 105, 49, 525, 240, idTargetEdit, &W::targetEdit},
    {L"BUTTON", "찾기", kStylePush, 640, 48, 90, 28, idBrowse, &W::browseButton},
    {L"BUTTON", kNoModFolderLabel, kStyleCheck, 105, 82, 230, 24, idNoModFolder, &W::noModFolderCheck},
    {L"STATIC", "첫 설치: 선택 폴더 아래 Velmora\\Velmora.mpq\\data 생성", kStyleLabel, 340, 84, 390, 22, 0, nullptr},
    {L"STATIC", "옵션", kStyleLabel, 20, 120, 80, 24, 0, nullptr},
    {L"BUTTON", "ESC로 즉시 리방", kStyleCheck, 105, 118, 190, 24, idEsc, &W::escCheck},
    {L"BUTTON", "인게임 종료버튼 사용", kStyleCheck, 310, 118, 200, 24, idExitButton, &W::exitButtonCheck},
    {L"BUTTON", "인게임 재시작버튼 사용", kStyleCheck, 520, 118, 220, 24, idRestartButtons, &W::restartButtonsCheck},
    {L"STATIC", "재시작 버튼 배열", kStyleLabel, 105, 153, 130, 24, 0, &W::restartOrderLabel},
    {L"COMBOBOX", "", kStyleList, 240, 150, 300, 200, idRestartOrder, &W::restartOrderCombo},
    {L"BUTTON", "검사", kStylePush, 105, 193, 110, 32, idInspect, &W::inspectButton},
    {L"BUTTON", "설치", kStylePush, 225, 193, 110, 32, idInstall, &W::installButton},
    {L"STATIC", "※ [검사]는 설치 원본만 확인하고 대상은 [설치] 시 검사합니다.", kStyleLabel, 350, 198, 390, 24, 0,
     nullptr},
    {L"STATIC", "검사 결과 / 작업 상태", kStyleLabel, 20, 242, 150, 24, 0, nullptr},
    // Starting the game with the mod the status box reports on, in the free
    // right end of the status box's title row.
    {L"BUTTON", "실행 인수 복사", kStylePush, 460, 236, 130, 26, idCopyLaunch, &W::copyLaunchButton, kFollowsRight},
    {L"BUTTON", "바로가기 만들기", kStylePush, 600, 236, 130, 26, idMakeShortcut, &W::shortcutButton, kFollowsRight},
    {L"EDIT", "[검사]를 먼저 실행하세요.", kStyleStatus, 20, 266, 710, 150, idStatus, &W::statusEdit,
     kGrowsWide | kGrowsTall},
    {L"STATIC", "백업 목록", kStyleLabel, 20, 435, 80, 24, 0, nullptr, kFollowsBottom},
    {L"COMBOBOX", "", kStyleList, 105, 431, 390, 240, idBackupCombo, &W::backupCombo, kFollowsBottom},
    {L"BUTTON", "백업 새로고침", kStylePush, 505, 430, 110, 28, idRefreshBackups, &W::refreshBackupsButton,
     kFollowsRight | kFollowsBottom},
    {L"BUTTON", "선택 백업 복구", kStylePush, 620, 430, 110, 28, idRestore, &W::restoreButton,
     kFollowsRight | kFollowsBottom},
    {L"STATIC", "백업은 자동 삭제하지 않습니다. 복구는 source data 없이도 검증된 백업만으로 수행합니다.", kStyleLabel,
     20, 470, 710, 24, 0, nullptr, kFollowsBottom},
    // The target's own actions, in the free start of the last row.
    {L"BUTTON", "설치 상태", kStylePush, 20, 498, 110, 26, idInstallStatus, &W::installStatusButton, kFollowsBottom},
    {L"BUTTON", "제거", kStylePush, 140, 498, 110, 26, idUninstall, &W::uninstallButton, kFollowsBottom},
    // The backups' own upkeep, asked for only: it lists what goes and asks first.
    {L"BUTTON", "오래된 백업 정리", kStylePush, 260, 498, 170, 26, idCleanBackups, &W::cleanBackupsButton,
     kFollowsBottom},
    // What to send when asking for help, beside the records it reads.
    {L"BUTTON", "진단 정보", kStylePush, 440, 498, 110, 26, idReport, &W::reportButton, kFollowsRight | kFollowsBottom},
    {L"BUTTON", "이전 설치기 기록 가져오기", kStylePush, 560, 498, 170, 26, idImport, &W::importButton,
     kFollowsRight | kFollowsBottom},
}};

}  // namespace

std::span<const ControlSpec> controlTable() { return kControls; }

namespace {

// The client area that the 96-DPI outer size leaves: what the table fills.
SIZE client96() {
    RECT frame96 = outerRectForClient(0, 0, kMainWindowStyle, 0, kBaseDpi);
    return SIZE{kOuterWidth96 - (frame96.right - frame96.left), kOuterHeight96 - (frame96.bottom - frame96.top)};
}

}  // namespace

SIZE minimumClientForDpi(UINT dpi) {
    const SIZE c = client96();
    return SIZE{scaleForDpi(c.cx, dpi), scaleForDpi(c.cy, dpi)};
}

SIZE windowSizeForDpi(UINT dpi) {
    // The client area is what the layout fills, so it is what scales; the
    // frame is whatever the system draws at that DPI.
    const SIZE client = minimumClientForDpi(dpi);
    RECT outer = outerRectForClient(client.cx, client.cy, kMainWindowStyle, 0, dpi);
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

RECT controlRect(const ControlSpec& c, UINT dpi, SIZE client) {
    const SIZE min = minimumClientForDpi(dpi);
    const int wider = client.cx > min.cx ? client.cx - min.cx : 0;
    const int taller = client.cy > min.cy ? client.cy - min.cy : 0;
    const int x = scaleForDpi(c.x, dpi) + (c.anchor & kFollowsRight ? wider : 0);
    const int y = scaleForDpi(c.y, dpi) + (c.anchor & kFollowsBottom ? taller : 0);
    const int w = scaleForDpi(c.width, dpi) + (c.anchor & kGrowsWide ? wider : 0);
    const int h = scaleForDpi(c.height, dpi) + (c.anchor & kGrowsTall ? taller : 0);
    return RECT{x, y, x + w, y + h};
}

void placeControls(const std::vector<HWND>& controls, UINT dpi, SIZE client) {
    for (size_t i = 0; i < kControls.size() && i < controls.size(); ++i) {
        const RECT r = controlRect(kControls[i], dpi, client);
        SetWindowPos(controls[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace d2r::ui
