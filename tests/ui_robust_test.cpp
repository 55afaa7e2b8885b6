// Drives the real VelmoraInstaller.exe through what players meet: two
// spellings of one mod folder, a read-only layout, a folder it may not write,
// and a close while a long backup list refresh runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/places/source.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/state.h"
#include "platform/guards.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"
#include "tests/ui_automation.h"
#include "ui/control_ids.h"

using namespace uiauto;
using namespace d2r::ui;
using testsupport::ImmutableFolder;
using testsupport::TempDir;

namespace {

const char* const kPause = "\\global\\ui\\layouts\\pauselayouthd.json";
const char* const kHud = "\\global\\ui\\layouts\\hudpanelhd.json";

// A copy of the installer beside the demo source, and a mod folder with
// another mod's layouts; the program is started by each test.
class RobustWindow : public ::testing::Test {
protected:
    void SetUp() override {
        appDir_ = tmp_ / "설치기";
        exe_ = testsupport::layOutInstaller(appDir_);
        ASSERT_FALSE(exe_.empty()) << "build VelmoraInstaller first";
        modDir_ = tmp_ / "mods\\게임모드";
        dataRoot_ = testscene::layOutOtherMod(modDir_);
    }
    void TearDown() override { stop(proc_); }

    Process start() {
        Process p = startProcess(appDir_ + "\\VelmoraInstaller.exe");
        EXPECT_NE(p.handle, nullptr);
        main_ = waitMainWindow(p.pid);
        EXPECT_NE(main_, nullptr) << "the installer window did not appear";
        return p;
    }
    static void stop(Process& p) {
        if (!p.handle) return;
        if (HWND w = findMainWindow(p.pid)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (waitExit(p, 30000) == STILL_ACTIVE) TerminateProcess(p.handle, 1);
        CloseHandle(p.handle);
        p = {};
    }
    void startIdle() {
        proc_ = start();
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idRefreshBackups); }));
        ASSERT_TRUE(pressButton(main_, idInspect));
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idInstall); }));
    }
    // Types the target, installs, answers yes; the box that follows.
    MessageBoxInfo install(const std::string& target, std::string* question = nullptr) {
        typeText(GetDlgItem(main_, idTargetEdit), target);
        EXPECT_TRUE(pressButton(main_, idInstall));
        MessageBoxInfo q = waitBox(main_);
        if (q.caption != "설치 확인") return q;
        if (question) *question = q.text;
        EXPECT_TRUE(answerBox(q, IDYES));
        return waitBox(main_);
    }
    // An install into the mod folder ends in the failure box with message,
    // before anything changed: no file of the target, no backup.
    void expectInstallRefused(const std::string& message, int button = IDOK) {
        auto before = testsupport::treeListing(dataRoot_);
        ASSERT_NO_FATAL_FAILURE(startIdle());
        MessageBoxInfo box = install(modDir_);
        EXPECT_EQ(box.caption, "작업 실패");
        EXPECT_EQ(box.text, message);
        EXPECT_TRUE(answerBox(box, button));
        EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
        EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\backups"));
    }
    size_t stateFiles() const {
        size_t n = 0;
        for (const auto& [rel, hash] : testsupport::treeListing(appDir_ + "\\installer_state"))
            if (rel.size() >= 10 && rel.substr(rel.size() - 10) == "state.json") ++n;
        return n;
    }

    TempDir tmp_{"ui-robust"};
    std::string exe_, appDir_, modDir_, dataRoot_;
    Process proc_;
    HWND main_ = nullptr;
};

std::string lowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ESC on through a lower-case spelling typed by hand, ESC off through the
// folder as it is spelled on disk: one state, and the pause layout is back
// byte for byte. The question shows the folder's own spelling.
TEST_F(RobustWindow, InstallThroughTwoSpellings_OneStateAndPauseOriginalBack) {
    const std::string original = testsupport::readBytes(dataRoot_ + kPause);
    ASSERT_NO_FATAL_FAILURE(startIdle());
    clickCheck(main_, idEsc);
    std::string question;
    MessageBoxInfo done = install(lowerAscii(modDir_), &question);
    EXPECT_EQ(done.caption, "완료") << done.text;
    EXPECT_NE(question.find("\n\n" + dataRoot_ + "\n\n"), std::string::npos) << question;
    ASSERT_TRUE(answerBox(done, IDOK));
    EXPECT_NE(testsupport::readBytes(dataRoot_ + kPause), original);

    clickCheck(main_, idEsc);
    done = install(modDir_);
    EXPECT_EQ(done.caption, "완료") << done.text;
    ASSERT_TRUE(answerBox(done, IDOK));
    EXPECT_EQ(testsupport::readBytes(dataRoot_ + kPause), original);
    EXPECT_EQ(stateFiles(), 1u);
}

// Explorer's "Copy as path" (Ctrl+Shift+C) puts quotes around the path, and
// blanks may come with the paste: the folder inside is the target.
TEST_F(RobustWindow, PastedQuotedPath_InstallsIntoTheFolderInside) {
    const auto before = testsupport::treeListing(dataRoot_);
    ASSERT_NO_FATAL_FAILURE(startIdle());
    std::string question;
    MessageBoxInfo done = install(" \"" + modDir_ + "\"\xE3\x80\x80", &question);
    EXPECT_EQ(done.caption, "완료") << done.text;
    EXPECT_NE(question.find("\n\n" + dataRoot_ + "\n\n"), std::string::npos) << question;
    ASSERT_TRUE(answerBox(done, IDOK));
    EXPECT_NE(testsupport::treeListing(dataRoot_), before);
    EXPECT_EQ(stateFiles(), 1u);
}

TEST_F(RobustWindow, ReadOnlyLayout_RefusedWithItsNameAndNoBackup) {
    const std::string hud = dataRoot_ + kHud;
    SetFileAttributesW(d2r::wide(hud)->c_str(), FILE_ATTRIBUTE_READONLY);
    expectInstallRefused("읽기 전용 파일이라 바꿀 수 없습니다: " + hud +
                         ". 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요");
    SetFileAttributesW(d2r::wide(hud)->c_str(), FILE_ATTRIBUTE_NORMAL);
}

const char* const kRefusedForPermission =
    ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요";
const char* const kRestartOffer =
    "\n\n관리자 권한으로 설치기를 다시 시작할까요?\n대상 폴더와 선택한 옵션은 새 창에 그대로 채워집니다.";

// Run as administrator (as Wine runs everything), the refusal offers nothing;
// so also when the run-as seam's variable is set without the switch that
// turns test seams on, as a player's environment might hold it.
TEST_F(RobustWindow, FolderNotWritable_RefusedNamingItAndAdministrator) {
    ImmutableFolder locked(dataRoot_);
    if (!locked.on) GTEST_SKIP() << "chattr +i is not available here";
    uiauto::TestSeam unswitched(L"D2R_TEST_RUNAS", L"cancel", false);
    expectInstallRefused("대상 폴더에 쓸 권한이 없습니다: " + dataRoot_ + kRefusedForPermission);
}

// The restart as administrator that the refusal offers a standard user.
// Wine runs everything as administrator and starts "runas" without asking:
// the test seam D2R_TEST_RUNAS makes the copy a standard user's, and its value
// "cancel" stands for the refused consent prompt; the accepted start is Wine's
// own.
TEST_F(RobustWindow, FolderNotWritable_RestartAsAdministrator_DeclinedCancelledOrCarriesTargetAndOptions) {
    ImmutableFolder locked(dataRoot_);
    if (!locked.on) GTEST_SKIP() << "chattr +i is not available here";
    const std::string refusal = "대상 폴더에 쓸 권한이 없습니다: " + dataRoot_ + kRefusedForPermission;
    const auto before = testsupport::treeListing(dataRoot_);

    {
        uiauto::TestSeam seam(L"D2R_TEST_RUNAS", L"cancel");
        ASSERT_NO_FATAL_FAILURE(startIdle());
    }
    // Declined: the refusal stays, nothing else happens.
    MessageBoxInfo box = install(modDir_);
    EXPECT_EQ(box.caption, "작업 실패");
    ASSERT_EQ(box.text, refusal + kRestartOffer);
    ASSERT_TRUE(answerBox(box, IDNO));
    EXPECT_EQ(textOf(GetDlgItem(main_, idStatus)), "오류: " + refusal + "\r\n");
    EXPECT_EQ(findBox(main_).hwnd, nullptr);
    // Accepted, and the consent prompt refused.
    box = install(modDir_);
    ASSERT_EQ(box.text, refusal + kRestartOffer);
    ASSERT_TRUE(answerBox(box, IDYES));
    EXPECT_TRUE(waitFor([&] {
        return textOf(GetDlgItem(main_, idStatus)) ==
               "오류: " + refusal + "\r\n관리자 권한 실행이 취소되었습니다. 아무것도 바뀌지 않았습니다.";
    })) << textOf(GetDlgItem(main_, idStatus));
    // The program-wide lock is back with this copy, which stays usable.
    EXPECT_FALSE(d2r::AcquireNamedMutex("Global\\InGameTamberlin_DataInstaller_v1").isOk());
    EXPECT_TRUE(isEnabled(main_, idInstall));
    EXPECT_EQ(findMainWindow(0), main_);
    stop(proc_);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\backups"));

    // Accepted: this copy ends and the new one opens on the same target with
    // the same options.
    {
        uiauto::TestSeam seam(L"D2R_TEST_RUNAS", L"start");
        ASSERT_NO_FATAL_FAILURE(startIdle());
    }
    clickCheck(main_, idEsc);
    sendTo(GetDlgItem(main_, idRestartOrder), CB_SETCURSEL, 1, 0);
    box = install(modDir_);
    ASSERT_EQ(box.text, refusal + kRestartOffer);
    const DWORD firstPid = proc_.pid;
    ASSERT_TRUE(answerBox(box, IDYES));
    EXPECT_EQ(waitExit(proc_, 30000), 0u) << "the first copy stayed";
    HWND second = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (HWND h : topWindows(kWindowClass, 0))
            if (processOf(h) != firstPid) second = h;
        return second != nullptr;
    })) << "no window of the restarted copy";
    EXPECT_EQ(textOf(GetDlgItem(second, idTargetEdit)), modDir_);
    EXPECT_TRUE(isChecked(second, idEsc));
    EXPECT_EQ(sendTo(GetDlgItem(second, idRestartOrder), CB_GETCURSEL, 0, 0), 1);
    HANDLE secondProc = OpenProcess(SYNCHRONIZE, FALSE, processOf(second));
    PostMessageW(second, WM_CLOSE, 0, 0);
    if (secondProc) {
        EXPECT_EQ(WaitForSingleObject(secondProc, 30000), WAIT_OBJECT_0);
        CloseHandle(secondProc);
    }
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
}

// A target reached through a link is refused in the window too. The failure
// box names the real path and offers to put it into 대상 폴더: no leaves the
// text as typed, yes puts the real path there, from where the install goes
// through.
TEST_F(RobustWindow, TargetThroughLink_RefusalOffersTheRealPath) {
    const std::string link = tmp_ / "링크 mods";
    if (!testsupport::makeUnixSymlink(d2r::paths::dirName(modDir_), link)) GTEST_SKIP() << "no Unix symlinks here";
    const std::string typed = link + "\\게임모드";
    const std::string real = d2r::longPathSpelling(modDir_);
    const std::string offer = "junction/symlink/reparse 경로는 사용할 수 없습니다: " + d2r::longPathSpelling(link) +
                              ". 링크가 가리키는 실제 경로: " + real +
                              ". 설치기는 그 경로에서 동작합니다: 대상 폴더에 그 경로를 입력하세요" +
                              "\n\n대상 폴더에 실제 경로를 넣을까요?\n" + real;
    const auto before = testsupport::treeListing(dataRoot_);
    ASSERT_NO_FATAL_FAILURE(startIdle());
    HWND edit = GetDlgItem(main_, idTargetEdit);
    MessageBoxInfo box = install(typed);
    EXPECT_EQ(box.caption, "작업 실패");
    EXPECT_EQ(box.text, offer);
    ASSERT_TRUE(answerBox(box, IDNO));
    EXPECT_EQ(textOf(edit), typed);
    box = install(typed);
    EXPECT_EQ(box.text, offer);
    ASSERT_TRUE(answerBox(box, IDYES));
    EXPECT_TRUE(waitFor([&] { return textOf(edit) == real; }, 10000)) << textOf(edit);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\backups"));

    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo question = waitBox(main_);
    ASSERT_EQ(question.caption, "설치 확인") << question.text;
    ASSERT_TRUE(answerBox(question, IDYES));
    MessageBoxInfo done = waitBox(main_);
    EXPECT_EQ(done.caption, "완료") << done.text;
    ASSERT_TRUE(answerBox(done, IDOK));
    EXPECT_NE(testsupport::treeListing(dataRoot_), before);
}

namespace {

// Backups that take long to list: one of another target with a large copy,
// and clones of it whose copies are hard links to that file, so they cost no
// disk space, but every one is hashed. count backups in all.
void makeSlowToListBackups(const std::string& appDir, const std::string& scratch, int count) {
    std::string big(64 << 20, '\0');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    testsupport::writeBytes(scratch + kHud, big);
    auto first = d2r::CreateBackup(appDir, scratch, d2r::TargetModeKind::Mod, d2r::kBackupBeforeInstall,
                                   {"global/ui/layouts/hudpanelhd.json"}, d2r::newState(scratch));
    ASSERT_FALSE(first.status.failed()) << first.status.text();
    const std::string copy = first.folder + "\\files" + kHud;
    const auto layout = testsupport::treeListing(first.folder);
    for (int i = 1; i < count; ++i) {
        const std::string clone = appDir + "\\backups\\clone_" + std::to_string(1000 + i);
        for (const auto& [rel, hash] : layout) {
            const std::string from = first.folder + "\\" + rel, to = clone + "\\" + rel;
            if (hash == "<dir>") {
                testsupport::makeDirs(to);
            } else if (from == copy) {
                ASSERT_TRUE(CreateHardLinkW(d2r::wide(to)->c_str(), d2r::wide(from)->c_str(), nullptr)) << to;
            } else {
                testsupport::writeBytes(to, testsupport::readBytes(from));
            }
        }
    }
}

}  // namespace

// Enough backups that listing them takes far longer than the close may.
// Closing while the list is still being made ends the program at once, and a
// second start right after it is not refused.
TEST_F(RobustWindow, CloseDuringLongRefresh_ProgramEndsAndStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(makeSlowToListBackups(appDir_, tmp_ / "원본\\원본.mpq\\data", 301));

    proc_ = start();
    ASSERT_NE(main_, nullptr);
    // The first refresh starts right after the window shows; it is still
    // going at the close: its button is off and the list empty.
    ASSERT_TRUE(waitFor([&] { return !isEnabled(main_, idRefreshBackups); }, 10000));
    ASSERT_EQ(sendTo(GetDlgItem(main_, idBackupCombo), CB_GETCOUNT, 0, 0), 0);
    PostMessageW(main_, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(proc_, 20000), 0u) << "the program outlived its window";

    Process second = start();
    EXPECT_NE(main_, nullptr);
    EXPECT_EQ(findBox(nullptr, second.pid).hwnd, nullptr);
    stop(second);
}

// An install that ends while a long refresh runs asks for a refresh of its
// own. The running one listed the folder before the install's backup was
// complete, so dropping the request would leave the new backup out of the
// list; another refresh follows instead, and the list shows every backup.
TEST_F(RobustWindow, InstallEndsDuringLongRefresh_ItsBackupListedAfterwards) {
    const int slow = 40;
    ASSERT_NO_FATAL_FAILURE(makeSlowToListBackups(appDir_, tmp_ / "원본\\원본.mpq\\data", slow));
    proc_ = start();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(waitFor([&] { return !isEnabled(main_, idRefreshBackups); }, 10000));
    ASSERT_TRUE(pressButton(main_, idInspect));
    ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idInstall); }));
    MessageBoxInfo done = install(modDir_);
    ASSERT_EQ(done.caption, "완료") << done.text;
    // The backup controls come back only once no refresh runs.
    if (isEnabled(main_, idRefreshBackups)) GTEST_SKIP() << "the first refresh ended before the install did";
    ASSERT_TRUE(answerBox(done, IDOK));
    HWND combo = GetDlgItem(main_, idBackupCombo);
    EXPECT_TRUE(waitFor(
        [&] { return isEnabled(main_, idRefreshBackups) && sendTo(combo, CB_GETCOUNT, 0, 0) == slow + 1; }, 180000))
        << sendTo(combo, CB_GETCOUNT, 0, 0) << " listed";
}

// A log-off while the install writes, delivered as Windows does (Wine never
// ends a session): the window gives its reason without refusing, and its
// WM_ENDSESSION comes back only once the install is whole. At that moment
// the target is the complete install, with no leftover beside any file.
TEST_F(RobustWindow, LogOffWhileInstallWrites_EndSessionWaitsForTheWholeInstall) {
    const std::string refExe = tmp_ / "기준\\설치기";
    const d2r::SourceContext src = testscene::inspectedDemoSource(refExe);
    const std::string refData = testscene::layOutOtherMod(tmp_ / "기준\\mods\\게임모드");
    // The window's starting options.
    auto ref = testscene::installFrom(refExe, src, refData, testscene::kEscOff);
    ASSERT_FALSE(ref.err.failed()) << ref.err.text();
    const auto before = testsupport::treeListing(dataRoot_);

    HeldWrite write(tmp_ / "보류");
    ASSERT_NO_FATAL_FAILURE(startIdle());
    typeText(GetDlgItem(main_, idTargetEdit), modDir_);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo q = waitBox(main_);
    ASSERT_EQ(q.caption, "설치 확인") << q.text;
    ASSERT_TRUE(answerBox(q, IDYES));
    ASSERT_TRUE(write.held());
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);  // held before the first change

    std::map<std::string, std::string> atReturn;
    auto logOff = logOffDuringHeldWrite(main_, write, [&] { atReturn = testsupport::treeListing(dataRoot_); });
    EXPECT_EQ(logOff.query, TRUE) << "the session's end is never refused";
    EXPECT_FALSE(logOff.returnedWhileHeld) << "the process would end in the middle of a write";
    ASSERT_TRUE(logOff.returned);
    EXPECT_EQ(atReturn, testsupport::treeListing(ref.dataRoot));
    EXPECT_EQ(stateFiles(), 1u);
    MessageBoxInfo done = waitBox(main_);
    EXPECT_EQ(done.caption, "완료") << done.text;
    answerBox(done, IDOK);
}

// A log-off while the install's question is up: the question, whose box is
// still on screen, answers no, so WM_ENDSESSION comes back at once and
// nothing was written.
TEST_F(RobustWindow, LogOffAtTheInstallQuestion_AnsweredNoAndNothingWritten) {
    const auto before = testsupport::treeListing(dataRoot_);
    ASSERT_NO_FATAL_FAILURE(startIdle());
    typeText(GetDlgItem(main_, idTargetEdit), modDir_);
    ASSERT_TRUE(pressButton(main_, idInstall));
    MessageBoxInfo q = waitBox(main_);
    ASSERT_EQ(q.caption, "설치 확인") << q.text;
    EXPECT_EQ(sendTo(main_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // sendTo gives up after its timeout: a hold on the question would show as -1.
    EXPECT_EQ(sendTo(main_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF), 0);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\backups"));
    // The box's own yes comes too late: the question was answered already.
    answerBox(q, IDYES);
    MessageBoxInfo box = waitBox(main_);
    answerBox(box, IDOK);
    EXPECT_EQ(testsupport::treeListing(dataRoot_), before);
    EXPECT_EQ(stateFiles(), 0u);
}

// A fault while the target is resolved (the test seam stands for one: no
// folder gives it) comes back as the action's fault with its message, for the
// workers' actions and for the restore, which resolves on the window's own
// thread before its question. The window stays, usable, and nothing changes.
TEST_F(RobustWindow, FaultInTargetResolution_FaultResultAndTheWindowStays) {
    // A backup to restore, made without the seam.
    ASSERT_NO_FATAL_FAILURE(startIdle());
    MessageBoxInfo done = install(modDir_);
    ASSERT_EQ(done.caption, "완료") << done.text;
    ASSERT_TRUE(answerBox(done, IDOK));
    ASSERT_TRUE(waitFor([&] { return sendTo(GetDlgItem(main_, idBackupCombo), CB_GETCOUNT, 0, 0) == 1; }));
    stop(proc_);
    const auto installed = testsupport::treeListing(dataRoot_);
    const auto backupsBefore = testsupport::treeListing(appDir_ + "\\backups");

    {
        TestSeam seam(L"D2R_TEST_RESOLVE_FAULT", L"해석 중 장애");
        ASSERT_NO_FATAL_FAILURE(startIdle());
    }
    const std::string fault = "panic: 해석 중 장애";
    MessageBoxInfo box = install(modDir_);
    EXPECT_EQ(box.caption, "작업 실패");
    EXPECT_EQ(box.text, fault);
    ASSERT_TRUE(answerBox(box, IDOK));
    // The status box shows it as every failure, with the call stack below.
    const std::string shown = textOf(GetDlgItem(main_, idStatus));
    EXPECT_EQ(shown.rfind("오류: " + fault + "\r\n", 0), 0u) << shown;
    EXPECT_GT(shown.size(), fault.size() + 10);

    for (int button : {idInstallStatus, idUninstall}) {
        ASSERT_TRUE(pressButton(main_, button));
        box = waitBox(main_);
        EXPECT_EQ(box.caption, "작업 실패") << button;
        EXPECT_EQ(box.text, fault) << button;
        ASSERT_TRUE(answerBox(box, IDOK));
    }

    ASSERT_TRUE(waitFor([&] { return sendTo(GetDlgItem(main_, idBackupCombo), CB_GETCOUNT, 0, 0) == 1; }));
    clickButton(main_, idRestore);
    box = waitBox(main_);
    EXPECT_EQ(box.caption, "백업 복구");
    EXPECT_EQ(box.text, fault);
    ASSERT_TRUE(answerBox(box, IDOK));

    // Still there and idle, and nothing was written.
    EXPECT_EQ(findMainWindow(proc_.pid), main_);
    EXPECT_TRUE(waitFor([&] { return isEnabled(main_, idInstall); }));
    EXPECT_EQ(testsupport::treeListing(dataRoot_), installed);
    EXPECT_EQ(testsupport::treeListing(appDir_ + "\\backups"), backupsBefore);
}
