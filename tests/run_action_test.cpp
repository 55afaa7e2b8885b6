#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/actions/run_action.h"
#include "installer/places/target_session.h"
#include "platform/guards.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;

namespace {

// An installer folder and a target data root (which need not exist: the road
// only locks it and names it).
struct Road {
    TempDir dir{"road"};
    std::string installerDir = dir / "설치기";
    std::string dataRoot = dir / "모드\\모드.mpq\\data";
    TargetSession target{"  " + (dir / "모드") + " ",
                         TargetResolution{dataRoot, TargetModeKind::Mod, false, dataRoot}};

    Road() { testsupport::makeDirs(installerDir); }
    bool lockFree() const { return AcquireNamedMutex(targetMutexName(dataRoot)).isOk(); }
    std::vector<std::vector<std::string>> logs() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& path : testscene::failureLogs(installerDir))
            out.push_back(testscene::logLines(readBytes(path)));
        return out;
    }
};

// What the undo of a case does when the road calls it.
enum class Undo { None, Succeeds, Fails, Throws };

}  // namespace

// Every way out of a body on a target-changing action: one exit settles a
// returned failure and a fault alike, rolls back what was armed while the
// lock is held, lets the lock go, and writes the log where one is due.
TEST(RunAction, EveryWayOut_OneExitRollsBackUnlocksAndLogs) {
    struct Case {
        const char* name;
        bool logging;   // the body reached its backup step
        Undo undo;      // armed at the first write, and how it ends
        bool thrown;    // the body ends by a fault instead of a returned failure
        bool succeeds;  // the body returns success
        // Expected:
        const char* err;  // the result's failure text starts with this ("" for none)
        ErrorKind kind;
        bool undone, logged;
        const char* rollbackLine;  // "Rollback result: ..." in the log
    };
    const Case cases[] = {
        {"refused before the backup", false, Undo::None, false, false, "refused", ErrorKind::Refused, false, false, ""},
        {"backup step failed", true, Undo::None, false, false, "refused", ErrorKind::Refused, false, true, ""},
        {"write failed, rolled back", true, Undo::Succeeds, false, false, "refused", ErrorKind::Refused, true, true,
         "성공"},
        {"write failed, roll-back failed", true, Undo::Fails, false, false,
         "refused\r\n\r\n롤백도 실패했습니다: stuck", ErrorKind::Refused, true, true, "stuck"},
        {"roll-back faulted", true, Undo::Throws, false, false,
         "refused\r\n\r\n롤백도 실패했습니다: panic: undo boom", ErrorKind::Refused, true, true, "panic: undo boom"},
        {"fault before the backup", false, Undo::None, true, false, "panic: boom", ErrorKind::Fault, false, true, ""},
        {"fault while writing", true, Undo::Succeeds, true, false, "panic: boom", ErrorKind::Fault, true, true,
         "성공"},
        {"success after the writes", true, Undo::Succeeds, false, true, "", ErrorKind::Refused, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Road road;
        int undoCalls = 0;
        bool lockedDuringUndo = false;
        workResult r = runAction(Action::Install, road.installerDir, &road.target, [&](ActionRun& run) {
            // The road took the lock before the body began.
            EXPECT_TRUE(run.target().locked());
            EXPECT_FALSE(road.lockFree());
            run.phase("atomic write");
            run.record().backupFolder = "B";
            if (c.logging) run.logFailures();
            if (c.undo != Undo::None) {
                run.armRollback(
                    [&, undo = c.undo]() -> Status {
                        ++undoCalls;
                        lockedDuringUndo = !road.lockFree();
                        if (undo == Undo::Throws) throw std::runtime_error("undo boom");
                        if (undo == Undo::Fails) return makeError("stuck");
                        return Status();
                    },
                    "설치된");
            }
            if (c.thrown) throw std::runtime_error("boom");
            workResult res;
            if (!c.succeeds) res.err = makeError("refused");
            return res;
        });
        EXPECT_EQ(r.kind, Action::Install);
        EXPECT_EQ(r.dataRoot, road.dataRoot);
        if (*c.err) {
            ASSERT_TRUE(r.err.failed());
            EXPECT_EQ(r.err.text().rfind(c.err, 0), 0u) << r.err.text();
            EXPECT_EQ(r.err.error().kind, c.kind);
        } else {
            EXPECT_FALSE(r.err.failed()) << r.err.text();
        }
        // The call stack of a fault comes as the message.
        EXPECT_EQ(!r.msg.empty(), c.thrown);
        EXPECT_EQ(undoCalls, c.undone ? 1 : 0);
        EXPECT_EQ(lockedDuringUndo, c.undone);
        EXPECT_TRUE(road.lockFree());
        auto logs = road.logs();
        ASSERT_EQ(logs.size(), c.logged ? 1u : 0u);
        if (!c.logged) continue;
        ASSERT_EQ(logs[0].size(), 12u);
        EXPECT_EQ(logs[0][4], "Selected target: " + road.target.text());
        // A fault's log leaves the resolved root empty.
        EXPECT_EQ(logs[0][5], "Resolved data root: " + (c.thrown ? std::string() : road.dataRoot));
        EXPECT_EQ(logs[0][7], "Phase: atomic write");
        EXPECT_EQ(logs[0][8], "Error: " + r.err.text().substr(0, r.err.text().find("\r\n")));
        EXPECT_EQ(logs[0][9], std::string("Rollback attempted: ") + (c.undone ? "true" : "false"));
        EXPECT_EQ(logs[0][10], std::string("Rollback result: ") + c.rollbackLine);
        EXPECT_EQ(logs[0][11], "Backup folder: B");
    }
}

// Actions that change no target write no failure log, whatever happens, and
// a fault in any of them comes back as a value of kind Fault.
TEST(RunAction, ReadingActions_FaultIsAValueAndNoLog) {
    for (Action kind : {Action::DryRun, Action::Status, Action::Inspect, Action::Import, Action::Report}) {
        Road road;
        workResult r = runAction(kind, road.installerDir, kind == Action::DryRun || kind == Action::Status
                                                               ? &road.target
                                                               : nullptr,
                                 [&](ActionRun& run) -> workResult {
                                     if (kind == Action::DryRun || kind == Action::Status) {
                                         EXPECT_TRUE(run.target().locked());
                                         run.logFailures();
                                     }
                                     throw std::logic_error("broken");
                                 });
        EXPECT_EQ(r.kind, kind);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "panic: broken");
        EXPECT_EQ(r.err.error().kind, ErrorKind::Fault);
        EXPECT_TRUE(road.logs().empty());
        EXPECT_TRUE(road.lockFree());
    }
}

// The session's lock: refused while another holds the root (of kind Busy, so
// no caller reads the text), and taken once per action; a second take is the
// road's own fault, reported as one.
TEST(TargetSession, LockBusyElsewhereAndTakenOnce) {
    Road road;
    {
        auto other = AcquireNamedMutex(targetMutexName(road.dataRoot));
        ASSERT_TRUE(other.isOk());
        auto st = road.target.lock();
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.error().kind, ErrorKind::Busy);
        EXPECT_EQ(st.text(), "다른 설치 작업이 이미 실행 중입니다");
    }
    workResult r = runAction(Action::Restore, road.installerDir, &road.target, [&](ActionRun& run) {
        EXPECT_TRUE(run.target().locked());
        (void)run.target().lock();
        return workResult{};
    });
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.error().kind, ErrorKind::Fault);
    EXPECT_TRUE(road.lockFree());
    // So is asking for a target that the action was not started with.
    r = runAction(Action::Import, road.installerDir, nullptr, [&](ActionRun& run) {
        (void)run.target();
        return workResult{};
    });
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.text(), "panic: action without a target");
}

// The text as the player typed it stays with the session for the log and the
// link refusal; the root is the resolved one, in its on-disk spelling.
TEST(TargetSession, ResolveKeepsTextAndGivesTheRoot) {
    TempDir dir("session");
    const std::string modDir = dir / "게임\\mods\\세션모드";
    testscene::layOutOtherMod(modDir);
    for (const std::string& typed : {modDir, "  " + modDir + "\\세션모드.MPQ  "}) {
        auto s = TargetSession::resolve(typed, false);
        ASSERT_TRUE(s.isOk()) << s.error().text;
        EXPECT_EQ(s.value().text(), typed);
        EXPECT_EQ(s.value().dataRoot(), ResolveTarget(modDir, false).value().DataRoot);
        EXPECT_FALSE(s.value().locked());
    }
    auto missing = TargetSession::resolve(dir / "없음", false);
    ASSERT_FALSE(missing.isOk());
    EXPECT_EQ(missing.error().text, "선택한 대상 폴더가 존재하지 않습니다");
}

// The road takes the target's lock before the body, the one place an action
// takes it: held by another, the action ends Busy and its body never runs.
TEST(RunAction, TargetLockTakenByTheRoad_BusyElsewhereEndsBeforeTheBody) {
    Road road;
    bool ran = false;
    workResult r;
    {
        auto other = AcquireNamedMutex(targetMutexName(road.dataRoot));
        ASSERT_TRUE(other.isOk());
        r = runAction(Action::Install, road.installerDir, &road.target, [&](ActionRun&) {
            ran = true;
            return workResult{};
        });
    }
    EXPECT_FALSE(ran);
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.error().kind, ErrorKind::Busy);
    EXPECT_EQ(r.err.text(), "다른 설치 작업이 이미 실행 중입니다");
    EXPECT_EQ(r.kind, Action::Install);
    EXPECT_EQ(r.dataRoot, road.dataRoot);
    EXPECT_TRUE(road.logs().empty());
    EXPECT_TRUE(road.lockFree());
}

// Resolution runs behind the action's boundary: a refusal is the action's
// refusal, a fault in it the action's fault (logged where the action logs its
// faults), and a resolved target comes unlocked, for the road to lock.
TEST(RunAction, ResolveActionTarget_RefusalFaultAndSuccess) {
    TempDir dir("resolve");
    const std::string installerDir = dir / "설치기";
    testsupport::makeDirs(installerDir);
    const std::string modDir = dir / "게임\\mods\\해석모드";
    testscene::layOutOtherMod(modDir);
    auto logCount = [&] { return testscene::failureLogs(installerDir).size(); };

    ActionTarget missing = resolveActionTarget(Action::Install, installerDir, dir / "없음", false);
    EXPECT_FALSE(missing.session);
    EXPECT_EQ(missing.failure.kind, Action::Install);
    ASSERT_TRUE(missing.failure.err.failed());
    EXPECT_EQ(missing.failure.err.text(), "선택한 대상 폴더가 존재하지 않습니다");
    EXPECT_EQ(missing.failure.err.error().kind, ErrorKind::Refused);
    EXPECT_EQ(logCount(), 0u);

    ActionTarget found = resolveActionTarget(Action::Status, installerDir, modDir, false);
    ASSERT_TRUE(found.session);
    EXPECT_FALSE(found.failure.err.failed());
    EXPECT_EQ(found.session->dataRoot(), ResolveTarget(modDir, false).value().DataRoot);
    EXPECT_FALSE(found.session->locked());

    setResolveFaultHook([](const std::string&) { throw std::bad_alloc(); });
    struct Case {
        Action kind;
        bool logged;
    };
    for (const Case& c : {Case{Action::Status, false}, Case{Action::Restore, true}, Case{Action::Install, true}}) {
        const size_t before = logCount();
        ActionTarget faulted = resolveActionTarget(c.kind, installerDir, modDir, false);
        EXPECT_FALSE(faulted.session);
        EXPECT_EQ(faulted.failure.kind, c.kind);
        ASSERT_TRUE(faulted.failure.err.failed());
        EXPECT_EQ(faulted.failure.err.text(), "panic: std::bad_alloc");
        EXPECT_EQ(faulted.failure.err.error().kind, ErrorKind::Fault);
        EXPECT_FALSE(faulted.failure.msg.empty());  // the call stack
        EXPECT_EQ(logCount(), before + (c.logged ? 1u : 0u));
    }
    setResolveFaultHook(nullptr);
    const auto logs = testscene::failureLogs(installerDir);
    ASSERT_FALSE(logs.empty());
    const auto lines = testscene::logLines(readBytes(logs.front()));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[4], "Selected target: " + modDir);
    EXPECT_EQ(lines[7], "Phase: target resolve");
    EXPECT_TRUE(resolveActionTarget(Action::Status, installerDir, modDir, false).session);
}
