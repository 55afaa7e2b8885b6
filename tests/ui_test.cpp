// Drives the real VelmoraInstaller.exe (laid out in a temporary folder with a
// copy of the demo install source next to it) through its window.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/actions/clean_backups.h"
#include "installer/actions/install.h"
#include "installer/contract.h"
#include "installer/places/game_check.h"
#include "installer/places/source.h"
#include "installer/store/backup_validate.h"
#include "platform/guards.h"
#include "tests/status_marks_cases.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"
#include "tests/ui_automation.h"
#include "ui/control_ids.h"

using namespace uiauto;
using namespace d2r::ui;
using testsupport::TempDir;

namespace {

// What the status box shows after an inspection: its result, then what comes next.
const char* const kInspectSuccessShown =
    "검사 성공\r\n- EXE 옆 data/ 구조 정상\r\n- ESC variant 정상\r\n- runtime vanilla 3종 정상\r\n"
    "- 재시작 버튼 기본 배열: 정배열\r\n- source session fingerprint 저장 완료\r\n"
    "다음 단계: 대상 폴더에서 설치할 모드 폴더를 고르고 [설치]를 누르세요.";

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Every control with an ID and every label, at its place and size at 96 DPI.
struct Control {
    int id;
    const char* cls;
    const char* text;
    int x, y, w, h;
    DWORD style;
};
// The edit controls trade WS_BORDER for a client edge when they are made,
// and a list's window is as high as its closed box: those two are left out.
const Control kControls[] = {
    // 대상 폴더: a drop-down that can be typed in (CBS_DROPDOWN, CBS_AUTOHSCROLL).
    {idTargetEdit, "ComboBox", "", 105, 49, 525, -1, 0x50010042},
    {idBrowse, "Button", "찾기", 640, 48, 90, 28, 0x50010000},
    {idNoModFolder, "Button", "새 모드 폴더 만들기 (첫 설치)", 105, 82, 230, 24, 0x50010003},
    {idEsc, "Button", "ESC로 즉시 리방", 105, 118, 190, 24, 0x50010003},
    {idExitButton, "Button", "인게임 종료버튼 사용", 310, 118, 200, 24, 0x50010003},
    {idRestartButtons, "Button", "인게임 재시작버튼 사용", 520, 118, 220, 24, 0x50010003},
    {idRestartOrder, "ComboBox", "", 240, 150, 300, -1, 0x50010003},
    {idInspect, "Button", "검사", 105, 193, 110, 32, 0x50010000},
    {idInstall, "Button", "설치", 225, 193, 110, 32, 0x50010000},  // enabled by the inspection at start
    // A Tab stop although read-only: its text can be selected and copied.
    // Disabled until a report names an installed mod.
    {idCopyLaunch, "Button", "실행 인수 복사", 460, 236, 130, 26, 0x58010000},
    {idMakeShortcut, "Button", "바로가기 만들기", 600, 236, 130, 26, 0x58010000},
    {idStatus, "Edit", kInspectSuccessShown, 20, 266, 710, 150, 0x50210844},
    {idBackupCombo, "ComboBox", "", 105, 431, 390, -1, 0x50010003},
    {idRefreshBackups, "Button", "백업 새로고침", 505, 430, 110, 28, 0x50010000},
    {idRestore, "Button", "선택 백업 복구", 620, 430, 110, 28, 0x50010000},
    {idInstallStatus, "Button", "설치 상태", 20, 498, 110, 26, 0x50010000},
    {idUninstall, "Button", "제거", 140, 498, 110, 26, 0x50010000},
    {idCleanBackups, "Button", "오래된 백업 정리", 260, 498, 170, 26, 0x50010000},
    {idReport, "Button", "진단 정보", 440, 498, 110, 26, 0x50010000},
    {idImport, "Button", "이전 설치기 기록 가져오기", 560, 498, 170, 26, 0x50010000},
};

struct Label {
    const char* text;
    int x, y, w, h;
};
const Label kLabels[] = {
    {"설치 원본: EXE 옆 data/ 자동 인식", 20, 18, 600, 24},
    {"대상 폴더", 20, 52, 80, 24},
    {"첫 설치: 선택 폴더 아래 Velmora\\Velmora.mpq\\data 생성", 340, 84, 390, 22},
    {"옵션", 20, 120, 80, 24},
    {"재시작 버튼 배열", 105, 153, 130, 24},
    {"※ [검사]는 설치 원본만 확인하고 대상은 [설치] 시 검사합니다.", 350, 198, 390, 24},
    {"검사 결과 / 작업 상태", 20, 242, 150, 24},
    {"백업 목록", 20, 435, 80, 24},
    {"백업은 자동 삭제하지 않습니다. 복구는 source data 없이도 검증된 백업만으로 수행합니다.", 20, 470, 710, 24},
};

// A child stands at its 96-DPI place scaled to dpi, within tolerance pixels.
// A height of -1 is not checked.
void expectPlace(HWND main, HWND child, int x, int y, int w, int h, UINT dpi, int tolerance) {
    auto scaled = [&](int v) { return MulDiv(v, static_cast<int>(dpi), 96); };
    RECT r = childRect(main, child);
    EXPECT_NEAR(r.left, scaled(x), tolerance);
    EXPECT_NEAR(r.top, scaled(y), tolerance);
    EXPECT_NEAR(r.right - r.left, scaled(w), tolerance);
    if (h > 0) {
        EXPECT_NEAR(r.bottom - r.top, scaled(h), tolerance);
    }
}

// Every control and label at its place for dpi.
void expectLayout(HWND main, UINT dpi, int tolerance) {
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.id);
        HWND h = GetDlgItem(main, c.id);
        ASSERT_NE(h, nullptr);
        expectPlace(main, h, c.x, c.y, c.w, c.h, dpi, tolerance);
    }
    for (const Label& l : kLabels) {
        SCOPED_TRACE(l.text);
        HWND h = childByText(main, "Static", l.text);
        ASSERT_NE(h, nullptr);
        expectPlace(main, h, l.x, l.y, l.w, l.h, dpi, tolerance);
    }
}

class InstallerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        appDir_ = tmp_ / "설치기";
        ASSERT_FALSE(testsupport::layOutInstaller(appDir_).empty()) << "build VelmoraInstaller first";
        ASSERT_TRUE(testsupport::pathExists(appDir_ + "\\data")) << "demo source missing";
        modDir_ = tmp_ / "mods\\게임모드";
        dataRoot_ = testscene::layOutOtherMod(modDir_);
        start();
    }

    void TearDown() override {
        if (proc_.handle) {
            if (main_ && IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
            if (waitExit(proc_, 30000) == STILL_ACTIVE) TerminateProcess(proc_.handle, 1);
            CloseHandle(proc_.handle);
        }
    }

    void start() {
        proc_ = startProcess(appDir_ + "\\VelmoraInstaller.exe");
        ASSERT_NE(proc_.handle, nullptr);
        main_ = waitMainWindow(proc_.pid);
        ASSERT_NE(main_, nullptr) << "the installer window did not appear";
        // The first backup list refresh runs at start; wait until it is in.
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idRefreshBackups); }));
    }

    HWND ctl(int id) const { return GetDlgItem(main_, id); }
    std::string status() const { return textOf(ctl(idStatus)); }
    bool idle() const { return isEnabled(main_, idInspect) && isEnabled(main_, idTargetEdit); }

    void inspectExpectingSuccess() {
        ASSERT_TRUE(pressButton(main_, idInspect));
        ASSERT_TRUE(waitFor([&] { return idle() && status() != "설치 원본을 검사하고 있습니다..."; }));
        ASSERT_EQ(status(), kInspectSuccessShown);
        ASSERT_TRUE(isEnabled(main_, idInstall));
    }

    // Starts an install into the mod folder and waits for the question.
    MessageBoxInfo installUntilQuestion() {
        typeText(ctl(idTargetEdit), modDir_);
        EXPECT_TRUE(pressButton(main_, idInstall));
        MessageBoxInfo q = waitBox(main_);
        EXPECT_EQ(q.caption, "설치 확인");
        return q;
    }

    // Answers the "완료" box of a successful install or restore and waits for
    // the backup list that follows it.
    std::string acceptDone(size_t expectedBackups) {
        MessageBoxInfo done = waitBox(main_);
        EXPECT_EQ(done.caption, "완료");
        EXPECT_TRUE(answerBox(done, IDOK));
        EXPECT_TRUE(waitFor([&] {
            return isEnabled(main_, idRefreshBackups) &&
                   sendTo(ctl(idBackupCombo), CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(expectedBackups);
        })) << "backup list did not show " << expectedBackups << " entries";
        return done.text;
    }

    size_t backupCount() const {
        size_t n = 0;
        for (auto& [rel, hash] : testsupport::treeListing(appDir_ + "\\backups")) {
            if (hash == "<dir>" && rel.find('\\') == std::string::npos) ++n;
        }
        return n;
    }

    TempDir tmp_{"ui"};
    std::string appDir_, modDir_, dataRoot_;
    Process proc_;
    HWND main_ = nullptr;
};

}  // namespace

TEST_F(InstallerWindow, Startup_EveryControlInPlaceWithFirstState) {
    EXPECT_EQ(textOf(main_), "[Velmora - Pellandor] 데이터모드 자동 인스톨러  1.0.0");
    // The version a release's zip, guide and version resource carry.
    EXPECT_TRUE(textOf(main_).ends_with(std::string("  ") + d2r::kAppVersion)) << textOf(main_);
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left, 770);
    EXPECT_EQ(outer.bottom - outer.top, 570);

    expectLayout(main_, 96, 0);
    RECT client{};
    GetClientRect(main_, &client);
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.id);
        HWND h = ctl(c.id);
        ASSERT_NE(h, nullptr);
        // Nothing is cut off by the window's edge.
        RECT r = childRect(main_, h);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
        EXPECT_STRCASEEQ(classOf(h).c_str(), c.cls);
        if (std::string(c.cls) != "ComboBox") {
            EXPECT_EQ(textOf(h), c.text);
        }
        DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        EXPECT_EQ(style & c.style, c.style) << std::hex << style;
        // Disabled at start: the launch buttons until a report names a mod
        // (설치 is on once the inspection the window starts by itself is in).
        EXPECT_EQ((style & WS_DISABLED) != 0, c.id == idCopyLaunch || c.id == idMakeShortcut);
    }

    for (const Label& l : kLabels) {
        SCOPED_TRACE(l.text);
        HWND h = childByText(main_, "Static", l.text);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(IsWindowVisible(h));
    }

    EXPECT_FALSE(isChecked(main_, idNoModFolder));
    EXPECT_FALSE(isChecked(main_, idEsc));
    EXPECT_TRUE(isChecked(main_, idExitButton));
    EXPECT_TRUE(isChecked(main_, idRestartButtons));
    HWND order = ctl(idRestartOrder);
    EXPECT_EQ(sendTo(order, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(sendTo(order, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(textOf(order), "정배열 (일반-악몽-지옥)");
    EXPECT_TRUE(IsWindowVisible(order));
    EXPECT_EQ(sendTo(ctl(idBackupCombo), CB_GETCOUNT, 0, 0), 0);

    // Our icon on the title bar and the taskbar, large and small.
    EXPECT_NE(sendTo(main_, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(sendTo(main_, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(InstallerWindow, EscTicked_ExitButtonForcedOn_EarlierChoiceComesBack) {
    clickCheck(main_, idExitButton);  // the user's own choice: off
    ASSERT_FALSE(isChecked(main_, idExitButton));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        clickCheck(main_, idEsc);
        EXPECT_TRUE(isChecked(main_, idEsc));
        EXPECT_TRUE(isChecked(main_, idExitButton));
        EXPECT_FALSE(isEnabled(main_, idExitButton));
        clickCheck(main_, idEsc);
        EXPECT_FALSE(isChecked(main_, idEsc));
        EXPECT_FALSE(isChecked(main_, idExitButton));
        EXPECT_TRUE(isEnabled(main_, idExitButton));
    }

    // An action ending while ESC is ticked keeps the box on and disabled.
    clickCheck(main_, idEsc);
    inspectExpectingSuccess();
    EXPECT_TRUE(isChecked(main_, idExitButton));
    EXPECT_FALSE(isEnabled(main_, idExitButton));
    clickCheck(main_, idEsc);
    EXPECT_FALSE(isChecked(main_, idExitButton));
    EXPECT_TRUE(isEnabled(main_, idExitButton));
}

TEST_F(InstallerWindow, RestartButtonsUnticked_OrderHidden_SelectionKept) {
    HWND label = childByText(main_, "Static", "재시작 버튼 배열");
    HWND order = ctl(idRestartOrder);
    ASSERT_NE(label, nullptr);
    sendTo(order, CB_SETCURSEL, 1, 0);
    clickCheck(main_, idRestartButtons);
    EXPECT_FALSE(isChecked(main_, idRestartButtons));
    EXPECT_FALSE(IsWindowVisible(label));
    EXPECT_FALSE(IsWindowVisible(order));
    clickCheck(main_, idRestartButtons);
    EXPECT_TRUE(IsWindowVisible(label));
    EXPECT_TRUE(IsWindowVisible(order));
    EXPECT_EQ(sendTo(order, CB_GETCURSEL, 0, 0), 1);

    // Boxes without a rule of their own start nothing.
    clickCheck(main_, idNoModFolder);
    clickCheck(main_, idExitButton);
    EXPECT_TRUE(idle());
    EXPECT_EQ(status(), kInspectSuccessShown);
    EXPECT_EQ(findBox(main_).hwnd, nullptr);
}

TEST_F(InstallerWindow, Inspect_DemoSource_EnablesInstall) { inspectExpectingSuccess(); }

TEST_F(InstallerWindow, Inspect_BrokenSource_ErrorShownInstallDisabled) {
    inspectExpectingSuccess();
    testsupport::removeTree(appDir_ + "\\data\\global\\ui\\layouts\\quickrestarthudhd.json");
    ASSERT_TRUE(pressButton(main_, idInspect));
    MessageBoxInfo box = waitBox(main_);
    EXPECT_EQ(box.caption, "작업 실패");
    EXPECT_EQ(box.text, "필수 source 누락: data/global/ui/layouts/quickrestarthudhd.json");
    EXPECT_EQ(status(), "오류: 필수 source 누락: data/global/ui/layouts/quickrestarthudhd.json\r\n");
    EXPECT_FALSE(isEnabled(main_, idInstall));
    EXPECT_TRUE(answerBox(box, IDOK));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(isEnabled(main_, idInstall));
}

TEST_F(InstallerWindow, Install_AnswerYes_TargetWrittenAndNewestBackupListed) {
    inspectExpectingSuccess();
    MessageBoxInfo q = installUntilQuestion();
    EXPECT_EQ(q.text, "다음 대상에 설치합니다.\n\n" + dataRoot_ +
                          "\n\nESC 즉시 리방: OFF\n인게임 종료버튼: ON\n인게임 재시작버튼: ON\n배열: 정배열 "
                          "(일반-악몽-지옥)\n\n계속하시겠습니까?");
    // A task dialog: verbs on its buttons, the counts and the other mod's
    // shared files named, the whole list under the expander.
    ASSERT_TRUE(q.taskDialog);
    EXPECT_EQ(textOf(GetDlgItem(q.hwnd, IDYES)), "설치");
    EXPECT_EQ(textOf(GetDlgItem(q.hwnd, IDNO)), "취소");
    ASSERT_EQ(q.moreTexts.size(), 2u);
    const std::string& summary = q.moreTexts[0];
    const std::string& list = q.moreTexts[1];
    auto count = [&](const std::string& label) {
        size_t n = 0;
        for (size_t at = list.find(label); at != std::string::npos; at = list.find(label, at + 1)) ++n;
        return std::to_string(n);
    };
    EXPECT_TRUE(startsWith(summary, "새 파일 " + count("[새 파일]") + "개, 바뀌는 파일 " + count("[변경]") +
                                        "개, 지우는 파일 " + count("[삭제]") + "개\n"))
        << summary << "\n" << list;
    EXPECT_NE(count("[새 파일]"), "0");
    EXPECT_NE(summary.find("\nhudpanelhd.json (다른 모드의 파일): HUD 항목 추가: OpenQuickRestartHud, OpenQuickExitHud"),
              std::string::npos)
        << summary;
    EXPECT_NE(list.find("[변경] global/ui/layouts/hudpanelhd.json\n    - HUD 항목 추가: "), std::string::npos) << list;
    ASSERT_TRUE(answerBox(q, IDYES));
    std::string done = acceptDone(1);
    EXPECT_TRUE(startsWith(done, "설치가 완료되었습니다.\r\n백업: " + appDir_ + "\\backups\\")) << done;
    EXPECT_EQ(status(), done);
    EXPECT_EQ(sendTo(ctl(idBackupCombo), CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(testsupport::pathExists(dataRoot_ + "\\global\\ui\\layouts\\quickrestarthudhd.json"));
    EXPECT_EQ(backupCount(), 1u);
    EXPECT_TRUE(idle());
}

TEST_F(InstallerWindow, Install_AnswerNo_TargetUntouched) {
    auto before = testsupport::treeListing(dataRoot_);
    inspectExpectingSuccess();
    clickCheck(main_, idEsc);
    sendTo(ctl(idRestartOrder), CB_SETCURSEL, 1, 0);
    MessageBoxInfo q = installUntilQuestion();
    EXPECT_NE(q.text.find("ESC 즉시 리방: ON\n인게임 종료버튼: ON\n인게임 재시작버튼: ON\n배열: 역배열 (지옥-악몽-일반)"),
              std::string::npos)
        << q.text;
    ASSERT_TRUE(answerBox(q, IDNO));
    MessageBoxInfo fail = waitBox(main_);
    EXPECT_EQ(fail.caption, "작업 실패");
    EXPECT_EQ(fail.text, "사용자가 설치를 취소했습니다");
    EXPECT_EQ(status(), "오류: 사용자가 설치를 취소했습니다\r\n");
    EXPECT_TRUE(answerBox(fail, IDOK));
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_EQ(backupCount(), 0u);
    EXPECT_TRUE(isEnabled(main_, idInstall));  // the inspection still stands
}

TEST_F(InstallerWindow, Install_SourceChangedAfterInspect_NewInspectionRequired) {
    auto before = testsupport::treeListing(dataRoot_);
    inspectExpectingSuccess();
    std::string layout = appDir_ + "\\data\\global\\ui\\layouts\\quickexithudhd.json";
    testsupport::writeBytes(layout, testsupport::readBytes(layout) + "\n");
    typeText(ctl(idTargetEdit), modDir_);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo fail = waitBox(main_);
    EXPECT_EQ(fail.caption, "작업 실패");  // no question was asked
    EXPECT_EQ(status(), "오류: " + fail.text + "\r\n");
    EXPECT_TRUE(answerBox(fail, IDOK));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(isEnabled(main_, idInstall));
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);

    inspectExpectingSuccess();  // a new inspection accepts the changed source
}

TEST_F(InstallerWindow, Restore_NewestBackup_TargetBackAsBefore) {
    auto before = testscene::filesBelow(dataRoot_);
    // Nothing to restore yet.
    clickButton(main_, idRestore);
    MessageBoxInfo none = waitBox(main_);
    EXPECT_EQ(none.caption, "백업 복구");
    EXPECT_EQ(none.text, "복구할 검증된 백업을 선택하세요.");
    ASSERT_TRUE(answerBox(none, IDOK));

    inspectExpectingSuccess();
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    acceptDone(1);
    ASSERT_NE(testscene::filesBelow(dataRoot_), before);
    auto listed = d2r::ListBackups(appDir_, "", std::nullopt);
    ASSERT_TRUE(listed.isOk() && listed.value().size() == 1u);
    const std::string newest = d2r::paths::baseName(listed.value().front());
    // Shown as the player thinks of it: local time, the mod folder, before what;
    // the first backup of a target that held nothing is the original.
    const std::string label = textOf(ctl(idBackupCombo));
    EXPECT_EQ(label.substr(0, 10), newest.substr(0, 10)) << label;
    EXPECT_TRUE(label.ends_with("  게임모드  설치 전  [설치 전 원본]")) << label;

    // Answering no changes nothing.
    clickButton(main_, idRestore);
    MessageBoxInfo q = waitBox(main_);
    EXPECT_EQ(q.caption, "백업 복구");
    // The restore's own question, with the backup and both folders named below its first line.
    EXPECT_EQ(q.text, "선택 백업으로 대상 파일을 복구합니다.\n\n복구할 백업: " + appDir_ + "\\backups\\" + newest +
                          "\n(" + label + ")\n백업의 모드 폴더: " + modDir_ + "\n복구할 대상: " + dataRoot_ +
                          "\n\n이 백업 이후 같은 파일에 적용한 다른 모드의 수정도 함께 되돌아갑니다.\n\n계속하시겠습니까?");
    auto installed = testscene::filesBelow(dataRoot_);
    ASSERT_TRUE(answerBox(q, IDNO));
    EXPECT_TRUE(idle());
    EXPECT_EQ(testscene::filesBelow(dataRoot_), installed);

    clickButton(main_, idRestore);
    ASSERT_TRUE(answerBox(waitBox(main_), IDYES));
    std::string done = acceptDone(2);  // the restore took a backup of its own first
    const d2r::GameCheck check = d2r::checkGameLoad(dataRoot_);
    EXPECT_EQ(done, withNextStep("백업 복구가 완료되었습니다.\r\n복구 원본: " + appDir_ + "\\backups\\" + newest +
                                     d2r::gameCheckNotice(check) + d2r::gameCheckText(check),
                                 kNextStepCopyArguments));
    EXPECT_EQ(testscene::filesBelow(dataRoot_), before);
    EXPECT_TRUE(idle());
}

TEST_F(InstallerWindow, Restore_TargetMissing_ResolveErrorShown) {
    inspectExpectingSuccess();
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    acceptDone(1);
    clickCheck(main_, idNoModFolder);  // not consulted by a restore
    typeText(ctl(idTargetEdit), tmp_ / "없는 폴더");
    clickButton(main_, idRestore);
    MessageBoxInfo box = waitBox(main_);
    EXPECT_EQ(box.caption, "백업 복구");
    EXPECT_TRUE(startsWith(box.text, "선택한 대상 폴더가 존재하지 않습니다\n없는 폴더입니다: " + (tmp_ / "없는 폴더") + ". "))
        << box.text;
    ASSERT_TRUE(answerBox(box, IDOK));
    EXPECT_TRUE(idle());
}

TEST_F(InstallerWindow, SecondCopy_RefusedWithDuplicateBox_FirstUndisturbed) {
    Process second = startProcess(appDir_ + "\\VelmoraInstaller.exe");
    ASSERT_NE(second.handle, nullptr);
    MessageBoxInfo box = waitBox(nullptr, second.pid);
    EXPECT_EQ(box.caption, "중복 실행");
    EXPECT_EQ(box.text, "다른 설치 작업이 이미 실행 중입니다");
    EXPECT_EQ(findMainWindow(second.pid), nullptr);
    EXPECT_TRUE(answerBox(box, IDOK));
    EXPECT_EQ(waitExit(second), 0u);
    CloseHandle(second.handle);
    EXPECT_TRUE(IsWindow(main_));
    inspectExpectingSuccess();
}

TEST_F(InstallerWindow, CloseWhileQuestionOpen_InstallGetsNo_ProgramEndsCleanly) {
    auto before = testsupport::treeListing(dataRoot_);
    inspectExpectingSuccess();
    MessageBoxInfo q = installUntilQuestion();
    ASSERT_NE(q.hwnd, nullptr);
    PostMessageW(main_, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(proc_), 0u);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_EQ(backupCount(), 0u);
    // Both locks went with the program.
    auto target = d2r::AcquireNamedMutex(d2r::targetMutexName(dataRoot_));
    EXPECT_TRUE(target.isOk());
    auto program = d2r::AcquireNamedMutex("Global\\InGameTamberlin_DataInstaller_v1");
    EXPECT_TRUE(program.isOk());
}

namespace {

// The window at the screen scaling of the prefix the test runs in. ctest runs
// it in a prefix of its own at 144 DPI (ui_test_dpi144, D2R_EXPECT_DPI=144);
// in the usual prefix the exact 96-DPI test above covers the layout.
class InstallerWindowScaled : public InstallerWindow {
protected:
    void SetUp() override {
        const char* want = std::getenv("D2R_EXPECT_DPI");
        if (!want) GTEST_SKIP() << "runs as ui_test_dpi144, in a prefix with LogPixels=144";
        expectedDpi_ = static_cast<UINT>(std::atoi(want));
        // Read the installer's windows in physical pixels, as it lays them out.
        // Wine knows only the first per-monitor awareness; either reads pixels.
        if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
            ASSERT_NE(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), nullptr);
        }
        ASSERT_EQ(GetDpiForSystem(), expectedDpi_) << "the prefix is not at the expected scaling";
        InstallerWindow::SetUp();
    }

    UINT expectedDpi_ = 96;
};

}  // namespace

TEST_F(InstallerWindowScaled, EveryControlAndClientAreaScaledWithinAPixel) {
    const UINT dpi = expectedDpi_;
    ASSERT_NE(dpi, 96u);
    EXPECT_EQ(GetDpiForWindow(main_), dpi);
    expectLayout(main_, dpi, 1);

    // The client area is the 96-DPI one (770 x 570 outside) scaled; the frame
    // is the system's at this DPI.
    RECT frame96{0, 0, 0, 0};
    ASSERT_TRUE(AdjustWindowRectExForDpi(&frame96, WS_OVERLAPPEDWINDOW, FALSE, 0, 96));
    RECT client{};
    GetClientRect(main_, &client);
    EXPECT_NEAR(client.right, MulDiv(770 - (frame96.right - frame96.left), dpi, 96), 1);
    EXPECT_NEAR(client.bottom, MulDiv(570 - (frame96.bottom - frame96.top), dpi, 96), 1);
    RECT frame{0, 0, 0, 0};
    ASSERT_TRUE(AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi));
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left, client.right + frame.right - frame.left);
    EXPECT_EQ(outer.bottom - outer.top, client.bottom + frame.bottom - frame.top);

    // The hidden order list comes back at its scaled place, and an action
    // leaves every control where it was.
    clickCheck(main_, idRestartButtons);
    clickCheck(main_, idRestartButtons);
    inspectExpectingSuccess();
    expectLayout(main_, dpi, 1);
}

namespace {

// How each control follows a window larger than its minimum: the status box
// grows both ways; what stands right of it or below it keeps its distance to
// that edge; everything else stays.
enum Follow { kStays = 0, kRight = 1, kBottom = 2, kGrows = 4 };
int followOf(int id, const std::string& label) {
    switch (id) {
        case idStatus: return kGrows;
        case idCopyLaunch:
        case idMakeShortcut: return kRight;
        case idBackupCombo:
        case idInstallStatus:
        case idUninstall:
        case idCleanBackups: return kBottom;
        case idRefreshBackups:
        case idRestore:
        case idReport:
        case idImport: return kRight | kBottom;
        default: break;
    }
    if (label == "백업 목록" || label.rfind("백업은 자동 삭제하지 않습니다", 0) == 0) return kBottom;
    return kStays;
}

// Every control and label at its place at dpi in a client area wider by dx
// and taller by dy pixels than the minimum, within tolerance pixels.
void expectGrownLayout(HWND main, int dx, int dy, UINT dpi = 96, int tolerance = 0) {
    auto expect = [&](HWND h, int follow, int x, int y, int w, int hgt) {
        auto scaled = [&](int v) { return MulDiv(v, static_cast<int>(dpi), 96); };
        const int mx = follow & kRight ? dx : 0, my = follow & kBottom ? dy : 0;
        const int gw = follow & kGrows ? dx : 0, gh = follow & kGrows ? dy : 0;
        RECT r = childRect(main, h);
        EXPECT_NEAR(r.left, scaled(x) + mx, tolerance);
        EXPECT_NEAR(r.top, scaled(y) + my, tolerance);
        EXPECT_NEAR(r.right - r.left, scaled(w) + gw, tolerance);
        if (hgt > 0) {
            EXPECT_NEAR(r.bottom - r.top, scaled(hgt) + gh, tolerance);
        }
    };
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.id);
        expect(GetDlgItem(main, c.id), followOf(c.id, ""), c.x, c.y, c.w, c.h);
    }
    for (const Label& l : kLabels) {
        SCOPED_TRACE(l.text);
        expect(childByText(main, "Static", l.text), followOf(0, l.text), l.x, l.y, l.w, l.h);
    }
}

// No visible control overlaps another, and none reaches past the client area.
void expectNoOverlapInside(HWND main) {
    RECT client{};
    GetClientRect(main, &client);
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        RECT r = childRect(main, c);
        EXPECT_GE(r.left, 0) << textOf(c);
        EXPECT_GE(r.top, 0) << textOf(c);
        EXPECT_LE(r.right, client.right) << textOf(c);
        EXPECT_LE(r.bottom, client.bottom) << textOf(c);
        for (const auto& [other, o] : shown) {
            RECT both{};
            EXPECT_FALSE(IntersectRect(&both, &r, &o)) << "\"" << textOf(c) << "\" overlaps \"" << textOf(other) << "\"";
        }
        shown.emplace_back(c, r);
    }
}

}  // namespace

// The window grows: the status box takes all the room beyond the minimum,
// the controls right of it and below it follow their edge, nothing overlaps
// or leaves the window; at the minimum every control is back at its place.
TEST_F(InstallerWindow, Resize_NeverBelowStartSize_BoxTakesTheRoomOthersFollowTheirEdge) {
    SetWindowPos(main_, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left, 770);
    EXPECT_EQ(outer.bottom - outer.top, 570);
    expectLayout(main_, 96, 0);
    expectNoOverlapInside(main_);
    RECT minClient{};
    GetClientRect(main_, &minClient);
    const RECT box0 = childRect(main_, ctl(idStatus));

    struct Size {
        int width, height;
    };
    for (const Size s : {Size{770 + 330, 570 + 210}, Size{770, 570 + 97}, Size{770 + 1, 570}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        SetWindowPos(main_, nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(main_, &client);
        const int dx = client.right - minClient.right, dy = client.bottom - minClient.bottom;
        EXPECT_EQ(dx, s.width - 770);
        EXPECT_EQ(dy, s.height - 570);
        const RECT box = childRect(main_, ctl(idStatus));
        EXPECT_EQ(box.right - box.left, box0.right - box0.left + dx);
        EXPECT_EQ(box.bottom - box.top, box0.bottom - box0.top + dy);
        expectGrownLayout(main_, dx, dy);
        expectNoOverlapInside(main_);
    }

    ShowWindow(main_, SW_MAXIMIZE);
    ASSERT_TRUE(waitFor([&] { return IsZoomed(main_) != FALSE; }, 10000));
    RECT client{};
    GetClientRect(main_, &client);
    expectGrownLayout(main_, client.right - minClient.right, client.bottom - minClient.bottom);
    expectNoOverlapInside(main_);
    ShowWindow(main_, SW_RESTORE);
    ASSERT_TRUE(waitFor([&] { return !IsZoomed(main_); }, 10000));
    SetWindowPos(main_, nullptr, 0, 0, 770, 570, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left, 770);
    EXPECT_EQ(outer.bottom - outer.top, 570);
    expectLayout(main_, 96, 0);
    inspectExpectingSuccess();  // still the same working window
}

// The window opens where and as large as it was closed, per installer
// folder; a saved place that no monitor shows any more is not used (the size
// still is), and a window closed maximised opens maximised.
TEST_F(InstallerWindow, ClosedPlaceAndSize_RememberedUnlessNoMonitorShowsThePlace) {
    auto reopen = [&] {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        ASSERT_EQ(waitExit(proc_), 0u);
        CloseHandle(proc_.handle);
        proc_ = {};
        start();
    };
    SetWindowPos(main_, nullptr, 130, 70, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_NO_FATAL_FAILURE(reopen());
    RECT r{};
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right - r.left, 900);
    EXPECT_EQ(r.bottom - r.top, 700);
    expectGrownLayout(main_, 900 - 770, 700 - 570);

    // Saved far off every monitor (a monitor taken away since): the first place.
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_EQ(waitExit(proc_), 0u);
    CloseHandle(proc_.handle);
    proc_ = {};
    testsupport::writeBytes(appDir_ + "\\window_place.txt", "-30000 -30000 900 700 0\r\n");
    start();
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 900);
    EXPECT_EQ(r.bottom - r.top, 700);

    // A damaged file, or one below the minimum: the first size at least.
    for (const char* saved : {"garbage", "10 10 300 200 0\r\n"}) {
        SCOPED_TRACE(saved);
        PostMessageW(main_, WM_CLOSE, 0, 0);
        ASSERT_EQ(waitExit(proc_), 0u);
        CloseHandle(proc_.handle);
        proc_ = {};
        testsupport::writeBytes(appDir_ + "\\window_place.txt", saved);
        start();
        GetWindowRect(main_, &r);
        EXPECT_EQ(r.right - r.left, 770);
        EXPECT_EQ(r.bottom - r.top, 570);
        expectLayout(main_, 96, 0);
    }

    ShowWindow(main_, SW_MAXIMIZE);
    ASSERT_TRUE(waitFor([&] { return IsZoomed(main_) != FALSE; }, 10000));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_TRUE(waitFor([&] { return IsZoomed(main_) != FALSE; }, 10000));
}

// A monitor change as the system reports it: WM_DPICHANGED with the new DPI
// and the suggested rectangle, which lives in the installer's own memory.
TEST_F(InstallerWindow, DpiChanged_TakesSuggestedRectLaysOutAgainWithNewFont) {
    // Pixels, also where the window is no longer at the system's DPI.
    if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        ASSERT_NE(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), nullptr);
    }
    void* remote = VirtualAllocEx(proc_.handle, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    auto dpiChanged = [&](UINT dpi, const RECT& suggested) {
        ASSERT_TRUE(WriteProcessMemory(proc_.handle, remote, &suggested, sizeof(suggested), nullptr));
        ASSERT_EQ(sendTo(main_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote)), 0);
    };
    // The fonts themselves stay in the installer's process; the height of a
    // list's closed box follows its font.
    auto fieldHeight = [&] { return sendTo(ctl(idRestartOrder), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0); };
    const LRESULT field96 = fieldHeight();
    ASSERT_GT(field96, 0);

    const RECT at144{150, 80, 150 + 1160, 80 + 860};
    dpiChanged(144, at144);
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.left, at144.left);
    EXPECT_EQ(outer.top, at144.top);
    EXPECT_EQ(outer.right, at144.right);
    EXPECT_EQ(outer.bottom, at144.bottom);
    // The suggested rectangle is a little larger than the minimum at 144
    // DPI: the status box takes the difference, the rest stands at its
    // scaled place or follows its edge.
    RECT frame96{0, 0, 0, 0};
    ASSERT_TRUE(AdjustWindowRectExForDpi(&frame96, WS_OVERLAPPEDWINDOW, FALSE, 0, 96));
    RECT client{};
    GetClientRect(main_, &client);
    const int dx = client.right - MulDiv(770 - (frame96.right - frame96.left), 144, 96);
    const int dy = client.bottom - MulDiv(570 - (frame96.bottom - frame96.top), 144, 96);
    EXPECT_GE(dx, 0);
    EXPECT_GE(dy, 0);
    expectGrownLayout(main_, dx, dy, 144, 1);
    // A font one and a half times as high, give or take the rounding of its
    // pixel height and of the box's margins.
    EXPECT_GT(fieldHeight(), field96 + field96 / 4) << "the font was not made again for 144 DPI";

    // And back: the exact table again.
    dpiChanged(96, RECT{200, 100, 200 + 770, 100 + 570});
    expectLayout(main_, 96, 0);
    EXPECT_EQ(fieldHeight(), field96);
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left, 770);
    EXPECT_EQ(outer.bottom - outer.top, 570);
    VirtualFreeEx(proc_.handle, remote, 0, MEM_RELEASE);
    inspectExpectingSuccess();
}

namespace {

const char* controlName(HWND main, HWND h) {
    static const std::map<int, const char*> names = {
        {idTargetEdit, "target box"}, {idBrowse, "찾기"}, {idNoModFolder, "새 모드 폴더 만들기 box"},
        {idInspect, "검사"}, {idInstall, "설치"}, {idEsc, "ESC box"}, {idExitButton, "exit-button box"},
        {idRestartButtons, "restart-buttons box"}, {idRestartOrder, "order list"}, {idBackupCombo, "backup list"},
        {idRefreshBackups, "백업 새로고침"}, {idRestore, "선택 백업 복구"}, {idStatus, "status box"},
        {idInstallStatus, "설치 상태"}, {idUninstall, "제거"}, {idCleanBackups, "오래된 백업 정리"}, {idReport, "진단 정보"},
        {idImport, "이전 설치기 기록 가져오기"},
        {idCopyLaunch, "실행 인수 복사"}, {idMakeShortcut, "바로가기 만들기"},
    };
    if (!h) return "nothing";
    if (GetParent(h) != main) return "a window that is not a control of the installer";
    auto it = names.find(GetDlgCtrlID(h));
    return it == names.end() ? "a control without an ID" : it->second;
}

// Keyboard use through the system's input queue, as a user types.
class InstallerKeyboard : public InstallerWindow {
protected:
    void SetUp() override {
        InstallerWindow::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(bringToFront(main_)) << "the installer window did not come to the front";
    }

    HWND focus() const { return focusOf(main_); }

    // Types a key and waits for the focus to land on the control want.
    ::testing::AssertionResult keyMovesFocusTo(WORD vk, bool shift, int want) {
        if (!typeKey(vk, shift)) return ::testing::AssertionFailure() << "SendInput failed";
        if (waitFor([&] { return focus() == ctl(want); }, 5000)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the focus is on " << controlName(main_, focus()) << ", not on "
                                             << controlName(main_, ctl(want));
    }

    // Tabs forward until the control want has the focus.
    ::testing::AssertionResult tabTo(int want) {
        for (int i = 0; i < 20 && focus() != ctl(want); ++i) {
            HWND before = focus();
            typeKey(VK_TAB);
            waitFor([&] { return focus() != before; }, 5000);
        }
        if (focus() == ctl(want)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Tab never reached " << controlName(main_, ctl(want));
    }
};

}  // namespace

TEST_F(InstallerKeyboard, TabAndShiftTab_CycleThroughEnabledVisibleControlsInVisualOrder) {
    EXPECT_TRUE(waitFor([&] { return focus() == ctl(idTargetEdit); }, 5000))
        << "at start the focus is on " << controlName(main_, focus());

    struct Case {
        const char* state;
        std::function<void()> enter;  // from the state of the case before
        std::vector<int> order;       // from the target box on
    };
    const Case cases[] = {
        {"at start: 설치 enabled by the inspection the window starts by itself",
         [] {},
         {idTargetEdit, idBrowse, idNoModFolder, idEsc, idExitButton, idRestartButtons, idRestartOrder, idInspect,
          idInstall, idStatus, idBackupCombo, idRefreshBackups, idRestore, idInstallStatus, idUninstall, idCleanBackups,
          idReport, idImport}},
        {"ESC ticked and restart buttons off: exit-button box disabled, order list hidden",
         [&] {
             clickCheck(main_, idEsc);
             clickCheck(main_, idRestartButtons);
         },
         {idTargetEdit, idBrowse, idNoModFolder, idEsc, idRestartButtons, idInspect, idInstall, idStatus, idBackupCombo,
          idRefreshBackups, idRestore, idInstallStatus, idUninstall, idCleanBackups, idReport, idImport}},
        {"after an inspection, with the options as at start: 설치 enabled",
         [&] {
             clickCheck(main_, idEsc);
             clickCheck(main_, idRestartButtons);
             inspectExpectingSuccess();
             bringToFront(main_);
         },
         {idTargetEdit, idBrowse, idNoModFolder, idEsc, idExitButton, idRestartButtons, idRestartOrder, idInspect,
          idInstall, idStatus, idBackupCombo, idRefreshBackups, idRestore, idInstallStatus, idUninstall, idCleanBackups, idReport, idImport}},
        {"after 설치 상태 on a mod in the game's mods folder: both launch buttons enabled",
         [&] {
             testsupport::writeBytes(tmp_ / "D2R.exe", "MZ");
             typeText(ctl(idTargetEdit), modDir_);
             ASSERT_TRUE(pressButton(main_, idInstallStatus));
             ASSERT_TRUE(waitFor([&] { return idle() && isEnabled(main_, idMakeShortcut); }));
             bringToFront(main_);
         },
         {idTargetEdit, idBrowse, idNoModFolder, idEsc, idExitButton, idRestartButtons, idRestartOrder, idInspect,
          idInstall, idCopyLaunch, idMakeShortcut, idStatus, idBackupCombo, idRefreshBackups, idRestore,
          idInstallStatus, idUninstall, idCleanBackups, idReport, idImport}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        ASSERT_TRUE(tabTo(idTargetEdit));
        for (size_t i = 1; i <= c.order.size(); ++i) {
            SCOPED_TRACE("Tab number " + std::to_string(i));
            ASSERT_TRUE(keyMovesFocusTo(VK_TAB, false, c.order[i % c.order.size()]));
        }
        for (size_t i = 1; i <= c.order.size(); ++i) {
            SCOPED_TRACE("Shift+Tab number " + std::to_string(i));
            ASSERT_TRUE(keyMovesFocusTo(VK_TAB, true, c.order[(c.order.size() - i) % c.order.size()]));
        }
    }
}

TEST_F(InstallerKeyboard, Space_TicksFocusedBoxes_OptionRulesFollow) {
    ASSERT_TRUE(tabTo(idExitButton));
    typeKey(VK_SPACE);  // the user's own choice: off
    ASSERT_TRUE(waitFor([&] { return !isChecked(main_, idExitButton); }, 5000));

    ASSERT_TRUE(keyMovesFocusTo(VK_TAB, true, idEsc));
    typeKey(VK_SPACE);
    ASSERT_TRUE(waitFor([&] { return isChecked(main_, idEsc); }, 5000));
    EXPECT_TRUE(isChecked(main_, idExitButton));
    EXPECT_FALSE(isEnabled(main_, idExitButton));
    // Tab now passes over the disabled box.
    ASSERT_TRUE(keyMovesFocusTo(VK_TAB, false, idRestartButtons));
    ASSERT_TRUE(keyMovesFocusTo(VK_TAB, true, idEsc));

    typeKey(VK_SPACE);
    ASSERT_TRUE(waitFor([&] { return !isChecked(main_, idEsc); }, 5000));
    EXPECT_FALSE(isChecked(main_, idExitButton));
    EXPECT_TRUE(isEnabled(main_, idExitButton));

    HWND order = ctl(idRestartOrder);
    ASSERT_TRUE(tabTo(idRestartButtons));
    typeKey(VK_SPACE);
    ASSERT_TRUE(waitFor([&] { return !isChecked(main_, idRestartButtons); }, 5000));
    EXPECT_FALSE(IsWindowVisible(order));
    typeKey(VK_SPACE);
    ASSERT_TRUE(waitFor([&] { return isChecked(main_, idRestartButtons); }, 5000));
    EXPECT_TRUE(IsWindowVisible(order));
    EXPECT_TRUE(idle());
    EXPECT_EQ(status(), kInspectSuccessShown);
}

TEST_F(InstallerKeyboard, EnterOnFocusedInspect_InspectsAndLeavesFocusOnStatusBox) {
    // Letters typed in the target box arrive once each; Enter on it or on a
    // box presses nothing.
    ASSERT_TRUE(waitFor([&] { return focus() == ctl(idTargetEdit); }, 5000));
    typeKey('Q');
    typeKey('7');
    EXPECT_TRUE(waitFor([&] { return textOf(ctl(idTargetEdit)) == "q7"; }, 5000)) << textOf(ctl(idTargetEdit));
    typeKey(VK_RETURN);
    ASSERT_TRUE(tabTo(idNoModFolder));
    typeKey(VK_RETURN);
    ASSERT_TRUE(tabTo(idInspect));
    EXPECT_EQ(status(), kInspectSuccessShown);
    EXPECT_FALSE(isChecked(main_, idNoModFolder));

    typeKey(VK_RETURN);
    // The inspection at start showed the same text: the new one is told by
    // the focus, which left 검사 while it was disabled.
    ASSERT_TRUE(waitFor([&] { return idle() && focus() == ctl(idStatus) && status() == kInspectSuccessShown; }))
        << status();
    EXPECT_TRUE(isEnabled(main_, idInstall));
    // 검사 was disabled while the inspection ran; the focus went to the status
    // box rather than being lost, and Tab goes on from there.
    EXPECT_EQ(focus(), ctl(idStatus)) << controlName(main_, focus());
    EXPECT_TRUE(keyMovesFocusTo(VK_TAB, false, idBackupCombo));
}

namespace {

// The folder dialog: a dialog owned by the window that is not a message box.
HWND findFolderDialog(HWND main, DWORD pid) {
    for (HWND h : topWindows(L"#32770", pid)) {
        if (GetWindow(h, GW_OWNER) == main && !GetDlgItem(h, kMessageTextId)) return h;
    }
    return nullptr;
}

// The dialog's file-name box: its first visible edit control.
HWND firstVisibleEdit(HWND parent) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        if (classOf(c) == "Edit") return c;
        if (HWND inner = firstVisibleEdit(c)) return inner;
    }
    return nullptr;
}

}  // namespace

TEST_F(InstallerWindow, Browse_CancelKeepsTarget_ChosenFolderFillsTarget) {
    std::string start = tmp_ / "시작 폴더";
    std::string pick = start + "\\고른 폴더";
    testsupport::makeDirs(pick);
    typeText(ctl(idTargetEdit), "  " + start + "  ");

    clickButton(main_, idBrowse);
    HWND dlg = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dlg = findFolderDialog(main_, proc_.pid)) != nullptr; }));
    EXPECT_EQ(textOf(dlg), "설치할 D2R 모드 폴더 선택");
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dlg); }));
    EXPECT_EQ(textOf(ctl(idTargetEdit)), "  " + start + "  ");
    EXPECT_EQ(findBox(main_).hwnd, nullptr);

    clickButton(main_, idBrowse);
    ASSERT_TRUE(waitFor([&] { return (dlg = findFolderDialog(main_, proc_.pid)) != nullptr; }));
    HWND name = firstVisibleEdit(dlg);
    ASSERT_NE(name, nullptr);
    typeText(name, pick);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dlg); }));
    EXPECT_TRUE(waitFor([&] { return textOf(ctl(idTargetEdit)) == pick; })) << textOf(ctl(idTargetEdit));
    EXPECT_TRUE(idle());
}

// The import button: disabled while an action runs, a folder dialog of its
// own, the report in the status box and the "완료" box, and the imported
// backups in the list.
TEST_F(InstallerWindow, ImportOlderInstaller_ReportShownBackupsListed) {
    inspectExpectingSuccess();
    MessageBoxInfo q = installUntilQuestion();
    EXPECT_FALSE(isEnabled(main_, idImport));
    ASSERT_TRUE(answerBox(q, IDNO));
    ASSERT_TRUE(answerBox(waitBox(main_), IDOK));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_TRUE(isEnabled(main_, idImport));

    // An older installer folder that made one backup of another target.
    const std::string older = tmp_ / "옛 설치기";
    ASSERT_FALSE(testsupport::layOutInstaller(older).empty());
    const std::string otherMod = tmp_ / "mods\\옛 모드";
    testscene::layOutOtherMod(otherMod);
    // Made in this process: the window holds the program-wide lock.
    d2r::SourceContext src = d2r::newSourceContext(older);
    ASSERT_FALSE(d2r::ValidateSource(src).failed());
    auto made = testscene::installFrom(older, src, otherMod, testscene::kEscOff);
    ASSERT_FALSE(made.err.failed()) << made.err.text();
    ASSERT_EQ(backupCount(), 0u);

    clickButton(main_, idImport);
    HWND dlg = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dlg = findFolderDialog(main_, proc_.pid)) != nullptr; }));
    EXPECT_EQ(textOf(dlg), "가져올 이전 설치기 폴더 선택");
    HWND name = firstVisibleEdit(dlg);
    ASSERT_NE(name, nullptr);
    typeText(name, older);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(dlg); }));
    MessageBoxInfo done = waitBox(main_);
    EXPECT_EQ(done.caption, "완료");
    EXPECT_TRUE(startsWith(done.text, "이전 설치기 기록 가져오기가 완료되었습니다.\r\n가져온 폴더: " + older)) << done.text;
    EXPECT_TRUE(done.text.find("\r\n상태 파일 1개, 백업 1개를 가져왔습니다.") != std::string::npos) << done.text;
    EXPECT_EQ(status(), done.text);
    ASSERT_TRUE(answerBox(done, IDOK));
    EXPECT_TRUE(waitFor([&] {
        return isEnabled(main_, idRefreshBackups) && sendTo(ctl(idBackupCombo), CB_GETCOUNT, 0, 0) == 1;
    }));
    EXPECT_EQ(backupCount(), 1u);
    EXPECT_TRUE(idle());
}

TEST_F(InstallerWindow, CloseRightAfterRestoreStarts_RestoreFinishesBeforeExit) {
    auto before = testscene::filesBelow(dataRoot_);
    inspectExpectingSuccess();
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    acceptDone(1);
    ASSERT_NE(testscene::filesBelow(dataRoot_), before);

    clickButton(main_, idRestore);
    MessageBoxInfo q = waitBox(main_);
    ASSERT_EQ(q.caption, "백업 복구");
    // Both go into the window thread's queue in this order: the restore
    // starts, and the close follows at once. Whenever the worker ends, the
    // program ends only after it, with the restore complete.
    PostMessageW(q.hwnd, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    PostMessageW(main_, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(proc_), 0u);

    EXPECT_EQ(testscene::filesBelow(dataRoot_), before);
    EXPECT_EQ(backupCount(), 2u);
    EXPECT_TRUE(d2r::AcquireNamedMutex(d2r::targetMutexName(dataRoot_)).isOk());
}

// An executable at the root of a drive: its folder is the drive's root, never
// the drive-relative "C:" that would follow the working folder instead. The
// working folder holds a complete install source, the root does not, so the
// inspection must fail.
TEST(InstallerAtDriveRoot, Inspect_LooksNextToExeNotInWorkingFolder) {
    std::string exe = testsupport::siblingExe("VelmoraInstaller.exe");
    ASSERT_TRUE(testsupport::pathExists(exe)) << "build VelmoraInstaller first: " << exe;
    ASSERT_FALSE(testsupport::pathExists("C:\\data")) << "a source at the root of C: would hide the fault";
    // An ASCII working folder: Wine loses a working folder with other letters.
    const std::string unique = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
    wchar_t tempBuf[MAX_PATH + 1];
    DWORD tempLen = GetTempPathW(MAX_PATH + 1, tempBuf);
    const std::string work = d2r::narrow(std::wstring(tempBuf, tempLen)) + "d2r-root-work-" + unique;
    ASSERT_EQ(work.substr(0, 3), "C:\\") << "the working folder must be on drive C: " << work;
    struct RemoveWork {
        const std::string& path;
        ~RemoveWork() { testsupport::removeTree(path); }
    } removeWork{work};
    testsupport::copyTree(testsupport::demoSourceDir(), work);
    const std::string rootExe = "C:\\d2r-root-" + unique + ".exe";
    testsupport::writeBytes(rootExe, testsupport::readBytes(exe));
    Process proc = startProcess(rootExe, work);
    // Whatever fails below, the program ends and the root of C: is left clean.
    struct Cleanup {
        Process& proc;
        const std::string& exe;
        ~Cleanup() {
            if (proc.handle) {
                if (HWND w = findMainWindow(proc.pid)) PostMessageW(w, WM_CLOSE, 0, 0);
                if (waitExit(proc, 30000) == STILL_ACTIVE) TerminateProcess(proc.handle, 1);
                waitExit(proc, 30000);
                CloseHandle(proc.handle);
            }
            DeleteFileW(d2r::wide(exe)->c_str());
        }
    } cleanup{proc, rootExe};
    ASSERT_NE(proc.handle, nullptr);
    HWND main = waitMainWindow(proc.pid);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitFor([&] { return isEnabled(main, idRefreshBackups); }));
    ASSERT_TRUE(pressButton(main, idInspect));
    MessageBoxInfo box = waitBox(main);
    EXPECT_EQ(box.caption, "작업 실패");
    EXPECT_EQ(box.text, "EXE 옆 data 폴더를 찾을 수 없습니다");
    EXPECT_TRUE(answerBox(box, IDOK));
    EXPECT_FALSE(isEnabled(main, idInstall));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(proc), 0u);
}

// 설치 상태 and 제거: the report in the status box, the plan's list in the
// status box while a question is open (the question's own text unchanged),
// both buttons off while an action runs, and a removal that leaves the
// target not installed; a second removal changes nothing and says so.
TEST_F(InstallerWindow, StatusAndRemoval_ReportInStatusBox_PlanListBesideEachQuestion) {
    auto before = testscene::filesBelow(dataRoot_);
    auto statusReport = [&] {
        EXPECT_TRUE(pressButton(main_, idInstallStatus));
        EXPECT_TRUE(waitFor([&] { return idle() && status() != "설치 상태를 확인하고 있습니다..."; }));
        EXPECT_EQ(findBox(main_).hwnd, nullptr);  // the report goes to the status box only
        return status();
    };
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The summary first, then the count and the target; below the parts: how
    // to start the game with this mod, and the game check.
    const std::string game = d2r::gameCheckText(d2r::checkGameLoad(dataRoot_));
    typeText(ctl(idTargetEdit), modDir_);
    std::string report = statusReport();
    EXPECT_TRUE(startsWith(report, "설치되어 있지 않습니다\r\n문제 ")) << report;
    EXPECT_TRUE(report.find("\r\n대상: " + dataRoot_ + "\r\n[정상] HUD 항목: ") != std::string::npos) << report;
    EXPECT_TRUE(endsWith(report, game)) << report;

    inspectExpectingSuccess();
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo q = waitBox(main_);
    EXPECT_EQ(q.caption, "설치 확인");
    EXPECT_EQ(q.text, d2r::installConfirmationText(dataRoot_, d2r::Options{false, true, true,
                                                                            d2r::RestartOrderKind::NormalToHell}));
    EXPECT_TRUE(startsWith(status(), "쓰거나 지울 파일 18개 (내용이 바뀌는 파일 18개):\r\n[변경] "
                                     "global/ui/layouts/hudpanelhd.json\r\n    - HUD 항목 추가: OpenQuickRestartHud, "
                                     "OpenQuickExitHud\r\n"))
        << status();
    for (int id : {idInstallStatus, idUninstall}) EXPECT_FALSE(isEnabled(main_, id));
    ASSERT_TRUE(answerBox(q, IDYES));
    acceptDone(1);
    report = statusReport();
    EXPECT_TRUE(startsWith(report, "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 "
                                   "(일반-악몽-지옥)), ESC 즉시 리방 OFF\r\n문제 "))
        << report;
    // The controller line now tells that the buttons are in the mouse layouts only.
    EXPECT_TRUE(endsWith(report, d2r::gameCheckText(d2r::checkGameLoad(dataRoot_)))) << report;

    ASSERT_TRUE(pressButton(main_, idUninstall));
    MessageBoxInfo r = waitBox(main_);
    EXPECT_EQ(r.caption, "제거 확인");
    EXPECT_EQ(r.text, d2r::uninstallConfirmationText(dataRoot_, 18));
    EXPECT_TRUE(startsWith(status(), "쓰거나 지울 파일 18개 (내용이 바뀌는 파일 18개):\r\n[변경] "
                                     "global/ui/layouts/hudpanelhd.json\r\n    - HUD 항목 제거: OpenQuickRestartHud, "
                                     "OpenQuickExitHud\r\n[삭제] "))
        << status();
    for (int id : {idInstallStatus, idUninstall, idInstall, idImport}) EXPECT_FALSE(isEnabled(main_, id));
    ASSERT_TRUE(answerBox(r, IDYES));
    std::string done = acceptDone(2);
    EXPECT_TRUE(startsWith(done, "제거가 완료되었습니다.\r\n백업: " + appDir_ + "\\backups\\")) << done;
    EXPECT_EQ(testscene::filesBelow(dataRoot_).size(), before.size());
    report = statusReport();
    EXPECT_TRUE(startsWith(report, "설치되어 있지 않습니다\r\n문제 ")) << report;
    EXPECT_TRUE(endsWith(report, game)) << report;

    ASSERT_TRUE(pressButton(main_, idUninstall));
    MessageBoxInfo nothing = waitBox(main_);
    EXPECT_EQ(nothing.caption, "완료");
    EXPECT_EQ(nothing.text, "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 아무것도 바꾸지 않았습니다.\r\n대상: " +
                                dataRoot_);
    EXPECT_TRUE(answerBox(nothing, IDOK));
    EXPECT_TRUE(waitFor([&] { return idle() && isEnabled(main_, idRefreshBackups); }));
    EXPECT_EQ(backupCount(), 2u);
    for (int id : {idInstallStatus, idUninstall, idImport}) EXPECT_TRUE(isEnabled(main_, id));
}

namespace {

// The text on the clipboard, as another program would paste it.
std::string clipboardText() {
    std::string text;
    waitFor([&] { return OpenClipboard(nullptr) != FALSE; }, 10000);
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = d2r::narrow(p);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

// 진단 정보: the window is busy while the report is made, then the file lies
// beside the installer, the same text is on the clipboard, and the status box
// says where the file is. Nothing else changes.
TEST_F(InstallerWindow, Report_SavedBesideTheExe_TextOnTheClipboard_PathInTheStatusBox) {
    // Started again with its first file write held, to see the busy window.
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_NE(waitExit(proc_, 30000), STILL_ACTIVE);
    CloseHandle(proc_.handle);
    proc_ = {};
    HeldWrite write(tmp_ / "보류");
    ASSERT_NO_FATAL_FAILURE(start());
    typeText(ctl(idTargetEdit), modDir_);
    const auto app = testsupport::treeListing(appDir_);
    const auto target = testsupport::treeListing(dataRoot_);

    ASSERT_TRUE(pressButton(main_, idReport));
    ASSERT_TRUE(write.held());
    EXPECT_EQ(status(), "진단 정보를 모으고 있습니다...");
    for (int id : {idReport, idInspect, idInstallStatus, idUninstall, idImport, idTargetEdit}) {
        EXPECT_FALSE(isEnabled(main_, id)) << id;
    }
    write.release();

    const std::string saved = "진단 정보를 저장했습니다: ";
    ASSERT_TRUE(waitFor([&] { return idle() && startsWith(status(), saved); })) << status();
    EXPECT_TRUE(isEnabled(main_, idReport));
    EXPECT_EQ(findBox(main_).hwnd, nullptr);  // told in the status box only
    const std::string shown = status();
    const std::string path = shown.substr(saved.size(), shown.find("\r\n") - saved.size());
    EXPECT_EQ(d2r::paths::dirName(path), appDir_);
    const std::string file = testsupport::readBytes(path);
    ASSERT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
    const std::string text = file.substr(3);
    EXPECT_EQ(shown, saved + path +
                         "\r\n같은 내용을 클립보드에 복사했습니다. 도움을 요청할 때 붙여 넣거나 위 파일을 보내 주세요."
                         "\r\n\r\n" + text);
    EXPECT_EQ(clipboardText(), text);
    // The window's target is the report's: its summary first, then the count and the target.
    const size_t statusPart = text.find("■ 설치 상태와 게임 검사\r\n설치되어 있지 않습니다\r\n문제 ");
    EXPECT_NE(statusPart, std::string::npos) << text;
    EXPECT_NE(text.find("\r\n대상: ", statusPart), std::string::npos) << text;
    EXPECT_NE(text.find("%USERPROFILE%"), std::string::npos);

    auto now = testsupport::treeListing(appDir_);
    EXPECT_EQ(now.erase(d2r::paths::baseName(path)), 1u);
    EXPECT_EQ(now, app);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), target);
}

namespace {

struct ShortcutRead {
    HRESULT loaded = E_FAIL;
    std::string target, arguments, workDir;
};

// A .lnk read back through IShellLinkW, as Explorer reads it.
ShortcutRead readShortcut(const std::string& lnk) {
    ShortcutRead out;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            out.loaded = file->Load(d2r::wide(lnk)->c_str(), STGM_READ);
            file->Release();
        }
        wchar_t buf[1024] = {};
        if (SUCCEEDED(out.loaded)) {
            // The target as the shell starts it, from the link's item list: Wine's
            // GetPath answers with the ANSI base path, in which Korean letters are lost.
            PIDLIST_ABSOLUTE pidl = nullptr;
            if (SUCCEEDED(link->GetIDList(&pidl)) && pidl) {
                if (SHGetPathFromIDListW(pidl, buf)) out.target = d2r::narrow(buf);
                CoTaskMemFree(pidl);
            }
            buf[0] = 0;
            if (SUCCEEDED(link->GetArguments(buf, 1024))) out.arguments = d2r::narrow(buf);
            buf[0] = 0;
            if (SUCCEEDED(link->GetWorkingDirectory(buf, 1024))) out.workDir = d2r::narrow(buf);
        }
        link->Release();
    }
    CoUninitialize();
    return out;
}

std::string desktopDir() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path))) out = d2r::narrow(path);
    CoTaskMemFree(path);
    return out;
}

}  // namespace

// 실행 인수 복사 and 바로가기 만들기: off until a report names a mod, the
// shortcut only once the mod lies in a game's mods folder; the clipboard holds
// exactly the arguments; the shortcut reads back through IShellLinkW and a
// second press asks before it replaces the file; both are off while an action
// runs and once 대상 폴더 names another folder.
TEST_F(InstallerWindow, LaunchButtons_ClipboardAndShortcutReadBack) {
    // Wine would also make a menu entry on the host's desktop for the link.
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"winemenubuilder.exe=d");
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_EQ(waitExit(proc_), 0u);
    CloseHandle(proc_.handle);
    start();
    const std::string desktop = desktopDir();
    ASSERT_FALSE(desktop.empty());
    const std::string lnk = desktop + "\\Diablo II Resurrected - 게임모드.lnk";
    DeleteFileW(d2r::wide(lnk)->c_str());
    auto reportOn = [&](const std::string& folder) {
        typeText(ctl(idTargetEdit), folder);
        EXPECT_TRUE(pressButton(main_, idInstallStatus));
        EXPECT_TRUE(waitFor([&] { return idle() && status() != "설치 상태를 확인하고 있습니다..."; }));
    };

    reportOn(modDir_);  // mods\게임모드 with no D2R.exe above it
    EXPECT_TRUE(isEnabled(main_, idCopyLaunch));
    EXPECT_FALSE(isEnabled(main_, idMakeShortcut));
    ASSERT_TRUE(pressButton(main_, idCopyLaunch));
    EXPECT_EQ(clipboardText(), "-mod 게임모드 -txt");
    EXPECT_TRUE(status().find("\r\n실행 인수를 클립보드에 복사했습니다: -mod 게임모드 -txt") != std::string::npos)
        << status();
    // The answer stands where the player looks: the box, whose report is
    // longer than it shows, is scrolled to its last line.
    auto lastLineInView = [&] {
        const std::string shown = status();
        const size_t last = shown.rfind("\r\n");
        const LRESULT pos =
            sendTo(ctl(idStatus), EM_POSFROMCHAR, d2r::wide(shown.substr(0, last + 2))->size(), 0);
        RECT client{};
        GetClientRect(ctl(idStatus), &client);
        const short y = static_cast<short>(HIWORD(pos));
        return pos != -1 && y >= 0 && y < client.bottom;
    };
    EXPECT_GT(sendTo(ctl(idStatus), EM_GETLINECOUNT, 0, 0), 12);  // more than the box shows
    EXPECT_TRUE(lastLineInView()) << status();

    const std::string game = tmp_.path();
    testsupport::writeBytes(game + "\\D2R.exe", "MZ");
    reportOn(modDir_);
    ASSERT_TRUE(isEnabled(main_, idMakeShortcut));
    ASSERT_TRUE(pressButton(main_, idMakeShortcut));
    EXPECT_EQ(findBox(main_).hwnd, nullptr);  // nothing to replace: no question
    ShortcutRead made = readShortcut(lnk);
    ASSERT_TRUE(SUCCEEDED(made.loaded)) << lnk;
    EXPECT_EQ(made.target, game + "\\D2R.exe");
    EXPECT_EQ(made.arguments, "-mod 게임모드 -txt");
    EXPECT_EQ(made.workDir, game);
    EXPECT_TRUE(status().ends_with("\r\n바탕 화면에 바로가기를 만들었습니다: " + lnk)) << status();
    EXPECT_TRUE(lastLineInView()) << status();

    // Pressed again with a file of that name there: asked first, and no keeps it.
    testsupport::writeBytes(lnk, "the player's own file");
    clickButton(main_, idMakeShortcut);
    MessageBoxInfo ask = waitBox(main_);
    EXPECT_EQ(ask.caption, "바로가기 만들기");
    EXPECT_NE(ask.text.find(lnk), std::string::npos) << ask.text;
    ASSERT_TRUE(answerBox(ask, IDNO));
    EXPECT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(testsupport::readBytes(lnk), "the player's own file");
    clickButton(main_, idMakeShortcut);
    ASSERT_TRUE(answerBox(waitBox(main_), IDYES));
    EXPECT_TRUE(waitFor([&] { return SUCCEEDED(readShortcut(lnk).loaded); }, 10000));
    EXPECT_EQ(readShortcut(lnk).arguments, "-mod 게임모드 -txt");

    // Off while an action runs, back after it.
    inspectExpectingSuccess();
    ASSERT_TRUE(pressButton(main_, idInstall));  // 대상 폴더 as it was
    MessageBoxInfo q = waitBox(main_);
    EXPECT_EQ(q.caption, "설치 확인");
    EXPECT_FALSE(isEnabled(main_, idCopyLaunch));
    EXPECT_FALSE(isEnabled(main_, idMakeShortcut));
    ASSERT_TRUE(answerBox(q, IDNO));
    MessageBoxInfo cancelled = waitBox(main_);
    EXPECT_EQ(cancelled.caption, "작업 실패");
    ASSERT_TRUE(answerBox(cancelled, IDOK));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_TRUE(isEnabled(main_, idCopyLaunch));
    EXPECT_TRUE(isEnabled(main_, idMakeShortcut));
    // 대상 폴더 retyped: the mod reported on is no longer the one named.
    typeText(ctl(idTargetEdit), tmp_ / "다른 폴더");
    EXPECT_FALSE(isEnabled(main_, idCopyLaunch));
    EXPECT_FALSE(isEnabled(main_, idMakeShortcut));
    DeleteFileW(d2r::wide(lnk)->c_str());
}

// 오래된 백업 정리 in the window: what goes is in the status box while the
// question is up; a no keeps every backup, a yes takes the listed one and the
// backup list shows what is left.
TEST_F(InstallerWindow, CleanOldBackups_ListShownWhileAsked_NoKeepsAll_YesTakesTheListed) {
    d2r::SourceContext src = d2r::newSourceContext(appDir_);
    ASSERT_FALSE(d2r::ValidateSource(src).failed());
    const size_t made = d2r::kBackupsKeptByDefault + 2;
    for (size_t i = 0; i < made; ++i)
        ASSERT_FALSE(testscene::installFrom(appDir_, src, modDir_, i % 2 ? testscene::kEscOn : testscene::kEscOff).err.failed());
    ASSERT_TRUE(pressButton(main_, idRefreshBackups));
    ASSERT_TRUE(waitFor([&] { return backupCount() == made && isEnabled(main_, idRefreshBackups); }));

    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        ASSERT_TRUE(pressButton(main_, idCleanBackups));
        MessageBoxInfo q = waitBox(main_);
        EXPECT_EQ(q.caption, "오래된 백업 정리");
        EXPECT_TRUE(startsWith(q.text, "위 목록의 오래된 백업 1개를 지웁니다 (")) << q.text;
        EXPECT_TRUE(startsWith(status(), "지울 오래된 백업 1개 (대상마다 최신 10개와 모드를 처음 설치하기 전의 백업은 "
                                         "남깁니다):\r\n- "))
            << status();
        EXPECT_FALSE(isEnabled(main_, idCleanBackups));
        ASSERT_TRUE(answerBox(q, answer));
        if (answer == IDNO) {
            MessageBoxInfo refused = waitBox(main_);
            EXPECT_EQ(refused.text, "사용자가 백업 정리를 취소했습니다");
            ASSERT_TRUE(answerBox(refused, IDOK));
            ASSERT_TRUE(waitFor([&] { return idle() && isEnabled(main_, idRefreshBackups); }));
            EXPECT_EQ(backupCount(), made);
        } else {
            const std::string done = acceptDone(made - 1);
            EXPECT_TRUE(startsWith(done, "오래된 백업 1개를 지웠습니다 (")) << done;
        }
    }
    EXPECT_TRUE(isEnabled(main_, idCleanBackups));
}

namespace {

// The status box's first visible line, and whether the text up to the end
// of the line that begins with head is all within the box's client area.
LRESULT firstVisibleLine(HWND edit) { return sendTo(edit, EM_GETFIRSTVISIBLELINE, 0, 0); }
bool shownWhole(HWND edit, const std::string& text, const std::string& head) {
    const size_t at = text.find(head);
    if (at == std::string::npos) return false;
    const size_t next = text.find("\r\n", at);
    if (next == std::string::npos) return false;
    // The start of the line after it lies within the box: the line itself is shown whole.
    const LRESULT pos = sendTo(edit, EM_POSFROMCHAR, d2r::wide(text.substr(0, next + 2))->size(), 0);
    RECT client{};
    GetClientRect(edit, &client);
    return pos != -1 && static_cast<short>(HIWORD(pos)) <= client.bottom;
}

}  // namespace

// The status box holds the same marked lines as the command line, for each
// standing of each part, and shows each new report from its first line.
TEST_F(InstallerWindow, StatusBox_EachPartMarkedWithItsStanding_ShownFromTheTop) {
    d2r::SourceContext src = d2r::newSourceContext(appDir_);
    ASSERT_FALSE(d2r::ValidateSource(src).failed());
    statusmarks::Stage stage(tmp_.path());
    // In this process: the window holds the program-wide lock.
    stage.install = [&](const d2r::Options& o) {
        auto made = testscene::installFrom(appDir_, src, stage.modDir, o);
        ASSERT_FALSE(made.err.failed()) << made.err.text();
    };
    typeText(ctl(idTargetEdit), stage.modDir);
    for (const auto& c : statusmarks::cases()) {
        SCOPED_TRACE(c.name);
        statusmarks::arrange(stage, c, appDir_);
        if (HasFatalFailure()) return;
        // Scrolled down first, as a player reading the last report would be.
        sendTo(ctl(idStatus), WM_VSCROLL, SB_BOTTOM, 0);
        ASSERT_TRUE(pressButton(main_, idInstallStatus));
        ASSERT_TRUE(waitFor([&] { return idle() && status() != "설치 상태를 확인하고 있습니다..."; }));
        const std::string shown = status();
        const size_t firstBreak = shown.find("\r\n");
        ASSERT_NE(firstBreak, std::string::npos) << shown;
        EXPECT_EQ(shown.substr(firstBreak + 2, c.count.size() + 2), c.count + "\r\n") << shown;
        for (const auto& line : c.lines) EXPECT_TRUE(statusmarks::holdsLine(shown, line)) << line << "\n" << shown;
        EXPECT_EQ(firstVisibleLine(ctl(idStatus)), 0);
        // At the default size the summary and the count are in view.
        EXPECT_TRUE(shownWhole(ctl(idStatus), shown, c.count)) << shown;
    }
}

// An install into a mod outside a game's folder, without modinfo.json: the
// success text word for word, the check's problems named right below it,
// shown without scrolling at the default size; the launch lines and the
// marked check follow.
TEST_F(InstallerWindow, Install_OutsideTheGameFolder_ProblemsNamedBelowTheSuccessText) {
    inspectExpectingSuccess();
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    MessageBoxInfo done = waitBox(main_);
    ASSERT_EQ(done.caption, "완료");
    const std::string shown = status();
    const std::string success = "설치가 완료되었습니다.\r\n백업: " + appDir_ + "\\backups\\";
    ASSERT_TRUE(startsWith(shown, success)) << shown;
    const auto lines = testscene::logLines(shown + "\r\n");
    ASSERT_GE(lines.size(), 5u);
    // The demo source here has no controller layouts: the controller line asks for a look.
    // The box shows the result with what comes next below its own two lines;
    // no game folder above the mod, so no shortcut is offered.
    const std::string next =
        "다음 단계: 게임을 이 모드로 시작하려면 [실행 인수 복사]로 복사한 실행 인수를 Battle.net 게임 설정의 추가 "
        "명령줄 인수에 넣으세요.";
    EXPECT_EQ(lines[2], next) << shown;
    EXPECT_EQ(shown, done.text);
    EXPECT_EQ(lines[3], "게임 검사: 문제 2, 확인 1 (게임 폴더, modinfo.json, 컨트롤러)") << shown;
    EXPECT_EQ(lines[4], "게임 실행 인수: -mod 게임모드 -txt");
    EXPECT_TRUE(shown.find("\r\n게임에서 불러오는지 확인 (참고용, 모드 폴더: " + modDir_ + "):\r\n[문제] 게임 폴더: ") !=
                std::string::npos)
        << shown;
    EXPECT_EQ(firstVisibleLine(ctl(idStatus)), 0);
    EXPECT_TRUE(shownWhole(ctl(idStatus), shown, "게임 검사: ")) << shown;
    ASSERT_TRUE(answerBox(done, IDOK));
}

namespace {

// The window beside the demo source as it ships, with its controller layouts.
class InstallerWindowController : public InstallerWindow {
protected:
    void SetUp() override {
        appDir_ = tmp_ / "설치기";
        ASSERT_FALSE(testsupport::layOutInstaller(appDir_, true).empty()) << "build VelmoraInstaller first";
        modDir_ = tmp_ / "mods\\게임모드";
        dataRoot_ = testscene::layOutOtherMod(modDir_);
        start();
    }
};

}  // namespace

// A source with the controller family: the inspection says so, the install
// puts the buttons into the controller HUD too, and both the success text and
// the status box say that gamepad players have them.
TEST_F(InstallerWindowController, InspectInstallStatus_ControllerFamilyShown) {
    ASSERT_TRUE(pressButton(main_, idInspect));
    ASSERT_TRUE(waitFor([&] { return idle() && status() != "설치 원본을 검사하고 있습니다..."; }));
    // The family's line stands below the inspection's own, above what comes next.
    std::string inspected = kInspectSuccessShown;
    inspected.insert(inspected.find("\r\n다음 단계: "),
                     "\r\n- 컨트롤러 레이아웃 정상 (HUD, ESC variant, runtime vanilla 3종, 전용 레이아웃 2개)");
    ASSERT_EQ(status(), inspected);

    const std::string fine = "[정상] 컨트롤러: 이 모드의 버튼과 ESC 즉시 리방이 컨트롤러 레이아웃에도 있습니다";
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    MessageBoxInfo done = waitBox(main_);
    ASSERT_EQ(done.caption, "완료");
    const std::string shown = status();
    const auto lines = testscene::logLines(shown + "\r\n");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "게임 검사: 문제 2, 확인 0 (게임 폴더, modinfo.json)") << shown;
    EXPECT_TRUE(statusmarks::holdsLine(shown, fine)) << shown;
    const std::string hud = testsupport::readBytes(dataRoot_ + "\\global\\ui\\layouts\\controller\\hudpanelhd.json");
    EXPECT_NE(hud.find("OpenQuickExitHud"), std::string::npos);
    EXPECT_NE(hud.find("OpenQuickRestartHud"), std::string::npos);
    ASSERT_TRUE(answerBox(done, IDOK));
    ASSERT_TRUE(waitFor([&] { return idle(); }));

    ASSERT_TRUE(pressButton(main_, idInstallStatus));
    ASSERT_TRUE(waitFor([&] { return idle() && status() != "설치 상태를 확인하고 있습니다..."; }));
    const std::string report = status();
    EXPECT_TRUE(startsWith(report, "설치되어 있고 온전합니다")) << report;
    EXPECT_TRUE(statusmarks::holdsLine(report, "[정상] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) "
                                               "있음; 컨트롤러 HUD: 종료(OpenQuickExitHud) 있음, "
                                               "재시작(OpenQuickRestartHud) 있음"))
        << report;
    EXPECT_TRUE(statusmarks::holdsLine(report, fine)) << report;
}

// 대상 폴더 lists the mod folders of the game found (here a stand-in game
// folder), each by its name with its path; a folder that is no mod folder is
// left out; picking one puts its path into the box, and an install there is
// remembered for the next start.
TEST_F(InstallerWindow, TargetList_ModFoldersOfTheGame_PickedPathInstalled_RememberedNextStart) {
    const std::string game = tmp_ / "게임 폴더";
    testsupport::writeBytes(game + "\\D2R.exe", "MZ");
    const std::string first = game + "\\mods\\Alpha", second = game + "\\mods\\베타";
    testscene::layOutOtherMod(second);
    testsupport::writeBytes(first + "\\Alpha.mpq\\data\\global\\ui\\layouts\\keep.json", "{}");
    testsupport::writeBytes(game + "\\mods\\빈 폴더\\readme.txt", "no .mpq here");
    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_EQ(waitExit(proc_), 0u);
    CloseHandle(proc_.handle);
    {
        TestSeam seam(L"D2R_TEST_GAME_DIR", *d2r::wide(game));
        start();
    }
    HWND list = ctl(idTargetEdit);
    ASSERT_EQ(sendTo(list, CB_GETCOUNT, 0, 0), 2);
    auto item = [&](int i) {
        LRESULT n = sendTo(list, CB_GETLBTEXTLEN, i, 0);
        std::wstring buf(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
        sendTo(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
        return d2r::narrow(std::wstring_view(buf.c_str()));
    };
    EXPECT_EQ(item(0), "Alpha  (" + first + ")");
    EXPECT_EQ(item(1), "베타  (" + second + ")");
    // Two to choose from and nothing used yet: the player chooses.
    EXPECT_EQ(textOf(list), "");
    // Inspected by itself at start: 설치 is ready.
    EXPECT_TRUE(isEnabled(main_, idInstall));

    sendTo(list, CB_SETCURSEL, 1, 0);
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(idTargetEdit, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(waitFor([&] { return textOf(list) == second; }, 10000)) << textOf(list);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo q = waitBox(main_);
    ASSERT_EQ(q.caption, "설치 확인");
    EXPECT_NE(q.text.find(second + "\\베타.mpq\\data"), std::string::npos) << q.text;
    ASSERT_TRUE(answerBox(q, IDYES));
    const std::string done = acceptDone(1);
    EXPECT_TRUE(startsWith(status(), "설치가 완료되었습니다.\r\n백업: ")) << status();
    // What comes next, right below the result's own two lines: the mod lies
    // in the game's mods folder, so the shortcut is named too.
    EXPECT_EQ(testscene::logLines(status() + "\r\n")[2],
              "다음 단계: 게임을 이 모드로 시작하려면 [바로가기 만들기]로 만든 바탕화면 바로가기로 시작하거나, "
              "[실행 인수 복사]로 복사한 실행 인수를 Battle.net 게임 설정의 추가 명령줄 인수에 넣으세요.")
        << status();

    PostMessageW(main_, WM_CLOSE, 0, 0);
    ASSERT_EQ(waitExit(proc_), 0u);
    CloseHandle(proc_.handle);
    {
        TestSeam seam(L"D2R_TEST_GAME_DIR", *d2r::wide(game));
        start();
    }
    EXPECT_EQ(textOf(ctl(idTargetEdit)), second);
}

// An install that would change nothing says so and stops: no question, no
// backup, the records as they were.
TEST_F(InstallerWindow, Install_SameOptionsAgain_SaysSoWithoutQuestionOrBackup) {
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));
    acceptDone(1);
    const auto files = testsupport::treeListing(dataRoot_);
    const auto records = testsupport::treeListing(appDir_ + "\\installer_state");
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo box = waitBox(main_);
    EXPECT_EQ(box.caption, "완료");
    EXPECT_TRUE(startsWith(box.text, "이미 같은 옵션으로 설치되어 있어 바꿀 것이 없습니다\r\n대상: " + dataRoot_))
        << box.text;
    EXPECT_TRUE(startsWith(status(), "이미 같은 옵션으로 설치되어 있어 바꿀 것이 없습니다")) << status();
    ASSERT_TRUE(answerBox(box, IDOK));
    EXPECT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(backupCount(), 1u);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), files);
    EXPECT_EQ(testsupport::treeListing(appDir_ + "\\installer_state"), records);
}

// A first install leaves the window ready for the next action: 대상 폴더
// names the mod folder it made and the box is off, so 설치 again goes to that
// folder instead of being refused.
TEST_F(InstallerWindow, FirstInstall_TargetNamesTheMadeFolder_BoxOff_NextInstallGoesThere) {
    const std::string parent = tmp_ / "새 mods";
    testsupport::makeDirs(parent);
    clickCheck(main_, idNoModFolder);
    typeText(ctl(idTargetEdit), parent);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo q = waitBox(main_);
    ASSERT_EQ(q.caption, "설치 확인");
    ASSERT_TRUE(answerBox(q, IDYES));
    acceptDone(1);
    EXPECT_EQ(textOf(ctl(idTargetEdit)), parent + "\\Velmora");
    EXPECT_FALSE(isChecked(main_, idNoModFolder));
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo again = waitBox(main_);
    EXPECT_EQ(again.caption, "완료");
    EXPECT_TRUE(startsWith(again.text, "이미 같은 옵션으로 설치되어 있어 바꿀 것이 없습니다")) << again.text;
    ASSERT_TRUE(answerBox(again, IDOK));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // Ticked again on the parent: refused, with the folder to name instead.
    clickCheck(main_, idNoModFolder);
    typeText(ctl(idTargetEdit), parent);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo refused = waitBox(main_);
    EXPECT_EQ(refused.caption, "작업 실패");
    EXPECT_EQ(refused.text, "이미 Velmora\\Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요\n이미 있는 모드 폴더: " +
                                parent + "\\Velmora. 대상 폴더에 이 폴더를 지정하고 [새 모드 폴더 만들기 (첫 설치)] 체크를 "
                                         "해제한 뒤 다시 설치하세요.");
    ASSERT_TRUE(answerBox(refused, IDOK));
}

// A typed folder that does not exist: the refusal, then the folder and the fix.
TEST_F(InstallerWindow, Install_FolderMissing_RefusalNamesTheFolderAndTheFix) {
    const std::string missing = tmp_ / "없는 모드";
    typeText(ctl(idTargetEdit), missing);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo box = waitBox(main_);
    EXPECT_EQ(box.caption, "작업 실패");
    EXPECT_EQ(box.text, "선택한 대상 폴더가 존재하지 않습니다\n없는 폴더입니다: " + missing +
                            ". 경로를 확인하거나 대상 폴더 목록·[찾기]로 고르세요. 새로 만들려면 [새 모드 폴더 만들기 "
                            "(첫 설치)]를 체크하고 그 위 폴더를 지정하세요.");
    ASSERT_TRUE(answerBox(box, IDOK));
    EXPECT_EQ(backupCount(), 0u);
}

// A backup of another mod folder than 대상 폴더's is refused before the
// question: the refusal's own text, then both folders and the fix, and the
// offer to switch 대상 폴더 to the backup's folder. Nothing is restored and no
// backup of the restore is made.
TEST_F(InstallerWindow, Restore_BackupOfAnotherModFolder_RefusedBeforeTheQuestion_OffersItsFolder) {
    const std::string otherMod = tmp_ / "mods\\다른모드";
    testscene::layOutOtherMod(otherMod);
    typeText(ctl(idTargetEdit), otherMod);
    ASSERT_TRUE(pressButton(main_, idInstall));
    ASSERT_TRUE(answerBox(waitBox(main_), IDYES));
    acceptDone(1);
    ASSERT_TRUE(answerBox(installUntilQuestion(), IDYES));  // 게임모드: the newest backup
    acceptDone(2);
    const auto files = testsupport::treeListing(dataRoot_);
    sendTo(ctl(idBackupCombo), CB_SETCURSEL, 1, 0);  // 다른모드's
    clickButton(main_, idRestore);
    MessageBoxInfo box = waitBox(main_);
    EXPECT_EQ(box.caption, "백업 복구");
    EXPECT_EQ(box.text, "backup dataRoot가 현재 대상과 다릅니다\n이 백업은 " + otherMod + "의 백업이고 대상 폴더는 " +
                            modDir_ + "입니다. 대상 폴더에 그 모드 폴더를 고르거나, 이 모드 폴더의 백업을 고르세요."
                            "\n\n대상 폴더를 " + otherMod + "(으)로 바꿀까요?");
    ASSERT_TRUE(answerBox(box, IDYES));
    EXPECT_TRUE(waitFor([&] { return textOf(ctl(idTargetEdit)) == otherMod; }, 10000)) << textOf(ctl(idTargetEdit));
    EXPECT_EQ(findBox(main_).hwnd, nullptr);  // no restore question followed
    EXPECT_EQ(backupCount(), 2u);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), files);
    // Now the backup's folder is the target: the question names both.
    clickButton(main_, idRestore);
    MessageBoxInfo q = waitBox(main_);
    EXPECT_EQ(q.caption, "백업 복구");
    EXPECT_NE(q.text.find("\n백업의 모드 폴더: " + otherMod + "\n복구할 대상: " + otherMod + "\\다른모드.mpq\\data\n"),
              std::string::npos)
        << q.text;
    ASSERT_TRUE(answerBox(q, IDNO));
}
