// Drives the real VelmoraInstaller.exe through refusals a player meets when
// something else touches the target or the installer's own files: a target
// changed while the question is open, a damaged state file, a second copy of
// the installer over ESC instant leave applied by the first.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "installer/places/target.h"
#include "installer/store/state.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"
#include "tests/ui_automation.h"
#include "ui/control_ids.h"

using namespace uiauto;
using namespace d2r::ui;
using testsupport::TempDir;
using Listing = std::map<std::string, std::string>;

namespace {

const char* const kChanged = "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요";

// One copy of the installer: the executable and the demo install source in a
// folder of its own, and its window once started.
class InstallerCopy {
public:
    explicit InstallerCopy(std::string dir) : dir_(std::move(dir)) {
        EXPECT_FALSE(testsupport::layOutInstaller(dir_).empty()) << "build VelmoraInstaller first";
    }
    ~InstallerCopy() { close(); }
    InstallerCopy(const InstallerCopy&) = delete;
    InstallerCopy& operator=(const InstallerCopy&) = delete;

    const std::string& dir() const { return dir_; }

    // Starts the window and inspects the source, as a player begins.
    void startAndInspect() {
        proc_ = startProcess(dir_ + "\\VelmoraInstaller.exe");
        ASSERT_NE(proc_.handle, nullptr);
        main_ = waitMainWindow(proc_.pid);
        ASSERT_NE(main_, nullptr) << "the installer window did not appear";
        ASSERT_TRUE(waitFor([&] { return isEnabled(main_, idRefreshBackups); }));
        ASSERT_TRUE(pressButton(main_, idInspect));
        ASSERT_TRUE(waitFor([&] { return idle() && isEnabled(main_, idInstall); })) << status();
    }

    void close() {
        if (!proc_.handle) return;
        if (main_ && IsWindow(main_)) PostMessageW(main_, WM_CLOSE, 0, 0);
        if (waitExit(proc_, 30000) == STILL_ACTIVE) TerminateProcess(proc_.handle, 1);
        CloseHandle(proc_.handle);
        proc_ = {};
        main_ = nullptr;
    }

    void tickEsc() { clickCheck(main_, idEsc); }

    // Presses 설치 for the target; the first box that comes up.
    MessageBoxInfo install(const std::string& target) {
        typeText(GetDlgItem(main_, idTargetEdit), target);
        EXPECT_TRUE(pressButton(main_, idInstall));
        return waitBox(main_);
    }

    MessageBoxInfo nextBox() { return waitBox(main_); }

    // The failure box of a refused install: its text, which the status box
    // must show too; the box is answered.
    std::string refusal(const MessageBoxInfo& box) {
        EXPECT_EQ(box.caption, "작업 실패") << box.text;
        EXPECT_EQ(status(), "오류: " + box.text + "\r\n");
        EXPECT_TRUE(answerBox(box, IDOK));
        EXPECT_TRUE(waitFor([&] { return idle(); }));
        return box.text;
    }

    std::string status() const { return textOf(GetDlgItem(main_, idStatus)); }
    bool idle() const { return isEnabled(main_, idInspect) && isEnabled(main_, idTargetEdit); }

private:
    std::string dir_;
    Process proc_;
    HWND main_ = nullptr;
};

// A copy of another mod's folder as the target, beside the installer copies.
struct Target {
    std::string modDir, dataRoot;
    explicit Target(const TempDir& tmp)
        : modDir(tmp / "mods\\게임모드"), dataRoot(testscene::layOutOtherMod(modDir)) {}
    // The data root as the installer resolves it (its state key).
    std::string resolved() const { return d2r::ResolveTarget(modDir, false).value().DataRoot; }
};

}  // namespace

// While the question is open, a folder of the target is swapped for a link to
// a copy elsewhere, or a file is edited. The answer yes ends in a refusal with
// nothing written anywhere: not in the target, not where the link leads, and
// no backup folder.
TEST(InstallerWindowHarden, TargetChangedWhileQuestionOpen_RefusedNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(const Target&, const TempDir&)> change;
    };
    const Case cases[] = {
        {"folder swapped for a link",
         [](const Target& t, const TempDir& tmp) {
             const std::string layouts = t.dataRoot + "\\global\\ui\\layouts";
             testsupport::copyTree(layouts, tmp / "바깥");
             ASSERT_TRUE(MoveFileW(d2r::wide(layouts)->c_str(), d2r::wide(tmp / "옮김")->c_str()));
             ASSERT_TRUE(testsupport::makeUnixSymlink(tmp / "바깥", layouts));
         }},
        {"file edited",
         [](const Target& t, const TempDir&) {
             testsupport::writeBytes(t.dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json", "{\"edited\": 1}\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("ui-harden");
        Target target(tmp);
        InstallerCopy app(tmp / "설치기");
        app.startAndInspect();
        if (::testing::Test::HasFatalFailure()) return;
        MessageBoxInfo q = app.install(target.modDir);
        ASSERT_EQ(q.caption, "설치 확인");

        c.change(target, tmp);
        if (::testing::Test::HasFatalFailure()) return;
        const Listing everything = testsupport::treeListing(tmp.path());
        ASSERT_TRUE(answerBox(q, IDYES));
        EXPECT_EQ(app.refusal(app.nextBox()), kChanged);
        // Every file below the temporary folder: the target, the folder the
        // link leads to and the installer folder (no backup, no log).
        Listing now = testsupport::treeListing(tmp.path());
        EXPECT_EQ(now, everything);
        EXPECT_FALSE(testsupport::pathExists(app.dir() + "\\backups"));
        app.close();
    }
}

// A state file that reads but that no backup could carry, and one whose
// member name holds a NUL: the install is refused before any question, and
// the box and the status box both show the whole message, readable.
TEST(InstallerWindowHarden, DamagedStateFile_RefusedWithReadableMessage) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dataRoot)> state;
        std::string want;
    };
    const Case cases[] = {
        {"baseline key outside the target",
         [](const std::string& root) {
             d2r::InstallerState s = d2r::newState(root);
             s.EscActive = true;
             s.EscBaseline["../../../outside.txt"] = d2r::baselineFromBytes(false, "");
             return d2r::encodeState(s);
         },
         "설치기 상태 파일 손상: path traversal blocked: ../../../outside.txt"},
        {"baseline hash",
         [](const std::string& root) {
             d2r::InstallerState s = d2r::newState(root);
             s.EscActive = true;
             s.EscBaseline["global/ui/layouts/pauselayouthd.json"] = d2r::baselineFromBytes(true, "{}");
             s.EscBaseline["global/ui/layouts/pauselayouthd.json"].SHA256 = std::string(64, '0');
             return d2r::encodeState(s);
         },
         "설치기 상태 파일 손상: ESC baseline global/ui/layouts/pauselayouthd.json: ESC baseline state hash 불일치"},
        {"NUL in a member name",
         [](const std::string&) { return std::string("{\"escOwnedHash\": {\"pause\\u0000x\": 1}}\n"); },
         "설치기 상태 파일 손상: json: cannot unmarshal into escOwnedHash.pause\\u0000x: string expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("ui-harden");
        Target target(tmp);
        InstallerCopy app(tmp / "설치기");
        const std::string root = target.resolved();
        testsupport::writeBytes(d2r::statePath(app.dir(), root), c.state(root));
        const Listing before = testsupport::treeListing(target.dataRoot);
        app.startAndInspect();
        if (::testing::Test::HasFatalFailure()) return;
        // Install refuses and points at the way out: restoring a verified backup.
        EXPECT_EQ(app.refusal(app.install(target.modDir)),
                  c.want + "\r\n[선택 백업 복구]로 검증된 백업을 복구하면 설치기 상태도 함께 복구됩니다");
        EXPECT_EQ(testsupport::treeListing(target.dataRoot), before);
        EXPECT_FALSE(testsupport::pathExists(app.dir() + "\\backups"));
        app.close();
    }
}

// Two copies of the installer in two folders, one target. The first turns ESC
// instant leave on; the second, asked for it on or off, refuses before any
// question instead of taking the first one's output for the original or
// reporting a success with the change still in place.
TEST(InstallerWindowHarden, SecondInstallerFolder_EscAlreadyApplied_Refused) {
    TempDir tmp("ui-harden");
    Target target(tmp);
    InstallerCopy first(tmp / "설치기 A");
    InstallerCopy second(tmp / "설치기 B");

    first.startAndInspect();
    if (::testing::Test::HasFatalFailure()) return;
    first.tickEsc();
    MessageBoxInfo q = first.install(target.modDir);
    ASSERT_EQ(q.caption, "설치 확인");
    ASSERT_TRUE(answerBox(q, IDYES));
    MessageBoxInfo done = first.nextBox();
    EXPECT_EQ(done.caption, "완료") << done.text;
    EXPECT_TRUE(answerBox(done, IDOK));
    first.close();  // one copy runs at a time
    const Listing afterFirst = testsupport::treeListing(target.dataRoot);

    second.startAndInspect();
    if (::testing::Test::HasFatalFailure()) return;
    // ESC on, then ESC off: the second has no record of the originals either way.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "ESC on" : "ESC off");
        second.tickEsc();
        std::string text = second.refusal(second.install(target.modDir));
        EXPECT_EQ(text.rfind("ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: global/ui/layouts/pauselayouthd.json, "
                             "global/ui/layouts/pauselayoutgardenhd.json\r\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("ESC 즉시 리방을 끄거나"), std::string::npos) << text;
        EXPECT_NE(text.find("[이전 설치기 기록 가져오기]"), std::string::npos) << text;
    }
    EXPECT_EQ(testsupport::treeListing(target.dataRoot), afterFirst);
    EXPECT_FALSE(testsupport::pathExists(second.dir() + "\\backups"));
    EXPECT_FALSE(testsupport::pathExists(d2r::statePath(second.dir(), target.resolved())));
}
