// Restores through the real VelmoraInstaller.exe window: across a change of
// ESC instant leave, and with a damaged installer state file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "installer/places/game_check.h"
#include "installer/store/backup.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"
#include "tests/ui_automation.h"
#include "ui/control_ids.h"

using namespace uiauto;
using namespace d2r::ui;

namespace {

// Both paths start with a backslash because they are appended straight to dataRoot_.
const char* const kPause = "\\global\\ui\\layouts\\pauselayouthd.json";
const char* const kPauseGarden = "\\global\\ui\\layouts\\pauselayoutgardenhd.json";

// The installer with the demo source in a Korean-named folder, another mod's
// folder as its target, and the window up with its first backup list in.
class RestoreWindow : public ::testing::Test {
protected:
    // The order matters: inspecting waits until the refresh button is enabled, and the target is
    // typed only once inspection has enabled the install button. Each test gets a fresh fixture,
    // so no backup or state file carries over.
    void SetUp() override {
        appDir_ = tmp_ / "설치기";
        ASSERT_FALSE(testsupport::layOutInstaller(appDir_).empty()) << "build VelmoraInstaller first";
        modDir_ = tmp_ / "mods\\복구모드";
        dataRoot_ = testscene::layOutOtherMod(modDir_);
        proc_ = startProcess(appDir_ + "\\VelmoraInstaller.exe");
        ASSERT_NE(proc_.handle, nullptr);
        main_ = waitMainWindow(proc_.pid);
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idRefreshBackups); }));
        ASSERT_TRUE(pressButton(main_, idInspect));
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idInstall); }));
        typeText(GetDlgItem(main_, idTargetEdit), modDir_);
    }

    // Runs even when SetUp stopped at a fatal assertion, so the process may never have started or
    // its window may never have appeared. In the latter case no WM_CLOSE is posted and the process
    // is terminated after the 30-second wait.
    void TearDown() override {
        if (!proc_.handle) return;
        if (IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
        if (waitExit(proc_, 30000) == STILL_ACTIVE) TerminateProcess(proc_.handle, 1);
        CloseHandle(proc_.handle);
    }

    // Presses a button, answers its question yes and gives the box that ends it.
    MessageBoxInfo runConfirmed(int button, const char* question) {
        // Posted rather than sent, because the command opens its question on the window thread and
        // a sent message would not return until that box was answered.
        clickButton(main_, button);
        MessageBoxInfo q = waitBox(main_);
        EXPECT_EQ(q.caption, question);
        // answerBox returns once the question is gone, so the next waitBox cannot pick up the same
        // box again.
        EXPECT_TRUE(answerBox(q, IDYES));
        MessageBoxInfo end = waitBox(main_);
        // The closing box is dismissed with OK whatever it says; its caption and text were copied
        // beforehand, and the caller must check them to tell success from failure.
        EXPECT_TRUE(answerBox(end, IDOK));
        return end;
    }

    // Waits until the backup list holds count entries, then selects one
    // (0 is the newest).
    void selectBackup(size_t count, int index) {
        // Waiting for the exact count makes sure the list already includes the backup of the last
        // operation, so the index points at the intended entry.
        HWND combo = GetDlgItem(main_, idBackupCombo);
        ASSERT_TRUE(waitFor([&] {
            return isEnabled(main_, idRefreshBackups) &&
                   sendTo(combo, CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(count);
        })) << "backup list did not show " << count;
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the window is not told of this choice.
        sendTo(combo, CB_SETCURSEL, index, 0);
    }

    // A state that fails to load marks the test as failed and yields a default one, so the caller
    // can go on without touching a missing value.
    d2r::InstallerState savedState() const {
        auto s = d2r::LoadState(appDir_, dataRoot_);
        EXPECT_TRUE(s.isOk()) << s.error().text;
        return s.isOk() ? s.value() : d2r::InstallerState{};
    }

    testsupport::TempDir tmp_{"ui-restore"};
    std::string appDir_, modDir_, dataRoot_;
    Process proc_;
    HWND main_ = nullptr;
};

}  // namespace

TEST_F(RestoreWindow, RestoreBackupFromBeforeEsc_PauseLayoutsBackAndStateOff) {
    // Read before the first install, so these bytes are the reference for every later comparison.
    const std::string pause = testsupport::readBytes(dataRoot_ + kPause);
    const std::string garden = testsupport::readBytes(dataRoot_ + kPauseGarden);
    ASSERT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");  // ESC off: backup A
    clickCheck(main_, idEsc);
    ASSERT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");  // ESC on: backup B
    // Without a real change here, the comparison after the restore would prove nothing.
    ASSERT_NE(testsupport::readBytes(dataRoot_ + kPause), pause);
    ASSERT_TRUE(savedState().EscActive);

    // Two installs gave two backups, newest first: index 0 is B, index 1 is A.
    selectBackup(2, 1);  // A
    MessageBoxInfo done = runConfirmed(idRestore, "백업 복구");
    EXPECT_EQ(done.caption, "완료") << done.text;
    EXPECT_EQ(testsupport::readBytes(dataRoot_ + kPause), pause);
    EXPECT_EQ(testsupport::readBytes(dataRoot_ + kPauseGarden), garden);
    const d2r::InstallerState state = savedState();
    EXPECT_FALSE(state.EscActive);
    EXPECT_TRUE(state.EscBaseline.empty());

    // ESC on and off again from here ends with the true originals.
    selectBackup(3, 0);
    // The ESC box is not clicked here: it is still ticked from before the restore, and the next
    // click unticks it. The list held three entries because the restore made a backup too.
    ASSERT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");
    clickCheck(main_, idEsc);
    ASSERT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");
    EXPECT_EQ(testsupport::readBytes(dataRoot_ + kPause), pause);
    EXPECT_EQ(testsupport::readBytes(dataRoot_ + kPauseGarden), garden);
}

TEST_F(RestoreWindow, DamagedState_InstallRefusesWithWayOutRestoreRepairs) {
    ASSERT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");
    selectBackup(1, 0);
    // The list shows labels; the newest backup is the one selected.
    auto listed = d2r::ListBackups(appDir_, "", std::nullopt);
    ASSERT_TRUE(listed.isOk() && !listed.value().empty());
    const std::string chosen = listed.value().front();
    // The JSON object is never closed, so it cannot be parsed. It is written while the installer
    // runs, so the refusal below depends on the file being read again at install.
    testsupport::writeBytes(d2r::statePath(appDir_, dataRoot_), "{\"version\": 1,");

    // runConfirmed does not fit here: the refusal comes as the first box, with no question to
    // answer yes.
    clickButton(main_, idInstall);
    MessageBoxInfo refused = waitBox(main_);
    EXPECT_EQ(refused.caption, "작업 실패");
    EXPECT_EQ(refused.text.rfind("설치기 상태 파일 손상: ", 0), 0u) << refused.text;
    const std::string hint = "\r\n[선택 백업 복구]로 검증된 백업을 복구하면 설치기 상태도 함께 복구됩니다";
    // Guards the subtraction below, which would wrap around for a shorter text and make substr
    // throw.
    ASSERT_GE(refused.text.size(), hint.size());
    EXPECT_EQ(refused.text.substr(refused.text.size() - hint.size()), hint);
    ASSERT_TRUE(answerBox(refused, IDOK));

    // Uses the selection made before the state file was damaged; the expected text below names
    // that same backup.
    MessageBoxInfo done = runConfirmed(idRestore, "백업 복구");
    EXPECT_EQ(done.caption, "완료") << done.text;
    const d2r::GameCheck check = d2r::checkGameLoad(dataRoot_);
    // The next-step line goes in after the first two lines, the completion and the backup's path,
    // and ahead of any game check text.
    EXPECT_EQ(done.text, uiauto::withNextStep("백업 복구가 완료되었습니다.\r\n복구 원본: " + chosen +
                                                  d2r::gameCheckNotice(check) + d2r::gameCheckText(check),
                                              uiauto::kNextStepCopyArguments));
    auto recorded = d2r::validateManifest(chosen, dataRoot_, d2r::TargetModeKind::Mod);
    ASSERT_TRUE(recorded.isOk()) << recorded.error().text;
    // The repaired file must match, byte for byte, the state recorded in the chosen backup's
    // manifest.
    EXPECT_EQ(testsupport::readBytes(d2r::statePath(appDir_, dataRoot_)),
              d2r::encodeState(*recorded.value().InstallerStateBefore));
    // One install and one restore make two backups; the refused install added none.
    selectBackup(2, 0);
    EXPECT_EQ(runConfirmed(idInstall, "설치 확인").caption, "완료");
}
