// Drives the real VelmoraInstaller.exe through its command line: laid out in a
// temporary folder next to a copy of the demo install source, started as a
// child process with its standard handles redirected to files and pipes.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/actions/status.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/game_check.h"
#include "installer/places/source.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_retention.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "installer/store/created_folders.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"
#include "platform/crash_exit.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/session_end.h"
#include "platform/wide.h"
#include "tests/child_process.h"
#include "tests/esc_edits.h"
#include "tests/status_marks_cases.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"
#include "tests/ui_automation.h"
#include "ui/command_line.h"

using namespace d2r;
using testscene::restoreInto;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testscene::filesOf;
using testscene::Listing;
using testsupport::Args;
using testsupport::Child;
using testsupport::Outcome;
using testsupport::quoted;

// What follows the success text of an install or a restore into dataRoot:
// the game check's problems named, the launch lines and the marked check.
std::string gameCheckTail(const std::string& dataRoot) {
    const GameCheck check = checkGameLoad(dataRoot);
    return gameCheckNotice(check) + gameCheckText(check);
}

constexpr const char* kInstanceLock = "Global\\InGameTamberlin_DataInstaller_v1";
constexpr const char* kPrompt = "예(y) / 아니오(n): ";
constexpr const char* kPlanning = "대상을 검사하고 설치 계획을 생성하고 있습니다...\r\n";
constexpr const char* kInspectLines =
    "설치 원본을 검사하고 있습니다...\r\n검사 성공\r\n- EXE 옆 data/ 구조 정상\r\n- ESC variant 정상\r\n"
    "- runtime vanilla 3종 정상\r\n- 재시작 버튼 기본 배열: 정배열\r\n- source session fingerprint 저장 완료\r\n";

using testsupport::contains;

// The text with every line break as CR LF, as the installer writes it.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A lock held by tests/tools/hold_lock.exe, a process of its own.
class HeldLock {
public:
    HeldLock(const std::string& name, const TempDir& dir)
        : ready_(dir / ("ready-" + std::to_string(++counter_))), release_(ready_ + "-release") {
        proc_ = testsupport::startSibling("hold_lock.exe",
                                          "\"" + name + "\" \"" + ready_ + "\" \"" + release_ + "\"");
    }
    ~HeldLock() {
        writeBytes(release_, "");
        if (proc_) testsupport::waitExit(proc_);
    }
    bool held() const { return proc_ && testsupport::waitForFile(ready_); }

private:
    static inline int counter_ = 0;
    std::string ready_, release_;
    void* proc_ = nullptr;
};

// The installer next to the demo install source, another mod's folder as the
// target, all below folders with Korean names.
class CommandLine : public ::testing::Test {
protected:
    TempDir dir_{"cli"};
    std::string appDir_ = dir_ / "설치기";
    std::string exe_ = appDir_ + "\\VelmoraInstaller.exe";
    std::string modDir_ = dir_ / "게임\\mods\\OtherMod";
    std::string dataRoot_ = modDir_ + "\\OtherMod.mpq\\data";

    void SetUp() override {
        ASSERT_EQ(testsupport::layOutInstaller(appDir_), exe_) << "build VelmoraInstaller first";
        testscene::layOutOtherMod(modDir_);
    }

    Outcome run(const Args& args, const std::string& input = "") { return runExe(exe_, args, input); }
    Outcome runExe(const std::string& exe, const Args& args, const std::string& input = "") {
        Child c(exe, args, dir_.path(), input);
        EXPECT_TRUE(c.started());
        return c.finish();
    }
    Outcome runRaw(const std::string& rawTail) {
        Child c(exe_, {}, dir_.path(), "", false, *wide(rawTail));
        EXPECT_TRUE(c.started());
        return c.finish();
    }
    Listing target() const { return treeListing(dataRoot_); }
    std::vector<std::string> backups() const {
        auto l = ListBackups(appDir_, "", std::nullopt);
        return l.isOk() ? l.value() : std::vector<std::string>{};
    }
    std::string stateText() const { return readBytes(statePath(appDir_, dataRoot_)); }
    // Three installs (ESC off, on, off), so three backups, newest first.
    std::vector<std::string> threeBackups() {
        for (const char* esc : {"off", "on", "off"}) {
            Outcome o = run({"install", modDir_, "--esc", esc, "--yes"});
            EXPECT_EQ(o.code, 0u) << o.err;
        }
        return backups();
    }
    size_t failureLogs() const { return testscene::failureLogs(appDir_).size(); }
    // Nothing of the installer's own was written, and the target is as before.
    void expectUntouched(const Listing& before) const {
        EXPECT_EQ(target(), before);
        EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\backups"));
        EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\installer_state"));
        EXPECT_EQ(failureLogs(), 0u);
    }
    std::string question(const Options& o, const std::string& dataRoot) const {
        return kPlanning + crlf(installConfirmationText(dataRoot, o)) + "\r\n";
    }
    // The question as it is asked: on standard error, the planning line
    // before it on standard output.
    std::string asked(const Options& o) const { return crlf(installConfirmationText(dataRoot_, o)) + "\r\n"; }
};

Options opts(bool esc, bool exit, bool restart, const std::string& order) {
    return Options{esc, exit, restart, parseRestartOrder(order)};
}

}  // namespace

// The command line's install leaves exactly the tree that the shared install
// leaves in an identical copy of the same mod, with the window's texts.
TEST_F(CommandLine, InstallYes_IntoOtherMod_SameTreeAsTheSharedInstall) {
    struct Case {
        Args flags;
        Options effective;
    };
    const Case cases[] = {
        {{}, opts(false, true, true, kOrderNormalToHell)},
        {{"--ESC", "on", "--exit-button", "on", "--order", "reverse"}, opts(true, true, true, kOrderHellToNormal)},
        {{"--esc=on", "--restart-buttons", "off"}, opts(true, true, false, kOrderNormalToHell)},
        {{"--exit-button", "off", "--order=Reverse"}, opts(false, false, true, kOrderHellToNormal)},
    };
    // The reference: the same install, in process, into a copy of the mod.
    const std::string refExe = dir_ / "기준\\설치기";
    const SourceContext src = testscene::inspectedDemoSource(refExe);
    for (const auto& c : cases) {
        std::string flagsText;
        for (const auto& f : c.flags) flagsText += f + " ";
        SCOPED_TRACE(flagsText);
        // Each round installs into a fresh copy of the mod and compares the
        // whole tree, folders included.
        const std::string round = std::to_string(&c - cases);
        const std::string refMod = dir_ / ("기준\\mods\\" + round + "\\OtherMod");
        const std::string mod = dir_ / ("게임\\mods\\" + round + "\\OtherMod");
        testscene::layOutOtherMod(refMod);
        const std::string data = testscene::layOutOtherMod(mod);
        auto ref = testscene::installFrom(refExe, src, refMod, c.effective);
        ASSERT_FALSE(ref.err.failed()) << ref.err.text();

        const Listing before = treeListing(data);
        const size_t backupsBefore = backups().size();
        Args args{"install", mod};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back("--yes");
        Outcome o = run(args);
        EXPECT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(o.err, "");
        const auto listed = backups();
        ASSERT_EQ(listed.size(), backupsBefore + 1);
        EXPECT_EQ(o.out, kInspectLines + question(c.effective, data) + "예 (--yes)\r\n설치가 완료되었습니다.\r\n백업: " +
                             listed[0] + gameCheckTail(data) + "\r\n");
        EXPECT_NE(treeListing(data), before);
        EXPECT_EQ(treeListing(data), treeListing(ref.dataRoot));
        EXPECT_FALSE(readBytes(statePath(appDir_, data)).empty());
        EXPECT_EQ(failureLogs(), 0u);
        EXPECT_TRUE(AcquireNamedMutex(targetMutexName(data)).isOk());
    }
}

TEST_F(CommandLine, InstallQuestion_AnsweredFromInput) {
    struct Case {
        const char* input;
        unsigned long code;
        const char* echoed;  // the answer lines as the output shows them
    };
    const Case cases[] = {
        {"n\r\n", 3, "n\r\n"},
        {"아니오\n", 3, "아니오\r\n"},
        {"", 3, "\r\n"},                                                        // the end of the input
        {"maybe\n", 3, "maybe\r\ny 또는 n으로 답하세요.\r\n예(y) / 아니오(n): \r\n"},  // then the end
        {"\xEF\xBB\xBFYes\r\n", 0, "Yes\r\n"},
        {"what?\n예\n", 0, "what?\r\ny 또는 n으로 답하세요.\r\n예(y) / 아니오(n): 예\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Listing before = target();
        Outcome o = run({"install", modDir_}, c.input);
        EXPECT_EQ(o.code, c.code) << o.err;
        const std::string exchange = asked(opts(false, true, true, kOrderNormalToHell)) + kPrompt + c.echoed;
        if (c.code == 3) {
            EXPECT_EQ(o.out, kInspectLines + std::string(kPlanning));
            EXPECT_EQ(o.err, exchange + "오류: 사용자가 설치를 취소했습니다\r\n");
            expectUntouched(before);
        } else {
            ASSERT_EQ(backups().size(), 1u);
            EXPECT_EQ(o.err, exchange);
            EXPECT_EQ(o.out, kInspectLines + std::string(kPlanning) + "설치가 완료되었습니다.\r\n백업: " + backups()[0] +
                                 gameCheckTail(dataRoot_) + "\r\n");
            EXPECT_NE(target(), before);
            ASSERT_FALSE(restoreInto(appDir_, backups()[0], dataRoot_).failed());
            testsupport::removeTree(appDir_ + "\\backups");
            testsupport::removeTree(appDir_ + "\\installer_state");
        }
    }
}

TEST_F(CommandLine, Restore_ByFolderNameThenByPath_TargetAsEachBackupHoldsIt) {
    const Listing t0 = target();
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const Listing t1 = target();
    const std::string s1 = stateText();
    const std::string installBackup = backups().at(0);

    // A folder name, in other letter case, answered at the question.
    std::string name = installBackup.substr(installBackup.find_last_of('\\') + 1);
    for (char& ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    Outcome byName = run({"restore", name, modDir_}, "y\n");
    EXPECT_EQ(byName.code, 0u) << byName.err;
    EXPECT_EQ(byName.err, crlf("선택 백업으로 대상 파일을 복구합니다.\n\n이 백업 이후 같은 파일에 적용한 다른 모드의 수정도 함께 "
                               "되돌아갑니다.\n\n계속하시겠습니까?\n" + std::string(kPrompt) + "y\n"));
    EXPECT_EQ(byName.out, crlf("백업을 검증하고 복구하고 있습니다...\n백업 복구가 완료되었습니다.\n복구 원본: " +
                              installBackup) +
                              gameCheckTail(dataRoot_) + "\r\n");
    EXPECT_EQ(filesOf(target()), filesOf(t0));
    EXPECT_EQ(stateText(), encodeState(newState(dataRoot_)));

    // The full path the listing shows, with --yes: back to the installed files.
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 2u);
    Outcome byPath = run({"restore", listed[0] + "\\", modDir_, "--yes"});
    EXPECT_EQ(byPath.code, 0u) << byPath.err;
    EXPECT_TRUE(contains(byPath.out, "예 (--yes)\r\n백업을 검증하고 복구하고 있습니다...\r\n백업 복구가 완료되었습니다.\r\n"
                                     "복구 원본: " + listed[0] + "\r\n"))
        << byPath.out;
    EXPECT_EQ(target(), t1);
    EXPECT_EQ(stateText(), s1);
    EXPECT_EQ(failureLogs(), 0u);
}

// Only a backup of the verified listing is ever restored, whatever the
// argument names.
TEST_F(CommandLine, Restore_NotAListedBackup_RefusedAndNothingWritten) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string good = backups().at(0);
    // A faithful copy outside "backups", and a copy inside it with one file
    // changed: neither is in the listing.
    const std::string outside = dir_ / "다른 곳\\copy";
    testsupport::copyTree(good, outside);
    const std::string tampered = appDir_ + "\\backups\\2000-01-01_000000.000_BeforeInstall";
    testsupport::copyTree(good, tampered);
    writeBytes(tampered + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{}");
    const Listing t1 = target();
    const std::string s1 = stateText();
    const std::string goodName = good.substr(good.find_last_of('\\') + 1);
    for (const std::string& arg : {outside, tampered, std::string("2000-01-01_000000.000_BeforeInstall"),
                                   std::string(".."), std::string("backups"), good + "\\files",
                                   appDir_ + "\\backups\\..\\backups\\x\\..\\..\\" + goodName + "\\files\\..\\..",
                                   std::string("없는 백업")}) {
        SCOPED_TRACE(arg);
        Outcome o = run({"restore", arg, modDir_, "--yes"});
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "오류: 검증된 백업 목록에 없는 백업입니다: " + arg +
                             "\r\nbackups 명령으로 검증된 백업을 확인하세요.\r\n");
        EXPECT_EQ(target(), t1);
        EXPECT_EQ(stateText(), s1);
        EXPECT_EQ(backups().size(), 1u);
    }
}

TEST_F(CommandLine, TargetLockHeld_InstallAndRestoreFailWithLockMessage) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string backup = backups().at(0);
    const Listing t1 = target();
    HeldLock lock(targetMutexName(dataRoot_), dir_);
    ASSERT_TRUE(lock.held());
    // A status waits for nobody either: it never reads an install half done.
    for (const Args& args : {Args{"install", modDir_, "--yes"}, Args{"restore", backup, modDir_, "--yes"},
                             Args{"uninstall", modDir_, "--yes"}, Args{"status", modDir_}}) {
        SCOPED_TRACE(args[0]);
        Outcome o = run(args);
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.err, "오류: 다른 설치 작업이 이미 실행 중입니다\r\n");
        EXPECT_EQ(target(), t1);
        EXPECT_EQ(backups().size(), 1u);
        EXPECT_EQ(failureLogs(), 0u);
    }
}

// A fault while the target is resolved (the test seam stands for one: no
// folder gives it) comes back as the action's fault, with its message and
// the call stack, and ends the command with 1 like any failure: nothing is
// written and the process is not torn down by it.
TEST_F(CommandLine, FaultInTargetResolution_FaultResultWithItsMessage) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string backup = backups().at(0);
    const Listing t1 = target();
    uiauto::TestSeam seam(L"D2R_TEST_RESOLVE_FAULT", L"해석 중 장애");
    for (const Args& args : {Args{"install", modDir_, "--yes"}, Args{"install", modDir_, "--dry-run"},
                             Args{"restore", backup, modDir_, "--yes"}, Args{"uninstall", modDir_, "--yes"},
                             Args{"status", modDir_}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Outcome o = run(args);
        EXPECT_EQ(o.code, 1u);
        const std::string head = "오류: panic: 해석 중 장애\r\n";
        EXPECT_EQ(o.err.substr(0, head.size()), head) << o.err;
        EXPECT_GT(o.err.size(), head.size()) << "the call stack follows";
        EXPECT_EQ(target(), t1);
        EXPECT_EQ(backups().size(), 1u);
    }
}

// A crash on a thread other than the main one (the test seam makes one: no
// sound build does) ends the process at once with the crash code and one line
// on standard error, never with success or a list, and never waits in a
// debugger. A C++ exception that leaves its thread ends the same way, not with
// the runtime's 3, which would read as a question answered no.
TEST_F(CommandLine, CrashOnAWorkerThread_EndsWithTheCrashCodeAndOneLine) {
    for (const wchar_t* how : {L"fault", L"throw"}) {
        SCOPED_TRACE(narrow(how));
        uiauto::TestSeam seam(L"D2R_TEST_CRASH", how);
        for (const Args& args : {Args{"backups"}, Args{"status", modDir_}}) {
            Child c(exe_, args, dir_.path(), "");
            ASSERT_TRUE(c.started());
            Outcome o = c.finish(true);
            EXPECT_EQ(o.code, kCrashExitCode) << o.err;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err.rfind("오류: 처리되지 않은 예외로 프로그램을 끝냅니다 (unhandled exception: ", 0), 0u) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}

// The leftover of an interrupted run beside a file the install or the restore
// would change: refused before any backup, saying what it is and what to do,
// with nothing written anywhere. Removed, both go through.
TEST_F(CommandLine, LeftoverBesideTargetFile_InstallAndRestoreRefusedBeforeAnyChange) {
    const std::string hud = dataRoot_ + "\\global\\ui\\layouts\\hudpanelhd.json";
    const std::string hint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
    const Listing original = target();
    writeBytes(hud + ".data_installer_tmp", "left by a run that was cut off");
    const Listing t0 = target();
    Outcome install = run({"install", modDir_, "--yes"});
    EXPECT_EQ(install.code, 1u);
    EXPECT_EQ(install.err, "오류: 잔여 tmp 파일이 있습니다: " + hud + ".data_installer_tmp\r\n" + hint + "\r\n");
    expectUntouched(t0);

    ASSERT_FALSE(fs::removeFile(hud + ".data_installer_tmp").failed());
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string backup = backups().at(0);
    writeBytes(hud + ".data_installer_old", "left by a run that was cut off");
    const Listing t1 = target();
    const std::string s1 = stateText();
    Outcome restore = run({"restore", backup, modDir_, "--yes"});
    EXPECT_EQ(restore.code, 1u);
    EXPECT_EQ(restore.err, "오류: 잔여 old 파일이 있습니다: " + hud + ".data_installer_old\r\n" + hint + "\r\n");
    EXPECT_EQ(target(), t1);
    EXPECT_EQ(stateText(), s1);
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_EQ(failureLogs(), 0u);

    ASSERT_FALSE(fs::removeFile(hud + ".data_installer_old").failed());
    Outcome again = run({"restore", backup, modDir_, "--yes"});
    EXPECT_EQ(again.code, 0u) << again.err;
    EXPECT_EQ(filesOf(target()), filesOf(original));
}

// A target the install would refuse after its question: the dry run runs the
// same checks, gives the same refusal and ends with 1, writing nothing; once
// the cause is gone, both go through.
TEST_F(CommandLine, DryRun_TargetTheInstallRefuses_SameRefusalAndExit1) {
    const std::string hud = dataRoot_ + "\\global\\ui\\layouts\\hudpanelhd.json";
    const std::string leftoverHint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
    struct Case {
        const char* name;
        // Makes the target refused; gives what undoes it, or nothing where
        // this machine cannot make it (the case is then skipped).
        std::function<std::function<void()>()> arrange;
        std::string refusal;
    };
    const Case cases[] = {
        {"read-only HUD panel",
         [&]() -> std::function<void()> {
             SetFileAttributesW(wide(hud)->c_str(), FILE_ATTRIBUTE_READONLY);
             return [&] { SetFileAttributesW(wide(hud)->c_str(), FILE_ATTRIBUTE_NORMAL); };
         },
         "읽기 전용 파일이라 바꿀 수 없습니다: " + hud + ". 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요"},
        {"leftover temporary file",
         [&]() -> std::function<void()> {
             writeBytes(hud + ".data_installer_tmp", "left by a run that was cut off");
             return [&] { (void)fs::removeFile(hud + ".data_installer_tmp"); };
         },
         "잔여 tmp 파일이 있습니다: " + hud + ".data_installer_tmp\r\n" + leftoverHint},
        {"leftover old copy",
         [&]() -> std::function<void()> {
             writeBytes(hud + ".data_installer_old", "left by a run that was cut off");
             return [&] { (void)fs::removeFile(hud + ".data_installer_old"); };
         },
         "잔여 old 파일이 있습니다: " + hud + ".data_installer_old\r\n" + leftoverHint},
        {"folder that takes no file (immutable)",
         [&]() -> std::function<void()> {
             auto locked = std::make_shared<testsupport::ImmutableFolder>(dataRoot_);
             if (!locked->on) return {};
             return [locked]() mutable { locked.reset(); };
         },
         "대상 폴더에 쓸 권한이 없습니다: " + dataRoot_ +
             ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto undo = c.arrange();
        if (!undo) {
            std::printf("skipped: %s (chattr +i is not available here)\n", c.name);
            continue;
        }
        const Listing before = target();
        Outcome dry = run({"install", modDir_, "--dry-run"});
        EXPECT_EQ(dry.code, 1u) << dry.out;
        EXPECT_EQ(dry.err, "오류: " + c.refusal + "\r\n");
        EXPECT_EQ(dry.out, std::string(kInspectLines) + kPlanning);
        expectUntouched(before);
        Outcome real = run({"install", modDir_, "--yes"});
        EXPECT_EQ(real.code, 1u);
        EXPECT_EQ(real.err, dry.err);
        expectUntouched(before);
        undo();

        Outcome cleared = run({"install", modDir_, "--dry-run"});
        EXPECT_EQ(cleared.code, 0u) << cleared.err;
        EXPECT_TRUE(contains(cleared.out, "\r\n[변경] global/ui/layouts/hudpanelhd.json\r\n")) << cleared.out;
    }
}

// A shared layout nested as deep as a layout may be, many times over, would
// write thousands of times its size in the indented form: the dry run and the
// install both refuse it by name, after work in proportion to its size, and
// change nothing.
TEST_F(CommandLine, DeeplyNestedLayout_RefusedByDryRunAndInstall) {
    std::string chains;
    for (int i = 0; i < 24; ++i) chains += std::string(kMaxJSONDepth - 2, '[') + std::string(kMaxJSONDepth - 2, ']') + ",";
    const std::string layout = "{\"name\": \"Deep\", \"children\": [], \"deep\": [" + chains + "]}";
    const std::string expected = "레이아웃이 너무 깊이 중첩되어 있어 출력 형식으로 쓸 수 없습니다: 읽은 " +
                                 std::to_string(layout.size()) + "바이트가 들여쓰기로 " +
                                 std::to_string(layout.size() * kLayoutGrowth + kLayoutGrowthFloor) +
                                 "바이트를 넘습니다";
    for (const char* rel : {"global/ui/layouts/hudpanelhd.json", "global/ui/layouts/pauselayouthd.json"}) {
        SCOPED_TRACE(rel);
        std::string path = dataRoot_ + "\\" + rel;
        std::replace(path.begin(), path.end(), '/', '\\');
        const bool existed = fs::exists(path);
        const std::string original = readBytes(path);
        writeBytes(path, layout);
        const Listing before = target();
        for (const Args& args : {Args{"install", modDir_, "--esc", "on", "--dry-run"},
                                 Args{"install", modDir_, "--esc", "on", "--yes"}}) {
            Outcome o = run(args);
            EXPECT_EQ(o.code, 1u) << o.out;
            EXPECT_EQ(o.err, "오류: " + std::string(rel) + ": " + expected + "\r\n");
            expectUntouched(before);
        }
        EXPECT_TRUE(backups().empty());
        if (existed) {
            writeBytes(path, original);
        } else {
            ASSERT_FALSE(fs::removeFile(path).failed());
        }
    }
    Outcome cleared = run({"install", modDir_, "--esc", "on", "--dry-run"});
    EXPECT_EQ(cleared.code, 0u) << cleared.err;
}

// The program-wide lock: while one copy works, window or command line, a
// second refuses every command that writes or inspects.
TEST_F(CommandLine, SecondInstance_RefusedWhileTheFirstWaitsAtItsQuestion) {
    const Listing before = target();
    Child first(exe_, {"install", modDir_}, dir_.path(), "", true);
    ASSERT_TRUE(first.started());
    for (int waited = 0; waited < 60000 && !contains(first.err(), kPrompt); waited += 50) Sleep(50);
    ASSERT_TRUE(contains(first.err(), kPrompt)) << first.err();
    for (const Args& args : {Args{"inspect"}, Args{"install", modDir_, "--yes"},
                             Args{"restore", "x", modDir_, "--yes"}}) {
        SCOPED_TRACE(args[0]);
        Outcome o = run(args);
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "중복 실행: 다른 설치 작업이 이미 실행 중입니다\r\n");
    }
    // Help needs no lock.
    EXPECT_EQ(run({"--help"}).code, 0u);
    first.type("n\n");
    Outcome o = first.finish();
    EXPECT_EQ(o.code, 3u);
    expectUntouched(before);
    // The lock went with the first copy.
    EXPECT_EQ(run({"inspect"}).code, 0u);
}

// Log-off and shut-down reach a program with windows only as window
// messages, to its hidden window here. In the middle of an install's write,
// WM_ENDSESSION comes back only once the install is whole: at that moment the
// target is the complete install, with no leftover beside any file.
TEST_F(CommandLine, LogOffWhileInstallWrites_EndSessionWaitsForTheWholeInstall) {
    const std::string refExe = dir_ / "기준\\설치기";
    const std::string refMod = dir_ / "기준\\mods\\OtherMod";
    const SourceContext src = testscene::inspectedDemoSource(refExe);
    testscene::layOutOtherMod(refMod);
    auto ref = testscene::installFrom(refExe, src, refMod, testscene::kEscOff);
    ASSERT_FALSE(ref.err.failed()) << ref.err.text();
    const Listing before = target();

    uiauto::HeldWrite write(dir_ / "보류");
    Child c(exe_, {"install", modDir_, "--yes"}, dir_.path(), "");
    ASSERT_TRUE(c.started());
    ASSERT_TRUE(write.held()) << c.err();
    auto windows = uiauto::topWindows(SessionEndWatch::kWindowClass, c.pid(), false);
    ASSERT_EQ(windows.size(), 1u) << "no hidden top-level window takes the session's end";
    EXPECT_EQ(target(), before);  // held before the first change

    Listing atReturn;
    std::string stateAtReturn;
    auto logOff = uiauto::logOffDuringHeldWrite(windows[0], write, [&] {
        atReturn = target();
        stateAtReturn = stateText();
    });
    EXPECT_EQ(logOff.query, TRUE) << "the session's end is never refused";
    EXPECT_FALSE(logOff.returnedWhileHeld) << "the process would end in the middle of a write";
    ASSERT_TRUE(logOff.returned);
    EXPECT_EQ(atReturn, treeListing(ref.dataRoot));
    EXPECT_FALSE(stateAtReturn.empty());

    Outcome o = c.finish();
    EXPECT_EQ(o.code, 0u) << o.err;
    EXPECT_EQ(target(), treeListing(ref.dataRoot));
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_EQ(failureLogs(), 0u);
}

// Under Wine no session ends by asking windows, so the command line starts
// no window system for one: at the question of an install no hidden window
// stands, unless the tests' seam switch asks for it (as the test above does).
TEST_F(CommandLine, InstallUnderWine_NoSessionEndWindowWithoutTheSeamSwitch) {
    for (bool seams : {false, true}) {
        SCOPED_TRACE(seams ? "seams on" : "seams off");
        std::optional<uiauto::TestSeam> seam;
        if (seams) seam.emplace(L"D2R_TEST_UNUSED", L"1");
        Child c(exe_, {"install", modDir_}, dir_.path(), "", true);
        seam.reset();
        ASSERT_TRUE(c.started());
        for (int waited = 0; waited < 60000 && !contains(c.err(), kPrompt); waited += 50) Sleep(50);
        ASSERT_TRUE(contains(c.err(), kPrompt)) << c.err();
        // The window is made beside the reading steps; by the question it stands if it ever will.
        size_t found = 0;
        for (int waited = 0; waited < 1500 && found == 0; waited += 50) {
            found = uiauto::topWindows(SessionEndWatch::kWindowClass, c.pid(), false).size();
            Sleep(50);
        }
        EXPECT_EQ(found, seams ? 1u : 0u);
        c.type("n\n");
        EXPECT_EQ(c.finish().code, 3u);
    }
}

// The held-write seam's variable alone, as a player's environment might hold
// it, holds nothing: test seams count only with their switch.
TEST_F(CommandLine, HeldWriteVariableWithoutSeamSwitch_InstallNotHeld) {
    uiauto::HeldWrite write(dir_ / "보류", false);
    Outcome o = run({"install", modDir_, "--yes"});
    EXPECT_EQ(o.code, 0u) << o.err;
    EXPECT_FALSE(write.held(0));
    EXPECT_EQ(backups().size(), 1u);
}

// A target, or the installer's own folder, reached through a link is
// refused, and the message names the real path, where the same command then
// goes through.
TEST_F(CommandLine, ThroughLink_RefusedNamingTheRealPathThatWorks) {
    const std::string mods = d2r::paths::dirName(modDir_);
    const std::string link = dir_ / "링크 mods";
    if (!testsupport::makeUnixSymlink(mods, link)) GTEST_SKIP() << "no Unix symlinks here";
    const Listing before = target();
    const std::string realMod = longPathSpelling(modDir_);
    Outcome o = run({"install", link + "\\OtherMod", "--yes"});
    EXPECT_EQ(o.code, 1u);
    EXPECT_EQ(o.err, "오류: junction/symlink/reparse 경로는 사용할 수 없습니다: " + link + ". 링크가 가리키는 실제 경로: " +
                         realMod + ". 설치기는 그 경로에서 동작합니다: 대상 폴더에 그 경로를 입력하세요\r\n");
    EXPECT_EQ(target(), before);
    EXPECT_EQ(run({"install", realMod, "--yes"}).code, 0u);

    const std::string appLink = dir_ / "링크 설치기";
    ASSERT_TRUE(testsupport::makeUnixSymlink(appDir_, appLink));
    Outcome inspect = runExe(appLink + "\\VelmoraInstaller.exe", {"inspect"});
    EXPECT_EQ(inspect.code, 1u);
    EXPECT_NE(inspect.err.find(": " + appLink + ". 설치기 폴더의 실제 경로: " + longPathSpelling(appDir_) +
                               ". 설치기는 그 경로에서 동작합니다: "),
              std::string::npos)
        << inspect.err;
    EXPECT_EQ(run({"inspect"}).code, 0u);
}

TEST_F(CommandLine, InstanceLockHeldByAnotherProcess_Refused) {
    HeldLock lock(kInstanceLock, dir_);
    ASSERT_TRUE(lock.held());
    Outcome o = run({"inspect"});
    EXPECT_EQ(o.code, 1u);
    EXPECT_EQ(o.err, "중복 실행: 다른 설치 작업이 이미 실행 중입니다\r\n");
}

// An open window holds the program-wide lock for its whole life: the
// commands that only read still run beside it, the per-target lock being free
// while the window is idle; a command that writes is still refused.
TEST_F(CommandLine, WindowHoldsInstanceLock_StatusAndBackupsRun_InstallRefused) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const Listing before = target();
    HeldLock lock(kInstanceLock, dir_);
    ASSERT_TRUE(lock.held());

    Outcome status = run({"status", modDir_});
    EXPECT_EQ(status.code, 0u) << status.err;
    EXPECT_TRUE(contains(status.out, kSummaryIntact)) << status.out;
    EXPECT_EQ(status.err, "");

    Outcome listed = run({"backups"});
    EXPECT_EQ(listed.code, 0u) << listed.err;
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_TRUE(contains(listed.out, paths::baseName(backups()[0]))) << listed.out;

    for (const Args& args : {Args{"install", modDir_, "--yes"}, Args{"uninstall", modDir_, "--yes"}}) {
        SCOPED_TRACE(args[0]);
        Outcome o = run(args);
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.err, "중복 실행: 다른 설치 작업이 이미 실행 중입니다\r\n");
    }
    EXPECT_EQ(target(), before);
    EXPECT_EQ(backups().size(), 1u);
}

// An install with the options already installed changes nothing: it says so,
// asks nothing, makes no backup and ends with 0.
TEST_F(CommandLine, InstallAgainWithTheSameOptions_SaysSoNoQuestionNoBackup) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const Listing before = target();
    const std::string state = stateText();
    Outcome again = run({"install", modDir_});  // no --yes and no input: a question would be answered no
    EXPECT_EQ(again.code, 0u) << again.err;
    EXPECT_TRUE(contains(again.out, "이미 같은 옵션으로 설치되어 있어 바꿀 것이 없습니다\r\n대상: " + dataRoot_)) << again.out;
    EXPECT_FALSE(contains(again.err, kPrompt)) << again.err;
    EXPECT_EQ(target(), before);
    EXPECT_EQ(stateText(), state);
    EXPECT_EQ(backups().size(), 1u);
    // Other options do change something: that install asks as before.
    Outcome other = run({"install", modDir_, "--esc", "on"});
    EXPECT_EQ(other.code, 3u) << other.out;
}

// The report prints its text, then where it saved the same text; it only
// reads, so it runs while another copy (an open window) holds the
// program-wide lock.
TEST_F(CommandLine, Report_TextThenPath_SavedBesideTheExe_NothingElseChanged) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    // Listed before the tree is taken: the list of backups remembers its
    // verdicts in the installer folder; the report only reads them.
    const std::string newest = paths::baseName(backups().front());
    const Listing app = treeListing(appDir_), target = this->target();
    HeldLock lock(kInstanceLock, dir_);
    ASSERT_TRUE(lock.held());

    for (const Args& args : {Args{"report", modDir_}, Args{"REPORT"}}) {
        SCOPED_TRACE(args.size());
        Outcome o = run(args);
        EXPECT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(o.err, "");
        const std::string saved = "진단 정보를 저장했습니다: ";
        const size_t last = o.out.rfind(saved);
        ASSERT_NE(last, std::string::npos) << o.out;
        ASSERT_EQ(o.out.substr(o.out.size() - 2), "\r\n");
        const std::string path = o.out.substr(last + saved.size(), o.out.size() - 2 - last - saved.size());
        EXPECT_EQ(paths::dirName(path), appDir_);
        EXPECT_EQ(paths::baseName(path).rfind("진단정보_", 0), 0u) << path;
        // The file holds exactly the printed text, for Notepad.
        const std::string file = readBytes(path);
        ASSERT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(file.substr(3) + "\r\n", o.out.substr(0, last));
        EXPECT_TRUE(contains(file, "■ 설치 원본 검사\r\n검사 성공\r\n"));
        EXPECT_TRUE(contains(file, "%USERPROFILE%"));
        if (args.size() == 2) {
            // The summary first, as status prints it.
            EXPECT_TRUE(contains(file, "■ 설치 상태와 게임 검사\r\n설치되어 있고 온전합니다: "));
            EXPECT_TRUE(contains(file, "\r\n대상: "));
        } else {
            EXPECT_TRUE(contains(file, "■ 설치 상태와 게임 검사\r\n대상 폴더가 없어 건너뜁니다\r\n"));
        }
        EXPECT_TRUE(contains(file, "■ 검증된 백업 (최신순)\r\n" + newest + "\r\n"));
        // Nothing else changed: the installer's folder holds one file more.
        Listing now = treeListing(appDir_);
        EXPECT_EQ(now.erase(paths::baseName(path)), 1u);
        EXPECT_EQ(now, app);
        EXPECT_EQ(this->target(), target);
        (void)fs::removeFile(path);
    }
}

TEST_F(CommandLine, ExitCodesAndMessages) {
    struct Case {
        Args args;
        unsigned long code;
        std::string outStart, errStart;
    };
    const std::string usageStart = "사용법:\r\n  VelmoraInstaller.exe ";
    const Case cases[] = {
        {{"--help"}, 0, usageStart, ""},
        {{"install", "--HELP"}, 0, usageStart, ""},
        {{"inspect"}, 0, kInspectLines, ""},
        {{"backups"}, 0, "", "검증된 백업이 없습니다.\r\n"},
        {{"frobnicate"}, 2, "", "명령줄 오류: 알 수 없는 명령입니다: frobnicate\r\n\r\n" + usageStart},
        {{"install"}, 2, "", "명령줄 오류: 설치할 대상 폴더를 지정하세요\r\n\r\n" + usageStart},
        {{"install", modDir_, "--esc"}, 2, "", "명령줄 오류: --esc 옵션에 값이 없습니다 (on 또는 off)\r\n"},
        {{"install", modDir_, "--esc", "on", "--exit-button", "off", "--yes"}, 2, "",
         "명령줄 오류: --esc on은 종료버튼을 켭니다: --exit-button off와 함께 쓸 수 없습니다\r\n"},
        {{"install", modDir_, "--yes", "--yes"}, 2, "", "명령줄 오류: 옵션이 두 번 지정되었습니다: --yes\r\n"},
        // The refusal, then the folder and the fix, in the command line's words.
        {{"install", dir_ / "없는 폴더", "--yes"}, 1, kInspectLines,
         "오류: 선택한 대상 폴더가 존재하지 않습니다\r\n없는 폴더입니다: " + (dir_ / "없는 폴더") +
             ". 경로를 확인하세요. 새로 만들려면 --no-mod-folder와 함께 그 위 폴더를 지정하세요.\r\n"},
        {{"restore", "x", dir_ / "없는 폴더", "--yes"}, 1, "", "오류: 검증된 백업 목록에 없는 백업입니다: x\r\n"},
        {{"import"}, 2, "", "명령줄 오류: 가져올 이전 설치기 폴더를 지정하세요\r\n\r\n" + usageStart},
        {{"import", dir_ / "없는 폴더"}, 1, "이전 설치기의 기록을 가져오고 있습니다...\r\n",
         "오류: 가져올 이전 설치기 폴더가 존재하지 않습니다: " + dir_ / "없는 폴더" + "\r\n"},
        {{"import", appDir_}, 1, "", "오류: 가져올 폴더가 이 설치기 폴더와 같습니다: " + appDir_ + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const Listing before = target();
        Outcome o = run(c.args);
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_EQ(o.out.substr(0, c.outStart.size()), c.outStart) << o.out;
        EXPECT_EQ(o.err.substr(0, c.errStart.size()), c.errStart) << o.err;
        if (c.code != 0) {
            EXPECT_EQ(target(), before);
        }
    }
}

TEST_F(CommandLine, SourceMissing_InspectAndInstallFailBeforeTheTarget) {
    testsupport::removeTree(appDir_ + "\\data");
    const Listing before = target();
    for (const Args& args : {Args{"inspect"}, Args{"install", modDir_, "--yes"}}) {
        SCOPED_TRACE(args[0]);
        Outcome o = run(args);
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.out, "설치 원본을 검사하고 있습니다...\r\n");
        EXPECT_EQ(o.err, "오류: EXE 옆 data 폴더를 찾을 수 없습니다\r\n");
        expectUntouched(before);
    }
}

// Explorer's "Copy as path" puts quotes around the path; pasted into a
// command, the quotes are part of the argument and name the folder inside.
TEST_F(CommandLine, CopyAsPathQuotes_InstallAndRestoreTheFolderInside) {
    const Listing t0 = target();
    Outcome installed = run({"install", "\"" + modDir_ + "\"", "--yes"});
    EXPECT_EQ(installed.code, 0u) << installed.err;
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_NE(target(), t0);
    Outcome restored = run({"restore", " \"" + backups()[0] + "\" ", "\"" + modDir_ + "\"", "--yes"});
    EXPECT_EQ(restored.code, 0u) << restored.err;
    EXPECT_EQ(filesOf(target()), filesOf(t0));
}

// cmd.exe's own quoting: a backslash right before the closing quote escapes
// it, and the next argument runs into this one. The stray quote is named,
// not a missing argument.
TEST_F(CommandLine, BackslashBeforeClosingQuote_StrayQuoteNamed) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string backup = backups().at(0);
    const Listing t1 = target();
    Outcome o = runRaw(" restore \"" + backup + "\\\" \"" + modDir_ + "\" --yes");
    EXPECT_EQ(o.code, 2u);
    EXPECT_EQ(o.err.substr(0, o.err.find("\r\n")),
              "명령줄 오류: 경로에 따옴표가 들어 있습니다: " + backup + "\" " + modDir_ + " --yes" +
                  " (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)");
    EXPECT_EQ(target(), t1);
    EXPECT_EQ(backups().size(), 1u);
}

// Paths past 300 characters through the executable itself: a mod folder
// deep enough that its data root is, and an installer folder deep enough that
// its backups and state are. (Windows starts no program whose own path is
// past MAX_PATH, so the executable's folder stays just below it.)
TEST_F(CommandLine, LongPaths_InstallListAndRestorePast300Characters) {
    std::string deep;
    for (int i = 0; i < 12; ++i) deep += "\\아주 긴 폴더 이름이 이어지는 다운로드 경로 " + std::to_string(i);
    std::string appDir = dir_ / "긴 경로";
    for (int i = 0; wide(appDir)->size() < 215; ++i) appDir += "\\압축을 푼 설치기 폴더 " + std::to_string(i);
    const std::string modDir = dir_ / ("긴 게임" + deep + "\\mods\\게임모드");
    const std::string dataRoot = modDir + "\\게임모드.mpq\\data";
    ASSERT_GT(wide(dataRoot)->size(), 300u);
    ASSERT_LT(wide(appDir + "\\VelmoraInstaller.exe")->size(), 260u);
    const std::string exe = testsupport::layOutInstaller(appDir);
    ASSERT_FALSE(exe.empty());
    testscene::layOutOtherMod(modDir);
    const Listing t0 = treeListing(dataRoot);
    auto launch = [&](const Args& args) {
        Child c(exe, args, dir_.path(), "");
        EXPECT_TRUE(c.started());
        return c.finish();
    };

    Outcome installed = launch({"install", modDir, "--esc", "on", "--yes"});
    // Wine also gives no final path by handle past MAX_PATH: this runs through
    // the check that does without one.
    ASSERT_EQ(installed.code, 0u) << installed.err;
    const Listing t1 = treeListing(dataRoot);
    EXPECT_NE(t1, t0);
    EXPECT_FALSE(readBytes(statePath(appDir, dataRoot)).empty());

    Outcome listed = launch({"backups"});
    ASSERT_EQ(listed.code, 0u) << listed.err;
    const std::string backup = listed.out.substr(0, listed.out.find("\r\n"));
    EXPECT_EQ(backup.rfind(appDir + "\\backups\\", 0), 0u) << listed.out;  // the plain spelling, no \\?\ prefix
    size_t longest = 0;
    for (const auto& [rel, hash] : treeListing(backup)) longest = std::max(longest, wide(backup + "\\" + rel)->size());
    EXPECT_GT(longest, 300u) << "the backup's files were to lie past 300 characters";

    Outcome restored = launch({"restore", backup, modDir, "--yes"});
    ASSERT_EQ(restored.code, 0u) << restored.err;
    EXPECT_EQ(testscene::filesBelow(dataRoot), filesOf(t0));
    Outcome again = launch({"backups"});
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 2) << again.out;
}

namespace {

// The installer started through tests/tools/start_as.exe; its process id
// for the window and box searches.
struct StartedAs {
    void* tool = nullptr;
    DWORD pid = 0;
};

StartedAs startAs(const TempDir& dir, const std::string& mode, const std::string& exe, const Args& args,
                  const std::string& extra = "") {
    static int counter = 0;
    const std::string stem = dir / ("start-as-" + std::to_string(++counter));
    std::string cmd = narrow(quoted(exe));
    for (const auto& a : args) {
        cmd += ' ';
        cmd += narrow(quoted(a));
    }
    writeBytes(stem + ".cmd", cmd);
    StartedAs s;
    s.tool = testsupport::startSibling("start_as.exe", mode + " \"" + stem + ".cmd\" \"" + stem + ".pid\"" + extra);
    for (int waited = 0; s.tool && waited < 60000 && s.pid == 0; waited += 50) {
        s.pid = static_cast<DWORD>(std::strtoul(readBytes(stem + ".pid").c_str(), nullptr, 10));
        if (s.pid == 0) Sleep(50);
    }
    return s;
}

}  // namespace

// A folder dropped onto the executable (or "Open with") is its only argument:
// the window opens with it, and the options a restart carries are ticked.
// Any other command-line error, with no console to print to, shows a box.
TEST_F(CommandLine, StartedLikeExplorer_FolderOpensTheWindowOtherErrorsShowABox) {
    const Listing before = target();
    struct Opened {
        Args args;
        bool esc, exitButton, restartButtons, noModFolder;
        LRESULT order;
    };
    const Opened opened[] = {
        {{modDir_}, false, true, true, false, 0},
        {{dir_ / "게임\\mods", "--no-mod-folder", "--esc=on", "--restart-buttons=on", "--order=reverse"}, true, true,
         true, true, 1},
    };
    for (const auto& c : opened) {
        SCOPED_TRACE(c.args[0]);
        StartedAs s = startAs(dir_, "explorer", exe_, c.args);
        ASSERT_NE(s.pid, 0u);
        HWND main = uiauto::waitMainWindow(s.pid);
        ASSERT_NE(main, nullptr) << "no window for a dropped folder";
        // The window inspects its source at start, its controls disabled
        // meanwhile: read them once it is idle.
        ASSERT_TRUE(uiauto::waitFor([&] { return uiauto::isEnabled(main, 104); }));
        EXPECT_EQ(uiauto::textOf(GetDlgItem(main, 101)), c.args[0]);
        EXPECT_EQ(uiauto::isChecked(main, 103), c.noModFolder);
        EXPECT_EQ(uiauto::isChecked(main, 106), c.esc);
        EXPECT_EQ(uiauto::isChecked(main, 107), c.exitButton);
        EXPECT_EQ(uiauto::isEnabled(main, 107), !c.esc);
        EXPECT_EQ(uiauto::isChecked(main, 108), c.restartButtons);
        EXPECT_EQ(uiauto::sendTo(GetDlgItem(main, 109), CB_GETCURSEL, 0, 0), c.order);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(testsupport::waitExit(s.tool), 0u);
    }

    const struct {
        Args args;
        std::string first;
    } refused[] = {
        {{dir_ / "없는 폴더"}, "명령줄 오류: 알 수 없는 명령입니다: " + dir_ / "없는 폴더"},
        {{modDir_, modDir_}, "명령줄 오류: 남는 인자가 있습니다: " + modDir_},
        {{"install"}, "명령줄 오류: 설치할 대상 폴더를 지정하세요"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.first);
        StartedAs s = startAs(dir_, "explorer", exe_, c.args);
        ASSERT_NE(s.pid, 0u);
        uiauto::MessageBoxInfo box = uiauto::waitBox(nullptr, s.pid);
        EXPECT_EQ(box.caption, "명령줄 오류");
        EXPECT_EQ(box.text.substr(0, box.text.find('\n')), c.first) << box.text;
        EXPECT_NE(box.text.find("사용법:"), std::string::npos);
        EXPECT_TRUE(uiauto::answerBox(box, IDOK));
        EXPECT_EQ(testsupport::waitExit(s.tool), 2u);
    }
    expectUntouched(before);
}

// Typed at a console, the answer would compete with cmd.exe's own prompt:
// the question comes as the window's message box instead, and its texts go
// to standard error.
TEST_F(CommandLine, ConsoleInput_QuestionAskedInAMessageBox) {
    const Listing before = target();
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const std::string out = dir_ / "console-out.txt", err = dir_ / "console-err.txt";
        StartedAs s = startAs(dir_, "console", exe_, {"install", modDir_}, " \"" + out + "\" \"" + err + "\"");
        if (s.pid == 0) {
            const unsigned long code = s.tool ? testsupport::waitExit(s.tool) : 0;
            if (code == 92) GTEST_SKIP() << "no console can be made here";
            FAIL() << "start_as failed: " << code;
        }
        uiauto::MessageBoxInfo box = uiauto::waitBox(nullptr, s.pid);
        EXPECT_EQ(box.caption, "설치 확인");
        EXPECT_EQ(box.text, installConfirmationText(dataRoot_, opts(false, true, true, kOrderNormalToHell)));
        EXPECT_TRUE(uiauto::answerBox(box, answer));
        const unsigned long code = testsupport::waitExit(s.tool);
        const std::string errText = readBytes(err);
        EXPECT_NE(errText.find(crlf(box.text) + "\r\n" + (answer == IDYES ? "예" : "아니오") + "\r\n"), std::string::npos)
            << errText;
        EXPECT_EQ(readBytes(out).find("계속"), std::string::npos) << "the question belongs on standard error";
        if (answer == IDNO) {
            EXPECT_EQ(code, 3u);
            expectUntouched(before);
        } else {
            EXPECT_EQ(code, 0u) << errText;
            EXPECT_EQ(backups().size(), 1u);
            EXPECT_NE(target(), before);
        }
    }
}

namespace {

const std::string kPauseRel = "global/ui/layouts/pauselayouthd.json";
const std::string kGardenRel = "global/ui/layouts/pauselayoutgardenhd.json";

std::string pauseText(const std::string& dataRoot, const std::string& rel) {
    return readBytes(safeJoin(dataRoot, rel).value());
}

}  // namespace

// The base mod ships an update that replaces its pause layout while ESC is
// on. Neither turning ESC off nor turning it on again is a dead end any more:
// each succeeds and says in a "주의:" line what happened to the file, and
// the sequence ends with the update's exact bytes.
TEST_F(CommandLine, BaseModReplacesPauseLayoutWhileEscOn_OnAndOffStillWork) {
    const std::string before = testsupport::corpusFile("d2r-reimagined-mod__pauselayouthd.json");
    const std::string update = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json");
    if (before.empty() || update.empty()) GTEST_SKIP() << "layout corpus not present";
    const std::string leftAlone = "\r\n주의: " + kPauseRel +
                                  "가 ESC 적용 후 다른 내용으로 바뀌어 ESC 변경이 남아 있지 않으므로 그대로 두었습니다\r\n";
    const std::string reactivated = "\r\n주의: " + kPauseRel +
                                    "가 ESC 적용 후 다른 내용으로 바뀌어 있어 지금 파일에 ESC를 새로 적용했습니다. ESC를 "
                                    "끄면 지금 파일로 되돌아갑니다\r\n";
    struct Case {
        const char* name;
        std::vector<const char*> after;  // ESC on or off, in turn, after the update
        std::string notice;              // on the first of them
    };
    const Case cases[] = {
        {"off, on, off", {"off", "on", "off"}, leftAlone},
        {"on, off", {"on", "off"}, reactivated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::removeTree(appDir_ + "\\installer_state");
        testsupport::removeTree(modDir_);
        testscene::layOutOtherMod(modDir_);
        writeBytes(safeJoin(dataRoot_, kPauseRel).value(), before);
        const std::string garden = pauseText(dataRoot_, kGardenRel);
        Outcome on = run({"install", modDir_, "--esc", "on", "--yes"});
        ASSERT_EQ(on.code, 0u) << on.err;
        ASSERT_NE(pauseText(dataRoot_, kPauseRel), before);

        writeBytes(safeJoin(dataRoot_, kPauseRel).value(), update);
        for (size_t i = 0; i < c.after.size(); ++i) {
            SCOPED_TRACE(c.after[i]);
            Outcome o = run({"install", modDir_, "--esc", c.after[i], "--yes"});
            ASSERT_EQ(o.code, 0u) << o.err;
            EXPECT_EQ(o.err, "");
            const size_t notices = o.out.find("주의:") == std::string::npos ? 0 : 1;
            EXPECT_EQ(notices, i == 0 ? 1u : 0u) << o.out;
            if (i == 0) {
                // The notice ends the success text; the game check follows it.
                const std::string tail = c.notice.substr(0, c.notice.size() - 2) +
                                         gameCheckTail(dataRoot_) + "\r\n";
                ASSERT_GE(o.out.size(), tail.size()) << o.out;
                EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
            }
        }
        EXPECT_EQ(pauseText(dataRoot_, kPauseRel), update);
        EXPECT_EQ(pauseText(dataRoot_, kGardenRel), garden);
        EXPECT_FALSE(LoadState(appDir_, dataRoot_).value().EscActive);
        EXPECT_EQ(failureLogs(), 0u);
    }
}

// A second copy of the installer, in another folder, over a target where the
// first copy turned ESC on: ESC off and ESC on are refused with one message
// and nothing changes. After importing the first folder's records, ESC off
// from the second folder gives back the original pause layouts.
TEST_F(CommandLine, SecondInstallerFolder_RefusedUntilImport_ThenEscOffGivesOriginals) {
    const std::string original = pauseText(dataRoot_, kPauseRel);
    const std::string originalGarden = pauseText(dataRoot_, kGardenRel);
    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
    const Listing applied = target();
    const std::string secondDir = dir_ / "새 설치기";
    const std::string second = testsupport::layOutInstaller(secondDir);
    ASSERT_FALSE(second.empty());

    for (const char* esc : {"off", "on"}) {
        SCOPED_TRACE(esc);
        Outcome o = runExe(second, {"install", modDir_, "--esc", esc, "--yes"});
        EXPECT_EQ(o.code, 1u);
        EXPECT_EQ(o.err.rfind("오류: ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: " + kPauseRel + ", " + kGardenRel +
                                  "\r\n이 설치기 폴더에는 적용 전 원래 내용의 기록이 없습니다.",
                              0),
                  0u)
            << o.err;
        EXPECT_TRUE(contains(o.err, "명령줄: import <이전 설치기 폴더>")) << o.err;
        EXPECT_EQ(target(), applied);
        EXPECT_FALSE(testsupport::pathExists(secondDir + "\\backups"));
    }

    const Listing firstFolder = treeListing(appDir_);
    Outcome imported = runExe(second, {"import", appDir_});
    EXPECT_EQ(imported.code, 0u) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(imported.out.rfind("이전 설치기의 기록을 가져오고 있습니다...\r\n이전 설치기 기록 가져오기가 완료되었습니다.\r\n"
                                 "가져온 폴더: " + appDir_ + "\r\n상태 파일 1개, 백업 1개를 가져왔습니다.\r\n",
                                 0),
              0u)
        << imported.out;
    EXPECT_EQ(treeListing(appDir_), firstFolder);

    Outcome off = runExe(second, {"install", modDir_, "--esc", "off", "--yes"});
    ASSERT_EQ(off.code, 0u) << off.err;
    EXPECT_FALSE(contains(off.out, "주의:")) << off.out;
    EXPECT_EQ(pauseText(dataRoot_, kPauseRel), original);
    EXPECT_EQ(pauseText(dataRoot_, kGardenRel), originalGarden);
}

// The exit codes of an import from hostile older folders, as a script sees
// them: a crafted completion marker or a name that is no single entry is
// skipped with 0 (and again with 0 when nothing new is left); a record held
// open ends with 1 and is named as unread; this folder under another
// spelling ends with 1.
TEST_F(CommandLine, ImportFromHostileOlderFolders_ExitCodes) {
    int round = 0;
    struct Older {
        std::string dir, backup, key;
    };
    // An older installer folder whose one install (ESC on) went into a mod of its own.
    auto olderFolder = [&]() {
        const std::string n = std::to_string(++round);
        Older o;
        o.dir = dir_ / ("옛 설치기 " + n);
        const std::string mod = dir_ / ("게임\\mods\\옛 " + n + "\\OtherMod");
        const std::string data = testscene::layOutOtherMod(mod);
        const SourceContext src = testscene::inspectedDemoSource(o.dir);
        EXPECT_FALSE(testscene::installFrom(o.dir, src, mod, opts(true, true, true, kOrderNormalToHell)).err.failed());
        auto listed = ListBackups(o.dir, "", std::nullopt);
        EXPECT_TRUE(listed.isOk() && listed.value().size() == 1u);
        o.backup = listed.isOk() && !listed.value().empty() ? listed.value()[0] : "";
        o.key = paths::baseName(paths::dirName(statePath(o.dir, ResolveTarget(mod, false).value().DataRoot)));
        return o;
    };
    const std::string starting = "이전 설치기의 기록을 가져오고 있습니다...\r\n";

    {
        SCOPED_TRACE("completion marker that is a folder");
        const Older o = olderFolder();
        const std::string marker = o.backup + "\\BACKUP_COMPLETE.txt";
        ASSERT_FALSE(fs::removeFile(marker).failed());
        testsupport::makeDirs(marker);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            Outcome r = run({"import", o.dir});
            EXPECT_EQ(r.code, 0u) << r.err;
            EXPECT_TRUE(contains(r.out, "\r\n검증 실패로 건너뜀: 백업 " + paths::baseName(o.backup) +
                                            ": BACKUP_COMPLETE.txt가 파일이 아니라 폴더입니다\r\n"))
                << r.out;
        }
    }
    {
        SCOPED_TRACE("a name that is no single entry");
        const Older o = olderFolder();
        testsupport::copyTree(o.backup, o.dir + "\\escaped_bk");
        testsupport::UnixNamedCopy hostile(o.backup, o.dir + "\\backups", "..\\escaped_bk");
        ASSERT_TRUE(hostile.made());
        Outcome r = run({"import", o.dir});
        EXPECT_EQ(r.code, 0u) << r.err;
        EXPECT_TRUE(contains(r.out, "\r\n검증 실패로 건너뜀: 백업 ..\\escaped_bk: 폴더 이름이 경로의 한 단계가 아니어서"))
            << r.out;
        EXPECT_FALSE(testsupport::pathExists(appDir_ + "\\escaped_bk"));
    }
    {
        SCOPED_TRACE("a state file held open");
        const Older o = olderFolder();
        const std::string state = o.dir + "\\installer_state\\" + o.key + "\\state.json";
        testsupport::HeldFile hold(state, 0);
        ASSERT_NE(hold.h, INVALID_HANDLE_VALUE);
        Outcome r = run({"import", o.dir});
        EXPECT_EQ(r.code, 1u);
        EXPECT_EQ(r.out, starting);
        EXPECT_EQ(r.err.rfind("오류: 이전 설치기의 기록을 일부 가져오지 못했습니다.\r\n", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, "\r\n읽지 못함: 상태 파일 " + o.key + ": ")) << r.err;
        EXPECT_FALSE(contains(r.err, "검증 실패로 건너뜀: 상태 파일")) << r.err;
    }
    const std::string link = dir_ / "설치기 링크";
    ASSERT_TRUE(testsupport::makeUnixSymlink(appDir_, link));
    for (const std::string& same : {"\\\\?\\" + appDir_, link}) {
        SCOPED_TRACE(same);
        Outcome r = run({"import", same});
        EXPECT_EQ(r.code, 1u);
        EXPECT_EQ(r.err, "오류: 가져올 폴더가 이 설치기 폴더와 같습니다: " + same + "\r\n");
    }
}

namespace {

const std::string kHudRel = "global/ui/layouts/hudpanelhd.json";
const std::string kExitSpriteRel = "hd/global/ui/panel/quick_exit/power_exit.sprite";
const std::string kHellSpriteRel = "hd/global/ui/panel/quick_restart/restart_hell.sprite";

// The lines of an output, without their CR LF.
std::vector<std::string> outputLines(const std::string& out) { return testscene::logLines(out); }

// The summary line of a status report: the one that begins with a summary
// text (how to start the game and the game check follow it).
std::string summaryLine(const std::string& out) {
    for (const auto& line : outputLines(out)) {
        for (const char* summary : {kSummaryIntact, kSummaryNotInstalled, kSummaryPartial})
            if (line.rfind(summary, 0) == 0) return line;
    }
    return "";
}

// The lines of a status report after its summary line.
std::vector<std::string> linesAfterSummary(const std::string& out) {
    const auto lines = outputLines(out);
    const std::string summary = summaryLine(out);
    auto it = std::find(lines.begin(), lines.end(), summary);
    return it == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, lines.end());
}

// "[label] rel" lines of a plan list, by path.
std::map<std::string, std::string> planLines(const std::string& out) {
    std::map<std::string, std::string> lines;
    size_t pos = 0;
    while ((pos = out.find("\r\n[", pos)) != std::string::npos) {
        const size_t close = out.find("] ", pos);
        const size_t end = out.find("\r\n", close);
        lines[out.substr(close + 2, end - close - 2)] = out.substr(pos + 3, close - pos - 3);
        pos = end;
    }
    return lines;
}

// What actually happened to each file between two listings, by the same words.
std::map<std::string, std::string> actualChanges(const Listing& before, const Listing& after) {
    std::map<std::string, std::string> out;
    auto slash = [](std::string rel) {
        for (char& c : rel)
            if (c == '\\') c = '/';
        return rel;
    };
    for (const auto& [rel, hash] : filesOf(after)) {
        auto it = before.find(rel);
        if (it == before.end()) out[slash(rel)] = "새 파일";
        else if (it->second != hash) out[slash(rel)] = "변경";
    }
    for (const auto& [rel, hash] : filesOf(before))
        if (!after.count(rel)) out[slash(rel)] = "삭제";
    return out;
}

// The target as a player has it under another mod: that mod's HUD and pause
// layout from the real-layout corpus, no garden pause layout at all.
class CommandLineCorpus : public CommandLine {
protected:
    std::string hud_ = testsupport::corpusFile("D2RMod-baike__hudpanelhd.json");
    std::string pause_ = testsupport::corpusFile("d2r-reimagined-mod__pauselayouthd.json");

    void SetUp() override {
        CommandLine::SetUp();
        if (hud_.empty() || pause_.empty()) GTEST_SKIP() << "layout corpus not present";
        freshTarget();
    }
    void freshTarget() {
        testsupport::removeTree(appDir_ + "\\installer_state");
        testsupport::removeTree(modDir_);
        testscene::layOutOtherMod(modDir_);
        writeBytes(at(kHudRel), hud_);
        writeBytes(at(kPauseRel), pause_);
        testsupport::removeTree(at(kGardenRel));
    }
    std::string at(const std::string& rel) const { return safeJoin(dataRoot_, rel).value(); }
    // Another mod's edit of the installed HUD panel: edit gets its children.
    void editHudChildren(const std::function<void(JSONArray&)>& edit) const {
        auto doc = parseJSONC(readBytes(at(kHudRel)));
        ASSERT_TRUE(doc.isOk());
        JSONArray* children = (*doc.value().asObject())["children"].asArray();
        ASSERT_NE(children, nullptr);
        edit(*children);
        writeBytes(at(kHudRel), marshalJSON(doc.value()).value());
    }
};

// The first child named name.
JSONValue& namedChild(JSONArray& children, const std::string& name) {
    for (auto& c : children) {
        const std::string* n = stringMember(c.asObject(), "name");
        if (n && *n == name) return c;
    }
    throw std::runtime_error("no child named " + name);
}

}  // namespace

// The status of a target in each state a player meets, over real layouts:
// the summary line, the exit code, and nothing written anywhere.
TEST_F(CommandLineCorpus, Status_SummaryAndExitCodeForEachState) {
    const std::string update = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__hudpanelhd.json");
    const std::string pauseUpdate =
        testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json");
    if (update.empty() || pauseUpdate.empty()) GTEST_SKIP() << "layout corpus not present";
    const std::string secondDir = dir_ / "다른 설치기";
    const std::string second = testsupport::layOutInstaller(secondDir);
    ASSERT_FALSE(second.empty());
    const std::string again = "[설치]를 다시 실행하면 없는 부분을 되돌립니다";
    const std::string hudChanged = ". 내용이 바뀐 HUD 항목은 [설치]가 이 모드의 항목으로 바꿔 넣습니다";
    const std::string hudFix = "\r\n    해결: [설치]를 다시 실행하면 내용이 바뀌거나 없는 HUD 항목을 이 모드의 항목으로 넣습니다";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        unsigned long code;
        std::string summary;
        std::string hudLine = "";  // the HUD line, when the case is about it
    };
    auto install = [&](Args flags) {
        Args args{"install", modDir_, "--yes"};
        args.insert(args.end(), flags.begin(), flags.end());
        Outcome o = run(args);
        ASSERT_EQ(o.code, 0u) << o.err;
    };
    const Case cases[] = {
        {"not installed", [] {}, 0, "설치되어 있지 않습니다"},
        {"defaults", [&] { install({}); }, 0,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 (일반-악몽-지옥)), ESC 즉시 리방 OFF"},
        {"exit off, reverse order", [&] { install({"--exit-button", "off", "--order", "reverse"}); }, 0,
         "설치되어 있고 온전합니다: 인게임 종료버튼 OFF, 인게임 재시작버튼 ON (역배열 (지옥-악몽-일반)), ESC 즉시 리방 OFF"},
        {"ESC on, restart off", [&] { install({"--esc", "on", "--restart-buttons", "off"}); }, 0,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 OFF, ESC 즉시 리방 ON"},
        {"every option on", [&] { install({"--esc", "on", "--order", "reverse"}); }, 0,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (역배열 (지옥-악몽-일반)), ESC 즉시 리방 ON"},
        {"HUD rewritten by a base-mod update",
         [&] {
             install({});
             writeBytes(at(kHudRel), update);
         },
         4, "일부가 없거나 바뀌었습니다: HUD 항목 OpenQuickExitHud, HUD 항목 OpenQuickRestartHud. " + again},
        {"the exit entry's message changed by another mod",
         [&] {
             install({});
             editHudChildren([](JSONArray& children) {
                 JSONObject& fields = *(*namedChild(children, "OpenQuickExitHud").asObject())["fields"].asObject();
                 fields["onClickMessage"] = "OtherMod:Exit";
                 fields["onTick"] = JSONArray{"OpenPanel", "OtherModExitHud"};
             });
         },
         4, "일부가 없거나 바뀌었습니다: HUD 항목 OpenQuickExitHud (내용이 바뀜). " + again + hudChanged,
         "[문제] HUD 항목: 종료(OpenQuickExitHud) 있지만 이 모드가 쓰는 내용과 다름(다른 모드나 사용자가 바꿈), "
         "재시작(OpenQuickRestartHud) 있음" + hudFix},
        {"the restart entry replaced by another mod's of the same name",
         [&] {
             install({});
             editHudChildren([](JSONArray& children) {
                 namedChild(children, "OpenQuickRestartHud") =
                     JSONObject{{"type", "ButtonWidget"}, {"name", "OpenQuickRestartHud"},
                                {"fields", JSONObject{{"onClickMessage", "OtherMod:Restart"}}}};
             });
         },
         4, "일부가 없거나 바뀌었습니다: HUD 항목 OpenQuickRestartHud (내용이 바뀜). " + again + hudChanged,
         "[문제] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있지만 이 모드가 쓰는 내용과 다름(다른 "
         "모드나 사용자가 바꿈)" + hudFix},
        {"a second restart entry of other content beside ours",
         [&] {
             install({});
             editHudChildren([](JSONArray& children) {
                 JSONValue copy = namedChild(children, "OpenQuickRestartHud");
                 (*(*copy.asObject())["fields"].asObject())["interval"] = JSONNumber{"5"};
                 children.insert(children.begin(), copy);
             });
         },
         4, "일부가 없거나 바뀌었습니다: HUD 항목 OpenQuickRestartHud (내용이 바뀜). " + again + hudChanged},
        {"both entries moved and rewritten by a formatter (control)",
         [&] {
             install({});
             editHudChildren([](JSONArray& children) {
                 std::rotate(children.begin(), children.end() - 2, children.end());
                 for (const char* name : {"OpenQuickExitHud", "OpenQuickRestartHud"})
                     (*(*namedChild(children, name).asObject())["fields"].asObject())["interval"] =
                         JSONNumber{"0.250"};
             });
         },
         0,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 (일반-악몽-지옥)), ESC 즉시 리방 OFF",
         "[정상] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있음"},
        {"a dedicated file changed by someone else",
         [&] {
             install({});
             writeBytes(at(kExitSpriteRel), "someone else's sprite");
         },
         4,
         "일부가 없거나 바뀌었습니다: " + kExitSpriteRel + ". " + again +
             ". 이 모드의 파일이 아닌 파일은 [설치]가 덮어쓰지 않으니 직접 옮긴 뒤 [설치]하거나, [제거]로 이 모드를 "
             "빼세요"},
        {"a pause layout replaced",
         [&] {
             install({"--esc", "on"});
             writeBytes(at(kPauseRel), pauseUpdate);
         },
         4, "일부가 없거나 바뀌었습니다: " + kPauseRel + " (ESC 변경 없음). " + again},
        {"ESC applied from another installer folder",
         [&] { ASSERT_EQ(runExe(second, {"install", modDir_, "--esc", "on", "--yes"}).code, 0u); }, 4,
         "일부가 없거나 바뀌었습니다: ESC 적용 기록 (이 설치기 폴더에 없음). ESC를 적용한 설치기 폴더의 기록을 "
         "가져오세요 (창: [이전 설치기 기록 가져오기], 명령줄: import <이전 설치기 폴더>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTarget();
        c.arrange();
        if (HasFatalFailure()) return;
        const Listing targetBefore = target(), appBefore = treeListing(appDir_);
        Outcome o = run({"status", modDir_});
        EXPECT_EQ(o.code, c.code) << o.out << o.err;
        EXPECT_EQ(o.err, "");
        // The summary first, the count below it, then the target and its parts.
        EXPECT_EQ(o.out.rfind(c.summary + "\r\n문제 ", 0), 0u) << o.out;
        EXPECT_TRUE(contains(o.out, "\r\n대상: " + dataRoot_ + "\r\n[")) << o.out;
        EXPECT_TRUE(contains(o.out, (c.code == 0 ? "] HUD 항목: " : "\r\n[문제] "))) << o.out;
        EXPECT_EQ(summaryLine(o.out), c.summary) << o.out;
        if (!c.hudLine.empty()) {
            EXPECT_TRUE(contains(o.out, "\r\n" + c.hudLine + "\r\n")) << o.out;
        }
        EXPECT_EQ(target(), targetBefore);
        EXPECT_EQ(treeListing(appDir_), appBefore);
    }
    // A target that does not resolve is an error, not a report.
    Outcome missing = run({"status", dir_ / "없는 모드"});
    EXPECT_EQ(missing.code, 1u);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("오류: ", 0), 0u) << missing.err;
}

// A dry run lists exactly what the same install then does to each file,
// and leaves the target, the state and the backups byte for byte as they were.
TEST_F(CommandLineCorpus, DryRun_ListEqualsWhatTheInstallDoes_NothingWritten) {
    struct Case {
        const char* name;
        Args first;  // installed before, when not empty
        Args flags;
        std::vector<std::string> inside;  // lines the list must hold
    };
    const Case cases[] = {
        {"first install, every option on", {}, {"--esc", "on", "--order", "reverse"},
         {"[변경] " + kHudRel + "\r\n    - HUD 항목 추가: OpenQuickRestartHud, OpenQuickExitHud",
          "[변경] " + kPauseRel + "\r\n    - ESC 항목(fields, children) 설정",
          "[새 파일] " + kGardenRel + "\r\n    - ESC 항목(fields, children) 설정"}},
        {"ESC and restart off after every option on", {"--esc", "on"}, {"--esc", "off", "--restart-buttons", "off"},
         {"[변경] " + kHudRel + "\r\n    - HUD 항목 제거: OpenQuickRestartHud",
          "[변경] " + kPauseRel + "\r\n    - ESC 항목(fields, children) 원래대로 되돌림",
          "[삭제] " + kGardenRel + "\r\n    - ESC 항목(fields, children) 되돌림: ESC 적용 전에 없던 파일이라 삭제",
          "[같은 내용] global/ui/layouts/quickexithudhd.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTarget();
        if (!c.first.empty()) {
            Args args{"install", modDir_, "--yes"};
            args.insert(args.end(), c.first.begin(), c.first.end());
            ASSERT_EQ(run(args).code, 0u);
        }
        const Listing targetBefore = target(), appBefore = treeListing(appDir_);
        Args dry{"install", modDir_, "--dry-run"};
        dry.insert(dry.end(), c.flags.begin(), c.flags.end());
        Outcome o = run(dry);
        ASSERT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.rfind(std::string(kInspectLines) + "대상을 검사하고 설치 계획을 생성하고 있습니다...\r\n쓰거나 "
                                                          "지울 파일 ",
                              0),
                  0u)
            << o.out;
        EXPECT_FALSE(contains(o.out, "계속하시겠습니까")) << o.out;
        for (const auto& line : c.inside) EXPECT_TRUE(contains(o.out, "\r\n" + line + "\r\n")) << line << "\n" << o.out;
        EXPECT_EQ(target(), targetBefore);
        EXPECT_EQ(treeListing(appDir_), appBefore);

        Args real{"install", modDir_, "--yes"};
        real.insert(real.end(), c.flags.begin(), c.flags.end());
        ASSERT_EQ(run(real).code, 0u);
        auto listed = planLines(o.out);
        auto happened = actualChanges(targetBefore, target());
        for (const auto& [rel, what] : happened) EXPECT_EQ(listed[rel], what) << rel;
        for (const auto& [rel, what] : listed) {
            if (what == "같은 내용") {
                EXPECT_EQ(happened.count(rel), 0u) << rel;
            } else {
                EXPECT_EQ(happened[rel], what) << rel;
            }
        }
    }
}

// Everything on over another mod's HUD and pause layout, then removed: the
// pause layout back to its exact bytes, a pause layout that did not exist
// gone, the HUD equal to the other mod's as parsed JSON, the mod's own files
// gone except one the player replaced by hand, and the status not installed.
TEST_F(CommandLineCorpus, Uninstall_AfterEveryOptionOn_OtherModsContentKept) {
    const Listing original = target();
    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--order", "reverse", "--yes"}).code, 0u);
    writeBytes(at(kHellSpriteRel), "the player's own sprite");
    const size_t backupsBefore = backups().size();

    Outcome no = run({"uninstall", modDir_}, "n\n");
    EXPECT_EQ(no.code, 3u);
    EXPECT_EQ(backups().size(), backupsBefore);

    Outcome o = run({"uninstall", modDir_, "--yes"});
    ASSERT_EQ(o.code, 0u) << o.err;
    EXPECT_EQ(o.err, "");
    // 19 files: the replaced sprite is left out of the plan.
    EXPECT_TRUE(contains(o.out, crlf(uninstallConfirmationText(dataRoot_, 19)) + "\r\n예 (--yes)\r\n제거가 완료되었습니다.\r\n"
                                                                                "백업: "))
        << o.out;
    EXPECT_EQ(backups().size(), backupsBefore + 1);

    EXPECT_EQ(readBytes(at(kPauseRel)), pause_);
    EXPECT_FALSE(testsupport::pathExists(at(kGardenRel)));
    EXPECT_EQ(readBytes(at(kHudRel)), hud_);
    auto hudNow = parseJSONC(readBytes(at(kHudRel)));
    auto hudBefore = parseJSONC(hud_);
    ASSERT_TRUE(hudNow.isOk() && hudBefore.isOk());
    EXPECT_TRUE(sameJSONValue(hudNow.value(), hudBefore.value()));
    Listing now = filesOf(target());
    Listing expected = filesOf(original);
    expected.erase("global\\ui\\layouts\\hudpanelhd.json");
    now.erase("global\\ui\\layouts\\hudpanelhd.json");
    expected["hd\\global\\ui\\panel\\quick_restart\\restart_hell.sprite"] = hashBytes("the player's own sprite");
    EXPECT_EQ(now, expected);

    Outcome status = run({"status", modDir_});
    EXPECT_EQ(status.code, 0u) << status.out;
    EXPECT_EQ(summaryLine(status.out), "설치되어 있지 않습니다");

    const Listing removed = target();
    Outcome again = run({"uninstall", modDir_});
    EXPECT_EQ(again.code, 0u) << again.err;
    EXPECT_TRUE(contains(again.out, "쓰거나 지울 파일이 없습니다.\r\n이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. "
                                    "아무것도 바꾸지 않았습니다.\r\n"))
        << again.out;
    EXPECT_FALSE(contains(again.out, "계속하시겠습니까"));
    EXPECT_EQ(target(), removed);
    EXPECT_EQ(backups().size(), backupsBefore + 1);
    EXPECT_EQ(failureLogs(), 0u);
}

namespace {

constexpr const char* kNotRunning = "[정상] 게임 실행: D2R.exe가 실행 중이 아닙니다";
constexpr const char* kRunning = "[확인] 게임 실행: D2R.exe가 실행 중입니다";
constexpr const char* kRunningFix = "    해결: 바뀐 내용은 게임을 다시 시작하면 적용됩니다";
// A mod folder with nothing of ours installed: no buttons in either family.
constexpr const char* kController =
    "[정상] 컨트롤러: 이 모드의 버튼이 키보드·마우스용에도 컨트롤러용에도 설치되어 있지 않습니다";
constexpr const char* kMayNotLoad = ". 이 파일이 없으면 게임이 모드를 불러오지 못할 수 있습니다";
const wchar_t* const kUninstallKey =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Diablo II Resurrected";

// The game's installation as the registry names it, for the life of the object.
class RegisteredGame {
public:
    explicit RegisteredGame(const std::string& dir) {
        std::wstring w = *wide(dir);
        ok_ = RegSetKeyValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", REG_SZ, w.c_str(),
                              static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~RegisteredGame() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// What status prints below its parts for mod folder N at modDir: how to start
// the game, then the check's heading naming the folder and its lines (an entry
// of check may hold a line and the fix below it).
std::vector<std::string> gameLines(const std::string& n, const std::string& modDir,
                                   const std::vector<std::string>& check) {
    std::string text = "게임 실행 인수: -mod " + n +
                       " -txt\r\n- Battle.net 앱: 디아블로 II: 레저렉션 → 톱니바퀴 → 게임 설정 → 추가 명령줄 인수\r\n"
                       "- Steam: 라이브러리 → 속성 → 시작 옵션\r\n게임에서 불러오는지 확인 (참고용, 모드 폴더: " +
                       modDir + "):\r\n";
    for (const auto& line : check) text += line + "\r\n";
    return testscene::logLines(text);
}

// The lines of a status report from its launch lines on.
std::vector<std::string> linesFromLaunch(const std::string& out) {
    const auto lines = outputLines(out);
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("게임 실행 인수: ", 0) == 0; });
    return std::vector<std::string>(it, lines.end());
}

// The line below the summary: how many parts are problems or need a look.
std::string countLine(const std::string& out) {
    const auto lines = outputLines(out);
    return lines.size() > 1 ? lines[1] : "";
}

std::string savesLine(const std::string& savePath) {
    return "[정상] 저장 위치: 이 모드의 캐릭터는 %USERPROFILE%\\Saved Games\\Diablo II Resurrected\\mods\\" + savePath +
           " 에 저장됩니다";
}

}  // namespace

// Mod folders laid out every way a player has them, checked through status:
// each line of the game check, the exit code of a report that is only
// advice, and nothing written anywhere.
TEST_F(CommandLine, Status_GameCheckForEachFolderLayout) {
    const std::string game = dir_ / "D2R 게임";
    writeBytes(game + "\\D2R.exe", "MZ");
    const std::string goodInfo = "{\n    \"name\": \"Velmod\",\n    \"savepath\": \"Velmod/\"\n}\n";
    const std::string broken = "{\"name\": \"Velmod\", \"savepath\": ";
    const std::string brokenError = parseJSONC(broken).error().text;
    // The mod's folder, its archive folder's name and its modinfo.json ("" for none).
    struct Case {
        const char* name;
        std::string modDir;
        std::string mpqName;
        std::string modInfo;
        bool registered;  // the registry names the game folder
        std::vector<std::string> check;
        std::string count;  // the line below the summary
    };
    const std::string underGame = game + "\\mods\\Velmod";
    const std::string fine = "[정상] 게임 폴더: 정상 (" + game + ")";
    const std::string names = "[정상] 폴더 이름: 정상 (Velmod\\Velmod.mpq)";
    const std::string info = "[정상] modinfo.json: 정상 (name \"Velmod\", savepath \"Velmod/\")";
    const std::string example = "{\"name\": \"Velmod\", \"savepath\": \"Velmod/\"}";
    const std::string allFine = "문제 0, 확인 1 (게임 버전)";
    // The stand-in D2R.exe here is two bytes: its version cannot be read.
    const std::string version = "[확인] 게임 버전: 알 수 없음 (" + game + "\\D2R.exe: 버전 정보가 없습니다)";
    auto notUnder = [](const std::string& found) {
        return "[문제] 게임 폴더: 이 모드 폴더는 D2R.exe가 있는 게임 폴더의 mods 폴더 안에 있지 않습니다. 게임은 <게임 "
               "폴더>\\mods\\Velmod 에서 모드를 찾습니다. " +
               (found.empty() ? "게임 폴더를 찾지 못했습니다\r\n    해결: 모드 폴더를 게임 폴더(D2R.exe가 있는 폴더)의 mods "
                                "폴더로 옮기세요"
                              : "찾은 게임 폴더: " + found + "\r\n    해결: 모드 폴더를 " + found + "\\mods\\Velmod 로 옮기세요");
    };
    const std::string elsewhere = dir_ / "바탕 화면\\Velmod";
    const std::string upperMods = dir_ / "다른 폴더\\MODS\\Velmod";
    const Case cases[] = {
        {"under the game folder", underGame, "Velmod.mpq", goodInfo, false,
         {fine, version, names, info, savesLine("Velmod\\"), kNotRunning, kController}, allFine},
        {"not under mods, no game found", elsewhere, "Velmod.mpq", goodInfo, false,
         {notUnder(""), names, info, savesLine("Velmod\\"), kNotRunning, kController}, "문제 1, 확인 0 (게임 폴더)"},
        {"not under mods, the game found", elsewhere, "Velmod.mpq", goodInfo, true,
         {notUnder(game), version, names, info, savesLine("Velmod\\"), kNotRunning, kController}, "문제 1, 확인 1 (게임 폴더, 게임 버전)"},
        {"a MODS folder without the game above it", upperMods, "Velmod.mpq", goodInfo, false,
         {notUnder(""), names, info, savesLine("Velmod\\"), kNotRunning, kController}, "문제 1, 확인 0 (게임 폴더)"},
        {"the archive folder under another name", underGame, "Other.mpq", goodInfo, false,
         {fine, version,
          "[문제] 폴더 이름: -mod Velmod 이면 게임은 Velmod\\Velmod.mpq 를 찾지만, 이 폴더는 Other.mpq 입니다\r\n    해결: "
          "Other.mpq 폴더의 이름을 Velmod.mpq 로 바꾸세요",
          info, savesLine("Velmod\\"), kNotRunning, kController},
         "문제 1, 확인 1 (폴더 이름, 게임 버전)"},
        {"the archive folder in other letter case", underGame, "VELMOD.MPQ", goodInfo, false,
         {fine, version, "[정상] 폴더 이름: 정상 (Velmod\\VELMOD.MPQ)", info, savesLine("Velmod\\"), kNotRunning, kController},
         allFine},
        {"modinfo.json missing", underGame, "Velmod.mpq", "", false,
         {fine, version, names,
          "[문제] modinfo.json: 없습니다 (Velmod.mpq\\modinfo.json)" + std::string(kMayNotLoad) +
              "\r\n    해결: Velmod.mpq\\modinfo.json 파일을 " + example + " 내용으로 만드세요",
          kNotRunning, kController},
         "문제 1, 확인 1 (modinfo.json, 게임 버전)"},
        {"modinfo.json broken", underGame, "Velmod.mpq", broken, false,
         {fine, version, names,
          "[문제] modinfo.json: JSON으로 읽을 수 없습니다 (" + brokenError + ")" + kMayNotLoad +
              "\r\n    해결: Velmod.mpq\\modinfo.json 파일을 " + example + " 모양으로 고치세요",
          kNotRunning, kController},
         "문제 1, 확인 1 (modinfo.json, 게임 버전)"},
        {"modinfo.json without savepath", underGame, "Velmod.mpq", "// the player's\n{\"name\": \"Velmod\",}", false,
         {fine, version, names,
          "[문제] modinfo.json: \"savepath\" 문자열이 없습니다 (Velmod.mpq\\modinfo.json)" + std::string(kMayNotLoad) +
              "\r\n    해결: Velmod.mpq\\modinfo.json 파일에 \"savepath\" 문자열을 넣으세요 (예: " + example + ")",
          kNotRunning, kController},
         "문제 1, 확인 1 (modinfo.json, 게임 버전)"},
        {"modinfo.json with a savepath only", underGame, "Velmod.mpq", "{\"savepath\": \"Mine/Saves\"}", false,
         {fine, version, names,
          "[문제] modinfo.json: \"name\" 문자열이 없습니다 (Velmod.mpq\\modinfo.json)" + std::string(kMayNotLoad) +
              "\r\n    해결: Velmod.mpq\\modinfo.json 파일에 \"name\" 문자열을 넣으세요 (예: " + example + ")",
          savesLine("Mine\\Saves"), kNotRunning, kController},
         "문제 1, 확인 1 (modinfo.json, 게임 버전)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::removeTree(game + "\\mods");
        testsupport::removeTree(dir_ / "바탕 화면");
        testsupport::removeTree(dir_ / "다른 폴더");
        const std::string mpq = c.modDir + "\\" + c.mpqName;
        testsupport::copyTree(testsupport::otherModDataDir(), mpq + "\\data");
        if (!c.modInfo.empty()) writeBytes(mpq + "\\modinfo.json", c.modInfo);
        std::optional<RegisteredGame> registered;
        if (c.registered) {
            registered.emplace(game);
            ASSERT_TRUE(registered->ok());
        }
        const Listing gameBefore = treeListing(game), modBefore = treeListing(c.modDir),
                      appBefore = treeListing(appDir_);
        Outcome o = run({"status", c.modDir});
        EXPECT_EQ(o.code, 0u) << o.out << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(summaryLine(o.out), "설치되어 있지 않습니다") << o.out;
        EXPECT_EQ(countLine(o.out), c.count) << o.out;
        EXPECT_EQ(linesFromLaunch(o.out), gameLines("Velmod", c.modDir, c.check)) << o.out;
        EXPECT_EQ(treeListing(game), gameBefore);
        EXPECT_EQ(treeListing(c.modDir), modBefore);
        EXPECT_EQ(treeListing(appDir_), appBefore);
    }
}

// A hostile mod folder and modinfo.json, checked through status: every odd
// value is named as needing a look (the saves folder the game builds where it
// is known), the launch line reads back as the mod's name, a modinfo.json
// that is huge, a folder or a link to a device that never ends is read within
// its bound and named; the exit code is a status's, whatever the check finds.
TEST_F(CommandLine, Status_HostileModInfoAndFolderNames_NamedAndBounded) {
    const std::string game = dir_ / "D2R 게임";
    writeBytes(game + "\\D2R.exe", "MZ");
    const std::string saves = "%USERPROFILE%\\Saved Games\\Diablo II Resurrected\\mods\\";
    auto info = [](const std::string& name, const std::string& save) {
        return "{\"name\": \"" + name + "\", \"savepath\": \"" + save + "\"}";
    };
    auto okInfo = [](const std::string& n) {
        return "[정상] modinfo.json: 정상 (name \"" + n + "\", savepath \"" + n + "/\")";
    };
    enum class Kind { Bytes, Folder, Device };
    struct Case {
        const char* what;
        std::string mod;  // the mod folder's name
        Kind kind;
        std::string bytes;
        std::string launch;  // the launch line
        std::vector<std::string> want;  // lines that must stand in the check, in order
    };
    const std::string big = std::string(2u << 20, ' ') + info("Velmod", "Velmod/");
    const std::string kSaveFix = "    해결: savepath를 \"Velmod/\" 처럼 폴더 이름 하나로 바꾸세요";
    const Case cases[] = {
        {"a space in the name", "My Mod", Kind::Bytes, info("My Mod", "My Mod/"),
         "게임 실행 인수: -mod \"My Mod\" -txt", {okInfo("My Mod")}},
        {"an option inside the name", "x -direct", Kind::Bytes, info("x -direct", "x -direct/"),
         "게임 실행 인수: -mod \"x -direct\" -txt", {okInfo("x -direct")}},
        {"a name that begins with -", "-dash", Kind::Bytes, info("-dash", "-dash/"), "게임 실행 인수: -mod -dash -txt",
         {"주의: 모드 폴더 이름 \"-dash\"이 -로 시작해 게임은 이것을 모드 이름이 아닌 다른 인수로 읽습니다. 모드 "
          "폴더(와 그 안의 .mpq 폴더)의 이름을 -로 시작하지 않게 바꾸세요"}},
        {"a name unlike the folder's", "Velmod", Kind::Bytes, info("Other", "Velmod/"), "게임 실행 인수: -mod Velmod -txt",
         {"[확인] modinfo.json: name \"Other\"이 모드 폴더 이름 \"Velmod\"과 다릅니다",
          "    해결: 게임은 -mod Velmod 으로 mods\\Velmod 폴더를 찾으니 name을 \"Velmod\"으로 맞추세요",
          "[정상] 저장 위치: 이 모드의 캐릭터는 " + saves + "Velmod\\ 에 저장됩니다"}},
        {"a savepath that climbs", "Velmod", Kind::Bytes, info("Velmod", "../../Shared"),
         "게임 실행 인수: -mod Velmod -txt",
         {"[확인] 저장 위치: savepath \"../../Shared\"에 ..가 있어 게임이 만드는 " + saves +
              "..\\..\\Shared 는 실제로 %USERPROFILE%\\Saved Games\\Shared이고, 저장 폴더의 mods 폴더 밖입니다. 게임이나 "
              "다른 모드의 캐릭터와 섞일 수 있습니다",
          kSaveFix}},
        {"a savepath that climbs out of the profile", "Velmod", Kind::Bytes,
         info("Velmod", "a/../../../../../../x"), "게임 실행 인수: -mod Velmod -txt",
         {"[확인] 저장 위치: savepath \"a/../../../../../../x\"에 ..가 있어 게임이 만드는 " + saves +
              "a\\..\\..\\..\\..\\..\\..\\x 는 실제로 %USERPROFILE% 밖의 폴더이고, 저장 폴더의 mods 폴더 밖입니다. 게임이나 "
              "다른 모드의 캐릭터와 섞일 수 있습니다",
          kSaveFix}},
        {"an absolute savepath", "Velmod", Kind::Bytes, info("Velmod", "C:/Saves"), "게임 실행 인수: -mod Velmod -txt",
         {"[확인] 저장 위치: savepath \"C:/Saves\"는 절대 경로입니다. 게임은 savepath를 저장 폴더의 mods 폴더 뒤에 "
          "붙여 " + saves + "C:\\Saves 를 만드는데, 이것은 올바른 폴더가 아니어서 캐릭터가 어디에 저장될지 알 수 "
          "없습니다",
          kSaveFix}},
        {"past the bound", "Velmod", Kind::Bytes, big, "게임 실행 인수: -mod Velmod -txt",
         {"[문제] modinfo.json: 1 MiB가 넘어 읽지 않았습니다 (Velmod.mpq\\modinfo.json). modinfo.json은 name과 "
          "savepath만 담은 몇 줄짜리 파일입니다" + std::string(kMayNotLoad)}},
        {"a folder", "Velmod", Kind::Folder, "", "게임 실행 인수: -mod Velmod -txt",
         {"[문제] modinfo.json: 파일이 아니라 폴더입니다 (Velmod.mpq\\modinfo.json)" + std::string(kMayNotLoad)}},
        {"a link to a device that never ends", "Velmod", Kind::Device, "", "게임 실행 인수: -mod Velmod -txt",
         {"[문제] modinfo.json: 보통 파일이 아닙니다 (장치나 파이프로 이어집니다: Velmod.mpq\\modinfo.json)" +
          std::string(kMayNotLoad)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::removeTree(game + "\\mods");
        const std::string modDir = game + "\\mods\\" + c.mod;
        const std::string mpq = modDir + "\\" + c.mod + ".mpq";
        testsupport::copyTree(testsupport::otherModDataDir(), mpq + "\\data");
        const std::string infoPath = mpq + "\\modinfo.json";
        if (c.kind == Kind::Bytes) writeBytes(infoPath, c.bytes);
        if (c.kind == Kind::Folder) testsupport::makeDirs(infoPath);
        if (c.kind == Kind::Device) {
            ASSERT_TRUE(testsupport::runUnixProgram("/bin/ln", {"-s", "/dev/zero", testsupport::unixPath(infoPath)},
                                                    [&] { return testsupport::hasListedName(mpq, "modinfo.json"); }));
        }
        Outcome o = run({"status", "--", modDir});
        EXPECT_EQ(o.code, 0u) << o.out << o.err;
        EXPECT_EQ(o.err, "");
        const auto lines = linesAfterSummary(o.out);
        ASSERT_FALSE(lines.empty()) << o.out;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.launch), lines.end()) << o.out;
        auto at = lines.begin();
        for (const auto& want : c.want) {
            at = std::find(at, lines.end(), want);
            EXPECT_NE(at, lines.end()) << want << "\n" << o.out;
        }
        // Nothing said fine about what needs a look.
        if (c.kind != Kind::Bytes || c.bytes == big || c.bytes.find("Other") != std::string::npos) {
            for (const auto& l : lines) EXPECT_NE(l.rfind("[정상] modinfo.json", 0), 0u) << l;
        }
    }
}

// The launch argument reads back, through the rules Windows itself applies,
// as exactly the mod's name, whatever its folder is called.
TEST(LaunchArguments, EveryNameReadsBackWhole) {
    for (const std::string name : {"Velmod", "My Mod", "x -direct", "a\"b", "tab\there", "ends\\", "a\\\"b\\\\",
                                   "back\\slash", "끝 공백 ", "-dash"}) {
        const std::string line = "D2R.exe " + launchArguments(name);
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(wide(line)->c_str(), &argc);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i]));
        LocalFree(argv);
        EXPECT_EQ(args, (std::vector<std::string>{"D2R.exe", "-mod", name, "-txt"})) << line;
    }
    EXPECT_EQ(launchArguments("Velmod"), "-mod Velmod -txt");
    EXPECT_EQ(launchArguments("My Mod"), "-mod \"My Mod\" -txt");
}

// A program named D2R.exe that runs gives the running line, which refuses
// nothing; once it has ended, the next status says the game is not running.
TEST_F(CommandLine, Status_GameRunningWhileAProgramNamedD2RRuns) {
    const std::string gameDir = dir_ / "실행 중인 게임";
    const std::string fakeGame = gameDir + "\\D2R.exe";
    testsupport::makeDirs(gameDir);
    ASSERT_TRUE(CopyFileW(wide(testsupport::siblingExe("wait_in_place.exe"))->c_str(), wide(fakeGame)->c_str(), FALSE));
    uiauto::Process game = uiauto::startProcess(fakeGame);
    ASSERT_NE(game.handle, nullptr);
    auto checkLines = [](const Outcome& o, size_t n) {
        auto lines = linesAfterSummary(o.out);
        return std::vector<std::string>(lines.end() - std::min<size_t>(lines.size(), n), lines.end());
    };
    Outcome running = run({"status", modDir_});
    EXPECT_EQ(running.code, 0u) << running.err;
    EXPECT_EQ(checkLines(running, 3), (std::vector<std::string>{kRunning, kRunningFix, kController})) << running.out;
    // Counted as a line to look at, named last: no problem comes after it.
    const std::string count = countLine(running.out);
    EXPECT_TRUE(contains(count, ", 확인 1 (") && count.size() > 14 &&
                count.compare(count.size() - 14, 14, "게임 실행)") == 0)
        << running.out;

    writeBytes(gameDir + "\\stop", "");
    EXPECT_EQ(uiauto::waitExit(game), 0u);
    CloseHandle(game.handle);
    Outcome ended = run({"status", modDir_});
    EXPECT_EQ(ended.code, 0u) << ended.err;
    EXPECT_EQ(checkLines(ended, 2), (std::vector<std::string>{kNotRunning, kController})) << ended.out;
}

// A pause layout that another tool edited after ESC came on, with a real
// pause layout of the corpus as the original of each of the two paths (the
// plan tests take every one of them), each edit crossed with status, ESC off
// and removal. Each member the change sets is judged on its own: one still
// ours goes back, one changed by someone else stays, and ours with other
// content mixed into it is refused, naming the file and the member, with
// nothing changed anywhere.
TEST_F(CommandLineCorpus, PauseLayoutEditedAfterEscOn_EachMemberJudgedByStatusOffAndRemoval) {
    const auto all = escedits::corpusPauseLayouts();
    const auto layouts = escedits::onePerPath(all);
    if (layouts.size() != pauseLayoutFiles().size()) GTEST_SKIP() << "layout corpus not present";
    using escedits::Edit;
    const std::string again = "[설치]를 다시 실행하면 없는 부분을 되돌립니다";
    const std::string intact =
        "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 (일반-악몽-지옥)), ESC 즉시 리방 ON";
    struct Case {
        const char* name;
        Edit edit;
        std::string mixed;  // the member refused, or ""
        std::string words;  // how status names the file
    };
    const Case cases[] = {
        {"a child appended", Edit::ChildAppended, "children", "ESC 변경 일부 바뀜 (fields 그대로, children 다른 내용이 섞임)"},
        {"the interval changed", Edit::IntervalChanged, "", "ESC 변경 일부 바뀜 (fields 그대로, children 바뀜)"},
        {"a key added to fields", Edit::FieldsKeyAdded, "fields",
         "ESC 변경 일부 바뀜 (fields 다른 내용이 섞임, children 그대로)"},
        {"the whole file replaced", Edit::Replaced, "", "ESC 변경 없음"},
        {"a top-level member added", Edit::TopLevelMember, "", "ESC 변경 있음"},
    };
    for (const auto& layout : layouts) {
        const std::string replacement = escedits::replacementFor(layout, all);
        ASSERT_FALSE(replacement.empty()) << layout.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(layout.name + ", " + c.name);
            auto arrange = [&] {
                freshTarget();
                writeBytes(at(layout.rel), layout.bytes);
                Outcome on = run({"install", modDir_, "--esc", "on", "--yes"});
                ASSERT_EQ(on.code, 0u) << on.err;
                writeBytes(at(layout.rel), escedits::edited(c.edit, readBytes(at(layout.rel)), replacement));
            };
            arrange();
            if (HasFatalFailure()) return;
            const std::string editedText = readBytes(at(layout.rel));

            Outcome status = run({"status", modDir_});
            const bool partly = c.edit != Edit::TopLevelMember;
            EXPECT_EQ(status.code, partly ? 4u : 0u) << status.out;
            // The file by file account is the report's; status says it in a sentence.
            if (c.edit != Edit::TopLevelMember) {
                EXPECT_TRUE(contains(status.out, "ESC 즉시 리방: 켜져 있지만 온전하지 않음 (" + layout.rel + " " + c.words))
                    << status.out;
            }
            Outcome report = run({"report", modDir_});
            EXPECT_TRUE(contains(report.out, "; " + layout.rel + " " + c.words + ";")) << report.out;
            std::string summary = "일부가 없거나 바뀌었습니다: " + layout.rel +
                                  (c.edit == Edit::Replaced ? " (ESC 변경 없음). " : " (ESC 변경 일부 바뀜). ");
            summary += c.mixed.empty() ? again
                                       : layout.rel + "의 \"" + c.mixed +
                                             "\"에 이 모드의 ESC 값과 다른 내용이 섞여 있어 [설치]도 [제거]도 그 파일을 "
                                             "바꾸지 않습니다. 더해진 내용이나 이 모드의 값을 직접 정리한 뒤 다시 실행하세요";
            EXPECT_EQ(summaryLine(status.out), partly ? summary : intact) << status.out;

            for (const bool removal : {false, true}) {
                SCOPED_TRACE(removal ? "removal" : "ESC off");
                if (removal) arrange();
                if (HasFatalFailure()) return;
                if (!removal && c.mixed.empty()) {
                    // The dry run's list says what goes back in a file ours in part.
                    Outcome dry = run({"install", modDir_, "--esc", "off", "--dry-run"});
                    EXPECT_EQ(dry.code, 0u) << dry.err;
                    const std::string listed = c.edit == Edit::IntervalChanged ? "ESC 항목(fields)만 원래대로 되돌림"
                                                                               : "ESC 항목(fields, children) 원래대로 되돌림";
                    EXPECT_EQ(contains(dry.out, "\r\n[변경] " + layout.rel + "\r\n    - " + listed + "\r\n"),
                              c.edit != Edit::Replaced)
                        << dry.out;
                }
                const Listing targetBefore = target(), appBefore = treeListing(appDir_);
                Outcome o = removal ? run({"uninstall", modDir_, "--yes"})
                                    : run({"install", modDir_, "--esc", "off", "--yes"});
                if (!c.mixed.empty()) {
                    EXPECT_EQ(o.code, 1u) << o.out;
                    EXPECT_EQ(o.err.rfind("오류: " + layout.rel + "의 ESC 항목 \"" + c.mixed +
                                              "\"에 이 모드가 ESC 즉시 리방으로 넣은 값과 다른 모드나 프로그램이 더한 "
                                              "내용이 섞여 있습니다. 어느 쪽도 잃지 않고 나눌 수 없어 아무것도 바꾸지 "
                                              "않았습니다.\r\n",
                                          0),
                              0u)
                        << o.err;
                    EXPECT_EQ(target(), targetBefore);
                    EXPECT_EQ(treeListing(appDir_), appBefore);
                    continue;
                }
                ASSERT_EQ(o.code, 0u) << o.err;
                EXPECT_EQ(o.err, "");
                if (c.edit == Edit::Replaced) {
                    EXPECT_EQ(readBytes(at(layout.rel)), replacement);
                } else {
                    auto now = parseJSONC(readBytes(at(layout.rel)));
                    ASSERT_TRUE(now.isOk());
                    EXPECT_TRUE(sameJSONValue(now.value(), escedits::putBack(c.edit, layout.bytes, editedText)));
                }
                if (c.edit == Edit::IntervalChanged) {
                    EXPECT_TRUE(contains(o.out, "\r\n주의: " + layout.rel +
                                                    "가 ESC 적용 후 일부 바뀌어 있어 아직 이 모드의 값인 ESC 항목(fields)만 "
                                                    "원래대로 되돌리고, 다른 곳에서 바뀐 ESC 항목(children)도 다른 변경도 "
                                                    "그대로 두었습니다\r\n"))
                        << o.out;
                }
                EXPECT_FALSE(LoadState(appDir_, dataRoot_).value().EscActive);
                if (removal) {
                    Outcome after = run({"status", modDir_});
                    EXPECT_EQ(after.code, 0u) << after.out;
                    EXPECT_EQ(summaryLine(after.out), "설치되어 있지 않습니다") << after.out;
                }
            }
        }
    }
    EXPECT_EQ(failureLogs(), 0u);
}

// A pause layout deleted after ESC came on holds nothing of ours: ESC on,
// ESC off and removal each go on with the rest and drop its record, and the
// status advises what then works.
TEST_F(CommandLineCorpus, PauseLayoutDeletedAfterEscOn_OnOffAndRemovalGoOn) {
    const std::string gone = "\r\n주의: " + kPauseRel + "가 ESC 적용 후 지워져 있어 ";
    struct Case {
        const char* name;
        Args action;
        std::string notice;   // after gone
        bool fileAfter;       // the deleted layout exists again
        std::string summary;  // of the status afterwards
    };
    const Case cases[] = {
        {"ESC on", {"install", modDir_, "--esc", "on", "--yes"},
         "기본(vanilla) 내용에 ESC를 새로 적용했습니다. ESC를 끄면 이 파일을 다시 지웁니다", true,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 (일반-악몽-지옥)), ESC 즉시 리방 ON"},
        {"ESC off", {"install", modDir_, "--esc", "off", "--yes"},
         "되돌릴 ESC 변경이 없으므로 그대로 두었습니다", false,
         "설치되어 있고 온전합니다: 인게임 종료버튼 ON, 인게임 재시작버튼 ON (정배열 (일반-악몽-지옥)), ESC 즉시 리방 OFF"},
        {"removal", {"uninstall", modDir_, "--yes"}, "되돌릴 ESC 변경이 없으므로 그대로 두었습니다", false,
         "설치되어 있지 않습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTarget();
        ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
        testsupport::removeTree(at(kPauseRel));

        Outcome before = run({"status", modDir_});
        EXPECT_EQ(before.code, 4u);
        EXPECT_TRUE(contains(before.out, "ESC 즉시 리방: 켜져 있지만 온전하지 않음 (" + kPauseRel + " 파일 없음)"))
            << before.out;
        EXPECT_EQ(summaryLine(before.out), "일부가 없거나 바뀌었습니다: " + kPauseRel +
                                            " (ESC 변경 없음). [설치]를 다시 실행하면 없는 부분을 되돌립니다");

        Outcome o = run(c.action);
        ASSERT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(contains(o.out, gone + c.notice + "\r\n")) << o.out;
        EXPECT_EQ(testsupport::pathExists(at(kPauseRel)), c.fileAfter);
        // The garden layout did not exist before ESC came on: it goes with it.
        EXPECT_EQ(testsupport::pathExists(at(kGardenRel)), c.fileAfter);
        const InstallerState st = LoadState(appDir_, dataRoot_).value();
        EXPECT_EQ(st.EscActive, c.fileAfter);
        if (c.fileAfter) {
            EXPECT_FALSE(st.EscBaseline.at(kPauseRel).Existed);
        } else {
            EXPECT_TRUE(st.EscBaseline.empty() && st.EscOwnedHash.empty());
        }
        Outcome after = run({"status", modDir_});
        EXPECT_EQ(after.code, 0u) << after.out;
        EXPECT_EQ(summaryLine(after.out), c.summary) << after.out;
        if (c.fileAfter) {
            // Turned on over the vanilla copy, ESC off deletes the file again.
            ASSERT_EQ(run({"install", modDir_, "--esc", "off", "--yes"}).code, 0u);
            EXPECT_FALSE(testsupport::pathExists(at(kPauseRel)));
        }
    }
    EXPECT_EQ(failureLogs(), 0u);
}

// An ESC record that only the state still holds: both pause layouts replaced
// by a base mod's update or deleted, the HUD entries and the mod's files gone.
// Removal changes no file of the target and makes no backup, but saves the
// cleared state, so the status then says not installed and ends with 0.
TEST_F(CommandLineCorpus, EscRecordOnlyInTheState_RemovalSavesTheClearedState) {
    const std::string pauseUpdate = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json");
    const std::string gardenUpdate = testsupport::corpusFile("d2r-reimagined-mod-11aa02dc__pauselayoutgardenhd.json");
    if (pauseUpdate.empty() || gardenUpdate.empty()) GTEST_SKIP() << "layout corpus not present";
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "pause layouts deleted" : "pause layouts replaced");
        freshTarget();
        const Listing original = filesOf(target());
        std::map<std::string, std::string> originalBytes;
        for (const auto& [rel, hash] : original) originalBytes[rel] = readBytes(dataRoot_ + "\\" + rel);
        ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
        for (const auto& [rel, hash] : filesOf(target())) {
            auto it = originalBytes.find(rel);
            if (it == originalBytes.end()) {
                testsupport::removeTree(dataRoot_ + "\\" + rel);
            } else {
                writeBytes(dataRoot_ + "\\" + rel, it->second);
            }
        }
        if (deleted) {
            testsupport::removeTree(at(kPauseRel));
        } else {
            writeBytes(at(kPauseRel), pauseUpdate);
            writeBytes(at(kGardenRel), gardenUpdate);
        }
        EXPECT_EQ(run({"status", modDir_}).code, 4u);
        const Listing targetBefore = target();
        const size_t backupsBefore = backups().size();

        Outcome o = run({"uninstall", modDir_, "--yes"});
        ASSERT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(contains(o.out, "쓰거나 지울 파일이 없습니다.\r\n이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. "
                                    "대상의 파일은 바꾸지 않았고, 대상에 더 이상 남아 있지 않은 것의 설치 기록만 이 "
                                    "설치기 폴더에서 지웠습니다.\r\n대상: " +
                                        dataRoot_ + "\r\n주의: " + kPauseRel + "가 ESC 적용 후 "))
            << o.out;
        EXPECT_FALSE(contains(o.out, "계속하시겠습니까"));
        EXPECT_EQ(target(), targetBefore);
        EXPECT_EQ(backups().size(), backupsBefore);
        const InstallerState st = LoadState(appDir_, dataRoot_).value();
        EXPECT_FALSE(st.EscActive);
        EXPECT_TRUE(st.EscBaseline.empty() && st.EscOwnedHash.empty());

        Outcome status = run({"status", modDir_});
        EXPECT_EQ(status.code, 0u) << status.out;
        EXPECT_EQ(summaryLine(status.out), "설치되어 있지 않습니다") << status.out;
        Outcome again = run({"uninstall", modDir_});
        EXPECT_EQ(again.code, 0u);
        EXPECT_TRUE(contains(again.out, "이 대상에는 제거할 이 모드의 항목과 파일이 없습니다. 아무것도 바꾸지 않았습니다.\r\n"))
            << again.out;
    }
    EXPECT_EQ(failureLogs(), 0u);
}

// A first install removed, then a first install into the same parent: the
// removal leaves the parent as it found it, so the second one goes through.
// The dry run lists the modinfo.json beside the data folder as new.
TEST_F(CommandLine, FirstInstallRemovedThenFirstInstallAgain_ParentAsItWasBetween) {
    const std::string parent = dir_ / "새 모드 폴더";
    testsupport::makeDirs(parent);
    Outcome dry = run({"install", parent, "--no-mod-folder", "--dry-run"});
    ASSERT_EQ(dry.code, 0u) << dry.err;
    EXPECT_TRUE(contains(dry.out, "\r\n[새 파일] Velmora.mpq/modinfo.json\r\n")) << dry.out;
    EXPECT_EQ(treeListing(parent), Listing{});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Outcome installed = run({"install", parent, "--no-mod-folder", "--yes"});
        ASSERT_EQ(installed.code, 0u) << installed.err;
        EXPECT_EQ(readBytes(parent + "\\Velmora\\Velmora.mpq\\modinfo.json"),
                  "{\n    \"name\": \"Velmora\",\n    \"savepath\": \"Velmora/\"\n}\n");
        Outcome removed = run({"uninstall", parent + "\\Velmora", "--yes"});
        ASSERT_EQ(removed.code, 0u) << removed.err;
        EXPECT_EQ(treeListing(parent), Listing{});
    }
}

// clean-backups through the executable: the dry run lists only, a no keeps
// everything, --yes takes what the list named; status and the report then
// count what is left.
TEST_F(CommandLine, CleanBackups_DryRunListsOnly_NoKeepsAll_YesTakesTheListed_StatusAndReportCount) {
    const auto made = threeBackups();  // newest first
    ASSERT_EQ(made.size(), 3u);
    const std::string middle = paths::baseName(made[1]);
    const Listing before = treeListing(appDir_);

    Outcome dry = run({"clean-backups", "--keep", "1", "--dry-run"});
    EXPECT_EQ(dry.code, 0u) << dry.err;
    EXPECT_TRUE(contains(dry.out, "지울 오래된 백업 1개 (대상마다 최신 1개와 모드를 처음 설치하기 전의 백업은 남깁니다):\r\n- " +
                                      middle + " | "))
        << dry.out;
    EXPECT_TRUE(contains(dry.out, "남김 (모드를 처음 설치하기 전의 백업): " + paths::baseName(made[2]))) << dry.out;
    EXPECT_FALSE(contains(dry.out + dry.err, "계속하시겠습니까")) << dry.out;
    EXPECT_EQ(treeListing(appDir_), before);

    Outcome no = run({"clean-backups", "--keep", "1"}, "n\n");
    EXPECT_EQ(no.code, 3u) << no.out << no.err;
    EXPECT_TRUE(contains(no.out, "- " + middle + " | ")) << no.out;
    EXPECT_TRUE(contains(no.err, "계속하시겠습니까?")) << no.err;
    EXPECT_TRUE(contains(no.err, "오류: 사용자가 백업 정리를 취소했습니다\r\n")) << no.err;
    EXPECT_EQ(treeListing(appDir_), before);

    Outcome yes = run({"clean-backups", "--KEEP=1", "--yes"});
    EXPECT_EQ(yes.code, 0u) << yes.out << yes.err;
    EXPECT_TRUE(contains(yes.out, "예 (--yes)\r\n오래된 백업 1개를 지웠습니다 (")) << yes.out;
    EXPECT_EQ(backups(), (std::vector<std::string>{made[0], made[2]}));

    Outcome status = run({"status", modDir_});
    EXPECT_EQ(status.code, 0u) << status.err;
    EXPECT_TRUE(contains(status.out, "\r\n[정상] 백업: 이 대상의 검증된 백업 2개, 모두 ")) << status.out;
    Outcome report = run({"report"});
    EXPECT_EQ(report.code, 0u) << report.err;
    EXPECT_TRUE(contains(report.out, "■ 백업 개수와 크기\r\n검증된 백업 2개, 모두 ")) << report.out;
}

namespace {

// The backups of one target laid out by hand: copies of two real backups (one
// taken before any change, one after), each under the name given and with
// the creation time given, which is all a cleanup orders by.
struct CraftedBackup {
    std::string name;
    std::string createdAt;
    bool original = false;  // a copy of the backup taken before any change
};

std::string withCreatedAt(std::string manifest, const std::string& createdAt) {
    const std::string key = "\"createdAt\": \"";
    const size_t at = manifest.find(key);
    if (at == std::string::npos) return manifest;
    const size_t from = at + key.size();
    return manifest.replace(from, manifest.find('"', from) - from, createdAt);
}

void setCreatedAt(const std::string& folder, const std::string& createdAt) {
    const std::string manifest = folder + "\\manifest.json";
    writeBytes(manifest, withCreatedAt(readBytes(manifest), createdAt));
}

// Every file below folder marked read-only, as chmod 0444 on the Unix side
// marks it under Wine.
void markReadOnly(const std::string& folder) {
    for (const auto& [rel, hash] : treeListing(folder))
        if (hash != "<dir>") {
            ASSERT_TRUE(SetFileAttributesW(wide(folder + "\\" + rel)->c_str(), FILE_ATTRIBUTE_READONLY)) << rel;
        }
}

// Two real backups of the target: made[0] after a change, made[1] from before any.
std::vector<std::string> twoTemplates(const std::function<Outcome(const Args&)>& run, const std::string& modDir,
                                      const std::string& aside, const std::function<std::vector<std::string>()>& listed) {
    for (const char* esc : {"off", "on"}) {
        Outcome o = run({"install", modDir, "--esc", esc, "--yes"});
        EXPECT_EQ(o.code, 0u) << o.err;
    }
    const auto made = listed();
    EXPECT_EQ(made.size(), 2u);
    if (made.size() != 2) return {};
    testsupport::copyTree(made[0], aside + "\\changed");
    testsupport::copyTree(made[1], aside + "\\original");
    return {aside + "\\changed", aside + "\\original"};
}

}  // namespace

// status offers the cleanup only when the cleanup would take something, says
// how much, and names the command there; the cleanup then takes exactly that
// many. 11 backups whose oldest is the original leave nothing to take.
TEST_F(CommandLine, StatusOffersTheCleanupOnlyWhenItWouldTakeSomething_AtTenElevenTwelve) {
    const std::string aside = dir_ / "견본";
    const auto templates = twoTemplates([&](const Args& a) { return run(a); }, modDir_, aside, [&] { return backups(); });
    ASSERT_EQ(templates.size(), 2u);
    const std::string all = appDir_ + "\\backups";
    struct Case {
        int count;
        int originalAt;  // oldest first; -1: none from before any change
        std::vector<int> taken;  // newest first
    };
    const Case cases[] = {
        {10, 0, {}}, {11, 0, {}}, {12, 0, {1}}, {10, -1, {}}, {11, -1, {}}, {12, -1, {1}},
        {12, 1, {0}},  // the original pinned, though an older backup is there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " backups, original at " + std::to_string(c.originalAt));
        ASSERT_FALSE(fs::removeTree(all).failed());
        std::vector<std::string> names;
        for (int i = 0; i < c.count; ++i) {
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "2026-01-01_1000%02d.000_BeforeInstall", i);
            names.push_back(stamp);
            testsupport::copyTree(templates[i == c.originalAt ? 1 : 0], all + "\\" + stamp);
            std::snprintf(stamp, sizeof stamp, "2026-01-01T10:00:%02dZ", i);
            setCreatedAt(all + "\\" + names.back(), stamp);
        }
        ASSERT_EQ(backups().size(), static_cast<size_t>(c.count));
        // The room a cleanup frees is counted, before it runs, from the manifests.
        int64_t freed = 0;
        auto listed = listVerifiedBackups(appDir_, "", std::nullopt);
        ASSERT_TRUE(listed.isOk());
        for (const auto& b : listed.value())
            for (int i : c.taken)
                if (paths::baseName(b.path) == names[i]) freed += manifestBytes(b);

        Outcome status = run({"status", modDir_});
        EXPECT_EQ(status.code, 0u) << status.err;
        const std::string line = "\r\n[정상] 백업: 이 대상의 검증된 백업 " + std::to_string(c.count) + "개, 모두 ";
        ASSERT_TRUE(contains(status.out, line)) << status.out;
        const std::string rest = status.out.substr(status.out.find(line) + line.size());
        const std::string shownLine = rest.substr(0, rest.find("\r\n"));
        EXPECT_FALSE(contains(shownLine, "[오래된 백업 정리]")) << shownLine;
        if (c.taken.empty()) {
            EXPECT_FALSE(contains(shownLine, "정리")) << shownLine;
        } else {
            EXPECT_TRUE(contains(shownLine, " (정리하면 " + std::to_string(c.taken.size()) + "개, " + sizeText(freed) +
                                                "를 비울 수 있습니다: VelmoraInstaller.exe clean-backups)"))
                << shownLine;
        }
        Outcome dry = run({"clean-backups", "--dry-run"});
        EXPECT_EQ(dry.code, 0u) << dry.err;
        if (c.taken.empty()) {
            EXPECT_TRUE(contains(dry.out, "지울 오래된 백업이 없습니다")) << dry.out;
        } else {
            std::string lines = "지울 오래된 백업 " + std::to_string(c.taken.size()) + "개 (";
            EXPECT_TRUE(contains(dry.out, lines)) << dry.out;
            for (int i : c.taken) EXPECT_TRUE(contains(dry.out, "\r\n- " + names[i] + " | ")) << dry.out;
        }
        // The report's status part, printed on the command line, says the same.
        Outcome report = run({"report", modDir_});
        EXPECT_EQ(report.code, 0u) << report.err;
        EXPECT_TRUE(contains(report.out, "\r\n[정상] 백업: 이 대상의 검증된 백업 " + std::to_string(c.count) + "개, 모두 " +
                                             shownLine + "\r\n"))
            << report.out;
    }
}

// The newest is the newest by the manifests' creation time with its offset:
// neither a change of time zone (the folder names are local time) nor a
// backup the player renamed makes an older backup look new.
TEST_F(CommandLine, CleanBackups_OrderedByCreationTime_NotByName_TimeZoneChangeAndRename) {
    const std::string aside = dir_ / "견본";
    const auto templates = twoTemplates([&](const Args& a) { return run(a); }, modDir_, aside, [&] { return backups(); });
    ASSERT_EQ(templates.size(), 2u);
    const std::string all = appDir_ + "\\backups";
    ASSERT_FALSE(fs::removeTree(all).failed());
    // Made under UTC, UTC, UTC, then Asia/Seoul, oldest first; the second renamed by the player.
    const std::vector<CraftedBackup> made = {
        {"2026-01-01_100000.000_BeforeInstall", "2026-01-01T10:00:00Z", true},
        {"처음 원본 (모드 전)", "2026-01-01T10:02:00Z"},
        {"2026-01-01_190500.000_BeforeInstall", "2026-01-01T19:05:00+09:00"},  // 10:05 UTC
        {"2026-01-01_101000.000_BeforeInstall", "2026-01-01T10:10:00.5Z"},     // the newest
    };
    for (const auto& b : made) {
        testsupport::copyTree(templates[b.original ? 1 : 0], all + "\\" + b.name);
        setCreatedAt(all + "\\" + b.name, b.createdAt);
    }
    ASSERT_EQ(backups().size(), 4u);
    Outcome dry = run({"clean-backups", "--keep", "1", "--dry-run"});
    EXPECT_EQ(dry.code, 0u) << dry.err;
    EXPECT_TRUE(contains(dry.out, "지울 오래된 백업 2개 (대상마다 최신 1개와 모드를 처음 설치하기 전의 백업은 남깁니다):\r\n- " +
                                      made[2].name + " | " + localTimeText("2026-01-01T19:05:00+09:00") + " | 대상 "))
        << dry.out;
    EXPECT_TRUE(contains(dry.out, "\r\n- " + made[1].name + " | ")) << dry.out;
    EXPECT_FALSE(contains(dry.out, made[3].name)) << dry.out;
    EXPECT_TRUE(contains(dry.out, "남김 (모드를 처음 설치하기 전의 백업): " + made[0].name)) << dry.out;

    Outcome yes = run({"clean-backups", "--keep", "1", "--yes"});
    EXPECT_EQ(yes.code, 0u) << yes.out << yes.err;
    EXPECT_EQ(backups(), (std::vector<std::string>{all + "\\" + made[3].name, all + "\\" + made[0].name}));
}

// A folder of the player's named like a cleanup's leftover stays whatever is
// answered; a real leftover (nothing in it but what its manifest names) is
// named in the list and finished only after a yes.
TEST_F(CommandLine, CleanBackups_LeftoversOnlyAfterAYes_APlayersDeletingFolderStays) {
    const auto made = threeBackups();
    ASSERT_EQ(made.size(), 3u);
    const std::string all = appDir_ + "\\backups";
    const std::string save = all + "\\saves.deleting\\files\\캐릭터.d2s";
    writeBytes(save, "the player's character");
    const Listing players = treeListing(all + "\\saves.deleting");

    Outcome no = run({"clean-backups", "--keep", "1"}, "n\n");
    EXPECT_EQ(no.code, 3u) << no.out << no.err;
    EXPECT_FALSE(contains(no.out, "saves.deleting")) << no.out;
    Outcome nothing = run({"clean-backups", "--keep", "5", "--yes"});
    EXPECT_EQ(nothing.code, 0u) << nothing.err;
    EXPECT_TRUE(contains(nothing.out, "지울 오래된 백업이 없습니다")) << nothing.out;
    EXPECT_EQ(treeListing(all + "\\saves.deleting"), players);

    // A real leftover: a backup's own parts only.
    const std::string leftover = all + "\\" + paths::baseName(made[1]) + ".deleting";
    testsupport::copyTree(made[1], leftover);
    ASSERT_TRUE(DeleteFileW(wide(leftover + "\\BACKUP_COMPLETE.txt")->c_str()));
    const Listing before = treeListing(appDir_);
    const std::string named = "마저 지울 폴더 (지난 정리가 지우다 만 백업): " + paths::baseName(leftover);
    Outcome dry = run({"clean-backups", "--keep", "5", "--dry-run"});
    EXPECT_EQ(dry.code, 0u) << dry.err;
    EXPECT_TRUE(contains(dry.out, named)) << dry.out;
    EXPECT_FALSE(contains(dry.out, "saves.deleting")) << dry.out;
    Outcome refused = run({"clean-backups", "--keep", "5"}, "n\n");
    EXPECT_EQ(refused.code, 3u) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.out, named)) << refused.out;
    EXPECT_EQ(treeListing(appDir_), before);

    Outcome yes = run({"clean-backups", "--keep", "5", "--yes"});
    EXPECT_EQ(yes.code, 0u) << yes.out << yes.err;
    EXPECT_TRUE(contains(yes.out, "주의: 지난 정리가 지우다 만 폴더를 마저 지웠습니다: " + paths::baseName(leftover)))
        << yes.out;
    EXPECT_FALSE(testsupport::pathExists(leftover));
    EXPECT_EQ(treeListing(all + "\\saves.deleting"), players);
    EXPECT_EQ(backups(), made);
}

// Read-only copies of the installer's own go, and only the room that was
// freed is reported; a read-only file the installer did not write, or a link
// to a file elsewhere, keeps its backup whole and listed, and the cleanup
// fails naming it, never removing what the link leads to.
TEST_F(CommandLine, CleanBackups_ReadOnlyCopiesGo_ForeignReadOnlyFileOrLinkKeepsTheBackup) {
    for (const char* esc : {"off", "on", "off", "on", "off"}) {
        Outcome o = run({"install", modDir_, "--esc", esc, "--yes"});
        ASSERT_EQ(o.code, 0u) << o.err;
    }
    const auto made = backups();  // newest first; made[4] from before any change
    ASSERT_EQ(made.size(), 5u);
    markReadOnly(made[1]);
    const int64_t size1 = folderSize(made[1]);
    ASSERT_GT(size1, 0);
    writeBytes(made[2] + "\\files\\내 메모.txt", "the player's note");
    ASSERT_TRUE(SetFileAttributesW(wide(made[2] + "\\files\\내 메모.txt")->c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string outside = dir_ / "밖의 파일.txt";
    writeBytes(outside, "not a backup's");
    ASSERT_TRUE(testsupport::makeUnixSymlink(outside, made[3] + "\\files\\link.txt"));
    const Listing whole2 = treeListing(made[2]);
    ASSERT_EQ(backups(), made);

    Outcome r = run({"clean-backups", "--keep", "1", "--yes"});
    EXPECT_EQ(r.code, 1u) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "오류: 오래된 백업 2개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다\r\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "오래된 백업 1개를 지웠습니다 (" + sizeText(size1) + " 확보).")) << r.err;
    EXPECT_TRUE(contains(r.err, "\r\n지우지 못한 백업: " + paths::baseName(made[2]) +
                                    " (설치기가 만들지 않은 읽기 전용 파일이 있습니다: files\\내 메모.txt)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "\r\n지우지 못한 백업: " + paths::baseName(made[3]) +
                                    " (다른 곳의 파일로 이어지는 링크가 있습니다 (지우면 그 파일이 지워집니다): files\\link.txt)"))
        << r.err;
    EXPECT_EQ(readBytes(outside), "not a backup's");
    EXPECT_FALSE(testsupport::pathExists(made[1]));
    EXPECT_EQ(treeListing(made[2]), whole2);
    EXPECT_EQ(backups(), (std::vector<std::string>{made[0], made[2], made[3], made[4]}));
    auto left = fs::listSubfolders(appDir_ + "\\backups");
    ASSERT_TRUE(left.isOk());
    for (const auto& n : left.value()) EXPECT_FALSE(isDeletingName(n)) << n;
}

// Only folders that can be backups are listed (backups, status, the cleanup):
// a name that is no plain path element (made on the Unix side) would join to
// a folder outside "backups", and an ".importing" folder is the import's.
TEST_F(CommandLine, Backups_NoPlainNameOrImportingFolder_NeitherListedNorCleaned) {
    const auto made = threeBackups();
    ASSERT_EQ(made.size(), 3u);
    const std::string all = appDir_ + "\\backups";
    const std::string stash = dir_ / "stash\\0000_player_copy";
    testsupport::copyTree(made[1], stash);
    testsupport::UnixNamedCopy hostile(made[1], all, "..\\..\\stash\\0000_player_copy");
    ASSERT_TRUE(hostile.made());
    testsupport::copyTree(made[1], all + "\\0000_X.importing");
    setCreatedAt(all + "\\0000_X.importing", "2020-01-01T00:00:00Z");
    const Listing strangers = treeListing(dir_ / "stash");
    const Listing importing = treeListing(all + "\\0000_X.importing");

    Outcome listed = run({"backups"});
    EXPECT_EQ(listed.code, 0u) << listed.err;
    EXPECT_EQ(listed.out, made[0] + "\r\n" + made[1] + "\r\n" + made[2] + "\r\n");
    Outcome status = run({"status", modDir_});
    EXPECT_TRUE(contains(status.out, "\r\n[정상] 백업: 이 대상의 검증된 백업 3개, 모두 ")) << status.out;
    Outcome yes = run({"clean-backups", "--keep", "1", "--yes"});
    EXPECT_EQ(yes.code, 0u) << yes.out << yes.err;
    EXPECT_TRUE(contains(yes.out, "오래된 백업 1개를 지웠습니다 (")) << yes.out;
    EXPECT_FALSE(contains(yes.out, "stash")) << yes.out;
    EXPECT_FALSE(contains(yes.out, "importing")) << yes.out;
    EXPECT_EQ(treeListing(dir_ / "stash"), strangers);
    EXPECT_EQ(treeListing(all + "\\0000_X.importing"), importing);
    EXPECT_EQ(backups(), (std::vector<std::string>{made[0], made[2]}));
}

// A manifest's own text is bounded in a list line: a 300 KB creation time
// (a valid one, with a long fraction) shows as its local time, no longer.
TEST_F(CommandLine, CleanBackups_HugeManifestText_ListLineBounded) {
    const auto made = threeBackups();
    ASSERT_EQ(made.size(), 3u);
    const std::string huge = "2026-01-01T10:00:00." + std::string(300 * 1024, '1') + "Z";
    setCreatedAt(made[1], huge);
    ASSERT_EQ(backups(), made);
    Outcome dry = run({"clean-backups", "--keep", "1", "--dry-run"});
    EXPECT_EQ(dry.code, 0u) << dry.err;
    const std::string shownTime = localTimeText(huge);
    ASSERT_EQ(shownTime.size(), 19u) << shownTime.substr(0, 100);
    const std::string start = "\r\n- " + paths::baseName(made[1]) + " | " + shownTime + " | 대상 ";
    ASSERT_TRUE(contains(dry.out, start)) << dry.out.substr(0, 2000);
    const std::string line = dry.out.substr(dry.out.find(start) + 2, dry.out.find("\r\n", dry.out.find(start) + 2) -
                                                                          dry.out.find(start) - 2);
    EXPECT_LT(line.size(), 600u) << line.substr(0, 600);
}

// The game's version at the install is recorded; a game updated since needs
// a look in status, with what to do, and the exit code stays; the game's
// complaints about this mod's files are named, newest first, others' left out.
TEST_F(CommandLine, Status_GameUpdatedSinceInstall_AndTheGamesComplaintsAboutThisModsFiles) {
    const std::string game = dir_ / "게임";
    auto standIn = [](const std::string& v) { return readBytes(testsupport::siblingExe("fixtures\\d2r_" + v + "\\D2R.exe")); };
    writeBytes(game + "\\D2R.exe", standIn("1_6_80273_0"));
    Outcome installed = run({"install", modDir_, "--yes"});
    ASSERT_EQ(installed.code, 0u) << installed.err;
    EXPECT_TRUE(contains(installed.out, "\r\n[정상] 게임 버전: 1.6.80273.0 (" + game + "\\D2R.exe)\r\n")) << installed.out;

    Outcome same = run({"status", modDir_});
    EXPECT_EQ(same.code, 0u) << same.err;
    EXPECT_TRUE(contains(same.out, "\r\n[정상] 게임 버전 기록: 설치할 때와 같습니다 (1.6.80273.0)\r\n")) << same.out;
    EXPECT_FALSE(contains(same.out, "게임 로그")) << same.out;

    writeBytes(game + "\\D2R.exe", standIn("1_6_84219_0"));
    writeBytes(game + "\\blz-log.txt",
               "Error: File not found: data/global/ui/layouts/missing1.json\r\n"
               "Error: File not found: DATA\\GLOBAL\\UI\\LAYOUTS\\QuickExitHudHD.json\r\n"
               "[12:00:01] loading\r\n"
               "Error: File not found: data/hd/global/ui/panel/quick_exit/power_exit\r\n");
    Outcome updated = run({"status", modDir_});
    EXPECT_EQ(updated.code, 0u) << updated.err;
    EXPECT_EQ(summaryLine(updated.out).rfind(kSummaryIntact, 0), 0u) << updated.out;
    EXPECT_TRUE(contains(updated.out,
                         "\r\n[확인] 게임 버전 기록: 설치한 뒤 게임이 업데이트되었습니다 (1.6.80273.0 → "
                         "1.6.84219.0)\r\n    해결: 이 모드가 쓴 공유 레이아웃이 새 게임과 맞지 않을 수 있습니다. 게임에 "
                         "문제가 보이면 [제거]로 모드를 빼거나 모드의 최신 릴리스를 설치하세요\r\n"))
        << updated.out;
    EXPECT_TRUE(contains(updated.out, "\r\n[정상] 게임 버전: 1.6.84219.0 (" + game + "\\D2R.exe)\r\n")) << updated.out;
    // The files the game missed lie in the target now: the game loads them
    // at its next start.
    EXPECT_TRUE(contains(updated.out,
                         "\r\n[정상] 게임 로그: 게임이 찾지 못했던 파일이 지금은 모드 폴더에 있습니다: "
                         "hd/global/ui/panel/quick_exit/power_exit.sprite, global/ui/layouts/quickexithudhd.json "
                         "(게임을 다시 시작하면 불러옵니다)\r\n"))
        << updated.out;
    EXPECT_FALSE(contains(updated.out, "[문제] 게임 로그")) << updated.out;

    // Gone from the target too: a problem each, newest first.
    testsupport::removeTree(dataRoot_ + "\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite");
    testsupport::removeTree(dataRoot_ + "\\global\\ui\\layouts\\quickexithudhd.json");
    Outcome gone = run({"status", modDir_});
    const std::string fix = "\r\n    해결: [설치]를 다시 실행하거나 모드 폴더에 이 파일이 있는지 확인하세요";
    EXPECT_TRUE(contains(gone.out,
                         "\r\n[문제] 게임 로그: 게임이 이 모드의 파일을 찾지 못했습니다: "
                         "hd/global/ui/panel/quick_exit/power_exit.sprite" +
                             fix +
                             "\r\n[문제] 게임 로그: 게임이 이 모드의 파일을 찾지 못했습니다: "
                             "global/ui/layouts/quickexithudhd.json" +
                             fix + "\r\n"))
        << gone.out;
    EXPECT_FALSE(contains(gone.out, "missing1")) << gone.out;
}

// The game's log judged on each whole raw line: a long line with the path
// deep in it, a tab or NUL before the path, the words in any letter case, a
// log in UTF-16; another mod's copy of a shared file is not this mod's.
TEST_F(CommandLine, Status_GameLogJudgedOnTheWholeRawLine_Utf16_OtherModsCopiesLeftOut) {
    const std::string game = dir_ / "게임";
    writeBytes(game + "\\D2R.exe", readBytes(testsupport::siblingExe("fixtures\\d2r_1_6_80273_0\\D2R.exe")));
    Outcome installed = run({"install", modDir_, "--yes"});
    ASSERT_EQ(installed.code, 0u) << installed.err;
    const std::string sprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";
    const std::string exitHud = "global/ui/layouts/quickexithudhd.json";
    const std::string restartHud = "global/ui/layouts/quickrestarthudhd.json";
    const std::string hud = "global/ui/layouts/hudpanelhd.json";
    const std::string head = "Error: File not found: C:\\Program Files (x86)\\Diablo II Resurrected\\";
    const std::string tail = "\\mods\\OtherMod\\OtherMod.mpq\\data\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite";
    const std::string longLine = head + std::string(557 - head.size() - tail.size(), 'x') + tail;
    for (const auto& rel : {sprite, exitHud, restartHud, hud}) testsupport::removeTree(dataRoot_ + "\\" + rel);

    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> blamed;  // newest first
    };
    const Case cases[] = {
        {"a 557-byte line, the path deep in it", longLine + "\r\n", {sprite}},
        {"a tab and a NUL before the path",
         "File not found:\t" + exitHud + "\r\n" + std::string("File not found:\0", 16) + restartHud + "\r\n",
         {restartHud, exitHud}},
        {"the words in other letter cases", "ERROR: FILE NOT FOUND: data/" + exitHud + "\r\n", {exitHud}},
        {"another mod's copy of the HUD panel", "File not found: C:/D2R/mods/AnotherMod/AnotherMod.mpq/data/" + hud + "\r\n",
         {}},
        {"this mod's copy of the HUD panel", "File not found: C:/D2R/mods/othermod/othermod.mpq/data/" + hud + "\r\n",
         {hud}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(game + "\\blz-log.txt", c.log);
        Outcome o = run({"status", modDir_});
        std::string want;
        for (const auto& rel : c.blamed)
            want += "\r\n[문제] 게임 로그: 게임이 이 모드의 파일을 찾지 못했습니다: " + rel +
                    "\r\n    해결: [설치]를 다시 실행하거나 모드 폴더에 이 파일이 있는지 확인하세요";
        if (c.blamed.empty()) want = "\r\n[정상] 게임 로그: 이 모드의 파일을 찾지 못했다는 줄이 없습니다 (" + game + "\\blz-log.txt)";
        EXPECT_TRUE(contains(o.out, want + "\r\n")) << o.out;
    }

    // The same log in UTF-16 LE with its mark, as a tool that re-saves it writes it.
    const std::wstring w = *wide("File not found: data/" + exitHud + "\r\nfile NOT FOUND: data/게임.json\r\n");
    std::string utf16 = "\xFF\xFE";
    for (wchar_t ch : w) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>(ch >> 8);
    }
    writeBytes(game + "\\blz-log.txt", utf16);
    Outcome wideLog = run({"status", modDir_});
    EXPECT_TRUE(contains(wideLog.out, "\r\n[문제] 게임 로그: 게임이 이 모드의 파일을 찾지 못했습니다: " + exitHud + "\r\n"))
        << wideLog.out;
    Outcome report = run({"report", modDir_});
    // The report reads it too, the words matched in any letter case.
    EXPECT_TRUE(contains(report.out, "\r\nFile not found: data/" + exitHud + "\r\nfile NOT FOUND: data/게임.json\r\n"))
        << report.out;
}

// The mod's data version stamp against the game's build (the third part of
// D2R.exe's version): the same build is fine, another one needs a look that
// names both and says the game's popup may come, a damaged or oversized
// stamp is named; no stamp, or a game whose version is unknown, gives no
// line. Install and uninstall never touch the stamp.
TEST_F(CommandLine, Status_DataVersionStampAgainstTheGamesBuild) {
    const std::string game = dir_ / "게임";
    auto standIn = [](const std::string& v) { return readBytes(testsupport::siblingExe("fixtures\\d2r_" + v + "\\D2R.exe")); };
    const std::string stamp = dataRoot_ + "\\global\\dataversionbuild.txt";
    const std::string shown = "OtherMod.mpq\\data\\global\\dataversionbuild.txt";
    writeBytes(game + "\\D2R.exe", standIn("1_6_80273_0"));
    writeBytes(stamp, "84219\r\n");
    Outcome installed = run({"install", modDir_, "--yes"});
    ASSERT_EQ(installed.code, 0u) << installed.err;
    EXPECT_EQ(readBytes(stamp), "84219\r\n");

    const std::string differs =
        "[확인] 데이터 버전: 모드 데이터 버전 84219, 게임 빌드 80273 (" + shown +
        "): 서로 달라 게임을 시작할 때 데이터 버전이 맞지 않는다는 창(Data version mismatch detected)이 뜰 수 "
        "있습니다\r\n    해결: 모드의 최신 릴리스를 받아 설치하세요. 그 창은 닫으면 그대로 플레이할 수 있습니다";
    const std::string damagedFix =
        "\r\n    해결: 모드의 최신 릴리스를 받아 설치하세요. 이 파일은 모드의 것이라 설치기는 바꾸지 않습니다";
    struct Case {
        const char* what;
        std::string exe;    // the stand-in's fixture
        std::optional<std::string> bytes;  // the stamp; none for no file
        std::string line;   // "" for no line
    };
    const Case cases[] = {
        {"the same build", "1_6_80273_0", "80273", "[정상] 데이터 버전: 정상 (모드 데이터 버전 80273, 게임 빌드 80273)"},
        {"a mark, blanks and a line break", "1_6_80273_0", "\xEF\xBB\xBF 80273 \r\n",
         "[정상] 데이터 버전: 정상 (모드 데이터 버전 80273, 게임 빌드 80273)"},
        {"another build", "1_6_80273_0", "84219\r\n", differs},
        {"the game updated past the stamp", "1_6_84219_0", "80273",
         "[확인] 데이터 버전: 모드 데이터 버전 80273, 게임 빌드 84219 (" + shown + "): 서로 달라"},
        {"damaged", "1_6_80273_0", "80273a", "[확인] 데이터 버전: " + shown + " 파일이 손상되었습니다 (빌드 번호 숫자가 아닙니다)" + damagedFix},
        {"an empty stamp", "1_6_80273_0", "\xEF\xBB\xBF\r\n", "[확인] 데이터 버전: " + shown + " 파일이 손상되었습니다 (빌드 번호 숫자가 아닙니다)" + damagedFix},
        {"oversized", "1_6_80273_0", std::string(65, '8'),
         "[확인] 데이터 버전: " + shown + " 파일이 너무 큽니다 (64바이트 넘음). 이 파일은 빌드 번호 하나만 담습니다" + damagedFix},
        {"no stamp", "1_6_80273_0", std::nullopt, ""},
        {"a game whose version is unknown", "no_version", "84219", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(game + "\\D2R.exe", standIn(c.exe));
        if (c.bytes) {
            writeBytes(stamp, *c.bytes);
        } else {
            testsupport::removeTree(stamp);
        }
        Outcome o = run({"status", modDir_});
        EXPECT_EQ(o.code, 0u) << o.out;
        if (c.line.empty()) {
            EXPECT_FALSE(contains(o.out, "데이터 버전")) << o.out;
        } else {
            EXPECT_TRUE(contains(o.out, "\r\n" + c.line)) << o.out;
        }
        if (c.bytes) {
            EXPECT_EQ(readBytes(stamp), *c.bytes);
        }
    }
    writeBytes(stamp, "84219\r\n");
    Outcome removed = run({"uninstall", modDir_, "--yes"});
    ASSERT_EQ(removed.code, 0u) << removed.out << removed.err;
    EXPECT_EQ(readBytes(stamp), "84219\r\n");
}

// Every part that status and the game check report, in each of its
// standings: the mark, the fix below a problem, and the count below the
// summary; the exit code stays what the summary says, the game check never
// changes it.
TEST_F(CommandLine, Status_EachPartMarkedWithItsStanding_FixBelowEachProblem) {
    statusmarks::Stage stage(dir_.path());
    stage.install = [&](const Options& o) {
        Args args{"install", stage.modDir, "--yes"};
        if (o.EscInstant) args.insert(args.end(), {"--esc", "on"});
        Outcome done = run(args);
        ASSERT_EQ(done.code, 0u) << done.out << done.err;
    };
    for (const auto& c : statusmarks::cases()) {
        SCOPED_TRACE(c.name);
        statusmarks::arrange(stage, c, appDir_);
        if (HasFatalFailure()) return;
        Outcome o = run({"status", stage.modDir});
        const std::string summary = summaryLine(o.out);
        EXPECT_EQ(o.code, summary.rfind("일부가 없거나 바뀌었습니다", 0) == 0 ? 4u : 0u) << o.out;
        EXPECT_EQ(o.out.rfind(summary + "\r\n" + c.count + "\r\n대상: ", 0), 0u) << o.out;
        for (const auto& line : c.lines) EXPECT_TRUE(statusmarks::holdsLine(o.out, line)) << line << "\n" << o.out;
        // Every line below the target is marked, a fix line, or one of the
        // launch lines and the game check's heading.
        const auto lines = outputLines(o.out);
        for (size_t i = 3; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const bool marked = l.rfind("[정상] ", 0) == 0 || l.rfind("[확인] ", 0) == 0 || l.rfind("[문제] ", 0) == 0;
            const bool fix = l.rfind("    해결: ", 0) == 0 && i > 3 && lines[i - 1].rfind("[정상] ", 0) != 0;
            const bool launch = l.rfind("게임 실행 인수: ", 0) == 0 || l.rfind("- ", 0) == 0 ||
                                l.rfind("게임에서 불러오는지 확인 (참고용, 모드 폴더: " + stage.modDir + "):", 0) == 0;
            EXPECT_TRUE(marked || fix || launch) << l;
            // A problem always has its fix below it.
            if (l.rfind("[문제] ", 0) == 0) {
                EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("    해결: ", 0) == 0) << l;
            }
        }
    }
}

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

}  // namespace

// Another mod's shared layouts with comments, trailing commas and a byte
// order mark: our entries and the ESC change taken out again give each file
// back byte for byte, and the removal's list says what it writes. An edit
// made in between keeps the member-by-member way, in the output form.
TEST_F(CommandLineCorpus, Removal_OtherModsSharedLayoutsBackByteForByte_AnEditInBetweenKeptMemberByMember) {
    const std::string hud = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__hudpanelhd.json");
    const std::string pause = testsupport::corpusFile("AodMod-controller__pauselayouthd.json");
    if (hud.empty() || pause.empty()) GTEST_SKIP() << "layout corpus not present";
    const std::string hudOriginal = kBom + hud, pauseOriginal = kBom + pause;
    ASSERT_NE(hud.find("// Keep the HUD"), std::string::npos);
    struct Case {
        const char* what;
        Args install;
        bool editInBetween;
    };
    const Case cases[] = {
        {"exit and restart", {}, false},
        {"every option on", {"--esc", "on"}, false},
        {"an edit in between", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTarget();
        writeBytes(at(kHudRel), hudOriginal);
        writeBytes(at(kPauseRel), pauseOriginal);
        Args install{"install", modDir_, "--yes"};
        install.insert(install.end(), c.install.begin(), c.install.end());
        ASSERT_EQ(run(install).code, 0u);
        ASSERT_NE(readBytes(at(kHudRel)), hudOriginal);
        if (c.editInBetween) {
            editHudChildren([](JSONArray& children) {
                JSONObject added{{"type", std::string("Widget")}, {"name", std::string("SomebodysPanel")}};
                children.insert(children.begin(), JSONValue(std::move(added)));
            });
        }
        const JSONValue edited = parseJSONC(readBytes(at(kHudRel))).value();
        Outcome o = run({"uninstall", modDir_, "--yes"});
        ASSERT_EQ(o.code, 0u) << o.err;
        EXPECT_EQ(planLines(o.out)[kHudRel], "변경") << o.out;
        EXPECT_EQ(readBytes(at(kPauseRel)), pauseOriginal);
        if (!c.editInBetween) {
            EXPECT_EQ(readBytes(at(kHudRel)), hudOriginal);
            continue;
        }
        // The edit stays, our entries are gone, the rest is as parsed before.
        const std::string now = readBytes(at(kHudRel));
        EXPECT_FALSE(contains(now, "// Keep the HUD")) << now;
        auto doc = parseJSONC(now);
        ASSERT_TRUE(doc.isOk());
        JSONValue expected = edited;
        JSONArray& children = *(*expected.asObject())["children"].asArray();
        std::erase_if(children, [](const JSONValue& v) {
            const std::string* n = stringMember(v.asObject(), "name");
            return n && (*n == "OpenQuickExitHud" || *n == "OpenQuickRestartHud");
        });
        EXPECT_TRUE(sameJSONValue(doc.value(), expected));
        EXPECT_TRUE(contains(now, "SomebodysPanel"));
    }
}

// ESC on, then off, over another mod's pause layouts with trailing commas and
// a byte order mark: each comes back byte for byte, the garden one that did
// not exist is gone; the dry run of ESC off lists what it writes.
TEST_F(CommandLineCorpus, EscOnThenOff_OtherModsPauseLayoutsBackByteForByte) {
    const std::string pause = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json");
    const std::string garden = testsupport::corpusFile("d2r-reimagined-mod-controller__pauselayoutgardenhd.json");
    if (pause.empty() || garden.empty()) GTEST_SKIP() << "layout corpus not present";
    for (bool gardenThere : {true, false}) {
        SCOPED_TRACE(gardenThere ? "both there" : "no garden layout");
        freshTarget();
        writeBytes(at(kPauseRel), kBom + pause);
        if (gardenThere) writeBytes(at(kGardenRel), kBom + garden);
        const Listing before = target();
        ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
        Outcome dry = run({"install", modDir_, "--esc", "off", "--dry-run"});
        ASSERT_EQ(dry.code, 0u) << dry.err;
        EXPECT_EQ(planLines(dry.out)[kPauseRel], "변경") << dry.out;
        EXPECT_EQ(planLines(dry.out)[kGardenRel], gardenThere ? "변경" : "삭제") << dry.out;
        ASSERT_EQ(run({"install", modDir_, "--esc", "off", "--yes"}).code, 0u);
        EXPECT_EQ(readBytes(at(kPauseRel)), kBom + pause);
        if (gardenThere) {
            EXPECT_EQ(readBytes(at(kGardenRel)), kBom + garden);
        } else {
            EXPECT_FALSE(testsupport::pathExists(at(kGardenRel)));
        }
        ASSERT_EQ(run({"uninstall", modDir_, "--yes"}).code, 0u);
        EXPECT_EQ(filesOf(target()), filesOf(before));
    }
}

// A side record that cannot be saved (a folder stands in its place) never
// stops an install or a removal: both succeed, say so, leave no copy beside
// it, and the record counts as none, so the folders the install made stay.
TEST_F(CommandLine, SideRecordsThatCannotBeSaved_ActionsGoThrough_NoTmpLeft_RecordCountsAsNone) {
    const std::string game = dir_ / "게임";
    writeBytes(game + "\\D2R.exe", readBytes(testsupport::siblingExe("fixtures\\d2r_1_6_80273_0\\D2R.exe")));
    const std::string folders = createdFoldersPath(appDir_, dataRoot_);
    const std::string version = gameVersionRecordPath(appDir_, dataRoot_);
    for (const auto& blocked : {folders, version}) {
        SCOPED_TRACE(blocked);
        testsupport::removeTree(appDir_ + "\\installer_state");
        testsupport::removeTree(dataRoot_ + "\\hd");
        testsupport::makeDirs(blocked);
        Outcome installed = run({"install", modDir_, "--yes"});
        ASSERT_EQ(installed.code, 0u) << installed.err;
        EXPECT_TRUE(contains(installed.out, "설치가 완료되었습니다.")) << installed.out;
        EXPECT_TRUE(contains(installed.out, blocked == folders ? "\r\n주의: 설치기가 만든 폴더의 기록을 저장하지 못해"
                                                               : "\r\n주의: 게임 버전을 기록하지 못했습니다: "))
            << installed.out;
        EXPECT_EQ(failureLogs(), 0u);
        ASSERT_TRUE(testsupport::pathExists(safeJoin(dataRoot_, kExitSpriteRel).value()));
        Outcome removed = run({"uninstall", modDir_, "--yes"});
        ASSERT_EQ(removed.code, 0u) << removed.err;
        EXPECT_TRUE(contains(removed.out, "제거가 완료되었습니다.")) << removed.out;
        EXPECT_FALSE(testsupport::pathExists(safeJoin(dataRoot_, kExitSpriteRel).value()));
        // Without a record no folder is known to be ours; with one, they go.
        EXPECT_EQ(fs::isDir(dataRoot_ + "\\hd\\global\\ui\\panel\\quick_exit"), blocked == folders);
        for (const auto& path : {folders, version}) EXPECT_FALSE(testsupport::pathExists(stateTempPath(path))) << path;
        EXPECT_TRUE(fs::isDir(blocked));
        EXPECT_EQ(failureLogs(), 0u);
        ASSERT_FALSE(fs::removeDir(blocked).failed());
    }
}

// A data folder of a first install's shape that the player made by hand is
// the player's: a normal install into it and its removal leave data,
// Velmora.mpq and Velmora in place. One a first install made still goes.
TEST_F(CommandLine, HandMadeFolderOfFirstInstallShape_StaysAfterInstallAndRemoval) {
    const std::string parent = dir_ / "손수 만든 폴더";
    const std::string data = parent + "\\Velmora\\Velmora.mpq\\data";
    testsupport::makeDirs(data);
    Outcome installed = run({"install", parent + "\\Velmora", "--yes"});
    ASSERT_EQ(installed.code, 0u) << installed.err;
    EXPECT_FALSE(testsupport::pathExists(parent + "\\Velmora\\Velmora.mpq\\modinfo.json"));
    Outcome removed = run({"uninstall", parent + "\\Velmora", "--yes"});
    ASSERT_EQ(removed.code, 0u) << removed.err;
    EXPECT_TRUE(fs::isDir(data));
    EXPECT_TRUE(testscene::filesBelow(parent).empty());
    EXPECT_TRUE(testsupport::treeListing(data).empty());
}

// A folder record crafted to name folders of the player's that hold no file
// this mod wrote takes none of them; the folder the install made goes.
TEST_F(CommandLine, CraftedFolderRecord_NamesThePlayersFolders_OnlyFoldersAboveOurFilesGo) {
    const std::string panel = dataRoot_ + "\\hd\\global\\ui\\panel";
    testsupport::makeDirs(panel + "\\quick_restart");
    ASSERT_EQ(run({"install", modDir_, "--restart-buttons", "off", "--yes"}).code, 0u);
    ASSERT_TRUE(testsupport::pathExists(safeJoin(dataRoot_, kExitSpriteRel).value()));
    const std::string record = createdFoldersPath(appDir_, dataRoot_);
    ASSERT_EQ(readBytes(record), encodeCreatedFolders({"hd/global/ui/panel/quick_exit"}));
    writeBytes(record, encodeCreatedFolders({"hd", "hd/global", "hd/global/ui", "hd/global/ui/panel",
                                             "hd/global/ui/panel/quick_exit", "hd/global/ui/panel/quick_restart"}));
    Outcome removed = run({"uninstall", modDir_, "--yes"});
    ASSERT_EQ(removed.code, 0u) << removed.err;
    EXPECT_FALSE(testsupport::pathExists(panel + "\\quick_exit"));
    EXPECT_TRUE(fs::isDir(panel + "\\quick_restart"));
}

// A folder record in another letter case or slash form, imported from an
// older installer folder, is read as the install spells its paths: the
// removal from the new folder takes the folders the install made.
TEST_F(CommandLine, ImportedFolderRecordInAnotherSpelling_TheRemovalUsesIt) {
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    const std::string record = createdFoldersPath(appDir_, dataRoot_);
    ASSERT_TRUE(contains(readBytes(record), "\"hd/global/ui/panel/quick_exit\"")) << readBytes(record);
    writeBytes(record, "[\"HD\", \"hd\\\\Global\", \"HD\\\\GLOBAL\\\\UI\", \"hd/global/ui/Panel/\", "
                       "\"HD\\\\global\\\\ui\\\\panel\\\\QUICK_EXIT\", \"./hd/global/ui/panel/Quick_Restart\"]\n");
    const std::string secondDir = dir_ / "새 설치기";
    const std::string second = testsupport::layOutInstaller(secondDir);
    ASSERT_FALSE(second.empty());
    Outcome imported = runExe(second, {"import", appDir_});
    ASSERT_EQ(imported.code, 0u) << imported.err;
    EXPECT_EQ(readBytes(createdFoldersPath(secondDir, dataRoot_)),
              encodeCreatedFolders({"hd", "hd/global", "hd/global/ui", "hd/global/ui/panel",
                                    "hd/global/ui/panel/quick_exit", "hd/global/ui/panel/quick_restart"}));
    Outcome status = runExe(second, {"status", modDir_});
    EXPECT_EQ(status.code, 0u) << status.out;
    EXPECT_EQ(summaryLine(status.out).rfind(kSummaryIntact, 0), 0u) << status.out;
    Outcome removed = runExe(second, {"uninstall", modDir_, "--yes"});
    ASSERT_EQ(removed.code, 0u) << removed.err;
    EXPECT_FALSE(testsupport::pathExists(dataRoot_ + "\\hd"));
}

namespace {

constexpr const char* kControllerFine = "[정상] 컨트롤러: 이 모드의 버튼과 ESC 즉시 리방이 컨트롤러 레이아웃에도 있습니다";
constexpr const char* kControllerLook =
    "[확인] 컨트롤러: 이 설치 원본에는 컨트롤러 레이아웃이 없어, 게임패드로 하는 플레이어에게는 이 모드의 버튼이 보이지 "
    "않습니다 (버튼은 키보드·마우스용 레이아웃에만 있습니다)\r\n    해결: 게임패드로 한다면 컨트롤러 레이아웃이 들어 있는 "
    "이 모드의 릴리스로 다시 설치하세요";
constexpr const char* kTheirControllerHud =
    "{\"type\": \"HUDPanelHD\", \"name\": \"HUDPanel\", \"fields\": {\"defaultWidget\": \"TheirSkill\"},\n"
    " \"children\": [{\"type\": \"SkillSelectWidget\", \"name\": \"TheirSkill\", \"fields\": {\"navigation\": {}}}]}\n";
constexpr const char* kTheirControllerPause =
    "// their gamepad pause menu\n{\"type\": \"PausePanel\", \"name\": \"PauseLayout\",\n"
    " \"fields\": {\"defaultWidget\": \"Resume\"},\n"
    " \"children\": [{\"name\": \"Resume\", \"fields\": {\"navigation\": {\"down\": \"Quit\"}}}]}\n";

// The installer beside the demo source as it ships, with its controller
// layouts, and a target that already holds another mod's controller HUD and
// pause layout.
class CommandLineController : public CommandLine {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::layOutInstaller(appDir_, true), exe_) << "build VelmoraInstaller first";
        testscene::layOutOtherMod(modDir_);
        writeBytes(at(controllerTwin(rel::kHudPanel)), kTheirControllerHud);
        writeBytes(at(controllerPauseLayoutFiles()[0]), kTheirControllerPause);
    }
    std::string at(const std::string& rel) const { return safeJoin(dataRoot_, rel).value(); }
};

}  // namespace

// Status of a target installed from a source with the controller family and
// of one installed from a source without it: each says per family what is in
// place, and a changed controller HUD entry is named.
TEST_F(CommandLineController, Status_BothKindsOfTarget_PerFamily) {
    Outcome inspected = run({"inspect"});
    EXPECT_EQ(inspected.code, 0u);
    EXPECT_TRUE(contains(inspected.out, "- source session fingerprint 저장 완료\r\n- 컨트롤러 레이아웃 정상 (HUD, ESC "
                                        "variant, runtime vanilla 3종, 전용 레이아웃 2개)\r\n"))
        << inspected.out;

    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
    Outcome intact = run({"status", modDir_});
    EXPECT_EQ(intact.code, 0u) << intact.out;
    EXPECT_TRUE(contains(intact.out, "설치되어 있고 온전합니다")) << intact.out;
    EXPECT_TRUE(contains(intact.out, "\r\n[정상] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있음; "
                                     "컨트롤러 HUD: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있음\r\n"))
        << intact.out;
    EXPECT_TRUE(contains(intact.out, "[정상] 종료버튼 파일: 5개 중 5개 있음, 있는 파일은 모두 이 모드의 파일")) << intact.out;
    EXPECT_TRUE(contains(intact.out, "\r\n[정상] ESC 즉시 리방: 켜져 있음 (일시정지 레이아웃 4개(컨트롤러 레이아웃 포함) 모두 "
                                     "이 모드의 변경이 있음)\r\n"))
        << intact.out;
    // The report gives the account file by file, the controller ones too.
    Outcome report = run({"report", modDir_});
    EXPECT_EQ(report.code, 0u) << report.err;
    EXPECT_TRUE(contains(report.out, "global/ui/layouts/controller/pauselayouthd.json ESC 변경 있음; "
                                     "global/ui/layouts/controller/pauselayoutgardenhd.json ESC 변경 있음"))
        << report.out;
    EXPECT_TRUE(contains(intact.out, std::string("\r\n") + kControllerFine + "\r\n")) << intact.out;

    // Another program changes our exit entry in the controller HUD only.
    auto doc = parseJSONC(readBytes(at(controllerTwin(rel::kHudPanel)))).value();
    for (auto& child : *(*doc.asObject())["children"].asArray()) {
        const std::string* n = stringMember(child.asObject(), "name");
        if (n && *n == kHudExitEntry) (*child.asObject())["fields"] = parseJSONCAny("{\"interval\": 9}").value();
    }
    writeBytes(at(controllerTwin(rel::kHudPanel)), marshalJSON(doc).value());
    Outcome changed = run({"status", modDir_});
    EXPECT_EQ(changed.code, 4u) << changed.out;
    EXPECT_TRUE(contains(changed.out, "일부가 없거나 바뀌었습니다: 컨트롤러 HUD 항목 OpenQuickExitHud (내용이 바뀜)"))
        << changed.out;
    EXPECT_TRUE(contains(changed.out, "[문제] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있음; "
                                      "컨트롤러 HUD: 종료(OpenQuickExitHud) 있지만 이 모드가 쓰는 내용과 다름"))
        << changed.out;
    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
    EXPECT_EQ(run({"status", modDir_}).code, 0u);

    // The same kind of target, installed from a source without the family.
    const std::string plainApp = dir_ / "컨트롤러 없는 설치기";
    const std::string plainExe = testsupport::layOutInstaller(plainApp);
    const std::string plainMod = dir_ / "게임\\mods\\PlainMod";
    testscene::layOutOtherMod(plainMod);
    const std::string plainData = plainMod + "\\PlainMod.mpq\\data";
    writeBytes(safeJoin(plainData, controllerTwin(rel::kHudPanel)).value(), kTheirControllerHud);
    ASSERT_EQ(runExe(plainExe, {"install", plainMod, "--esc", "on", "--yes"}).code, 0u);
    Outcome plain = runExe(plainExe, {"status", plainMod});
    EXPECT_EQ(plain.code, 0u) << plain.out;
    EXPECT_TRUE(contains(plain.out, "설치되어 있고 온전합니다")) << plain.out;
    EXPECT_TRUE(contains(plain.out, std::string("\r\n") + kControllerLook + "\r\n")) << plain.out;
    EXPECT_TRUE(contains(plain.out, "\r\n문제 2, 확인 1 (게임 폴더, modinfo.json, 컨트롤러)\r\n")) << plain.out;
    EXPECT_FALSE(contains(plain.out, "컨트롤러 HUD")) << plain.out;
    EXPECT_FALSE(contains(plain.out, "controller/")) << plain.out;
    EXPECT_EQ(readBytes(safeJoin(plainData, controllerTwin(rel::kHudPanel)).value()), kTheirControllerHud);
}

// An older installer folder's records of a target with both families come
// over through import: the new folder then turns ESC off in both families
// and gives the other mod's controller pause layout back byte for byte.
TEST_F(CommandLineController, Import_BringsControllerRecords_EscOffThenPutsThemBack) {
    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
    ASSERT_NE(readBytes(at(controllerPauseLayoutFiles()[0])), kTheirControllerPause);

    const std::string newApp = dir_ / "새 설치기";
    const std::string newExe = testsupport::layOutInstaller(newApp, true);
    Outcome imported = runExe(newExe, {"import", appDir_});
    ASSERT_EQ(imported.code, 0u) << imported.out << imported.err;
    const std::string newState = readBytes(statePath(newApp, dataRoot_));
    EXPECT_EQ(newState, stateText());
    EXPECT_TRUE(contains(newState, "\"global/ui/layouts/controller/pauselayouthd.json\"")) << newState;
    // The backup, whose manifest names controller files, came over verified.
    auto imports = ListBackups(newApp, "", std::nullopt);
    ASSERT_TRUE(imports.isOk());
    EXPECT_EQ(imports.value().size(), 1u);
    EXPECT_TRUE(contains(readBytes(backupManifestPath(imports.value()[0])),
                         "\"global/ui/layouts/controller/hudpanelhd.json\""));

    Outcome off = runExe(newExe, {"install", modDir_, "--esc", "off", "--yes"});
    ASSERT_EQ(off.code, 0u) << off.out << off.err;
    EXPECT_EQ(readBytes(at(controllerPauseLayoutFiles()[0])), kTheirControllerPause);
    EXPECT_FALSE(testsupport::pathExists(at(controllerPauseLayoutFiles()[1])));
    EXPECT_FALSE(contains(readBytes(statePath(newApp, dataRoot_)), "escBaseline"));
}

// A restore across an ESC change: the backup taken before the first install
// holds no pause layout, while ESC is on in both families now. The restore
// takes the change back in both, and the other mod's controller layouts are
// as they were.
TEST_F(CommandLineController, Restore_AcrossEscChange_BothFamiliesBack) {
    const Listing original = testscene::filesOf(target());
    ASSERT_EQ(run({"install", modDir_, "--yes"}).code, 0u);
    ASSERT_EQ(run({"install", modDir_, "--esc", "on", "--yes"}).code, 0u);
    ASSERT_EQ(backups().size(), 2u);
    ASSERT_TRUE(contains(stateText(), "\"global/ui/layouts/controller/pauselayoutgardenhd.json\"")) << stateText();

    Outcome back = run({"restore", backups().back(), modDir_, "--yes"});
    ASSERT_EQ(back.code, 0u) << back.out << back.err;
    EXPECT_EQ(testscene::filesOf(target()), original);
    EXPECT_EQ(readBytes(at(controllerPauseLayoutFiles()[0])), kTheirControllerPause);
    EXPECT_EQ(readBytes(at(controllerTwin(rel::kHudPanel))), kTheirControllerHud);
    EXPECT_FALSE(contains(stateText(), "escBaseline")) << stateText();
    EXPECT_FALSE(contains(stateText(), "\"escActive\": true")) << stateText();
}
