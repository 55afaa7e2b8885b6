#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "base/paths.h"
#include "installer/backup.h"
#include "installer/execute.h"
#include "installer/install.h"
#include "installer/source.h"
#include "installer/state.h"
#include "installer/target.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::HeldFile;
using testsupport::FreeBytesScope;
using testsupport::FaultScope;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using Listing = std::map<std::string, std::string>;




Options opts(bool esc, bool exit, bool restart, const std::string& order) { return Options{esc, exit, restart, order}; }

// The files of a tree (folders that an install made stay after a restore).
Listing filesOf(const Listing& l) {
    Listing out;
    for (const auto& [k, v] : l)
        if (v != "<dir>") out[k] = v;
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The demo install source next to a copy of the installer, and a copy of
// another mod's folder as the target, all below a folder with Korean names.
struct Fixture {
    TempDir dir{"install"};
    std::string installerDir = dir / "설치기";
    std::string modDir = dir / "게임\\mods\\OtherMod";
    std::string dataRoot;
    SourceContext src;

    Fixture() {
        testsupport::copyTree(testsupport::projectDir() + "\\samples\\demo-source", installerDir);
        testsupport::copyTree(testsupport::projectDir() + "\\samples\\demo-mods\\OtherMod", modDir);
        src = newSourceContext(installerDir);
        auto st = ValidateSource(src);
        EXPECT_FALSE(st) << st.text();
        dataRoot = ResolveTarget(modDir, false).value().DataRoot;
    }
    workResult install(const Options& o, bool answer = true) const {
        return performInstall(installerDir, src.Fingerprint, modDir, false, src, o, [answer](const std::string&) {
            return answer;
        });
    }
    Listing target() const { return treeListing(dataRoot); }
    std::string stateText() const { return readBytes(statePath(installerDir, dataRoot)); }
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        auto listed = fs::listDir(installerDir);
        if (!listed.isOk()) return out;
        for (const auto& e : listed.value())
            if (e.name.size() > 19 && e.name.substr(e.name.size() - 19) == "_INSTALL_FAILED.log")
                out.push_back(installerDir + "\\" + e.name);
        return out;
    }
    // The one failure log written, removed after reading.
    std::vector<std::string> takeLog() const {
        auto all = logs();
        EXPECT_EQ(all.size(), 1u);
        if (all.empty()) return {};
        std::string text = readBytes(all[0]);
        (void)fs::removeFile(all[0]);
        std::vector<std::string> lines;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        EXPECT_EQ(lines.size(), 12u);
        lines.resize(12);
        return lines;
    }
    size_t backupCount() const {
        auto l = ListBackups(installerDir, "", "");
        return l.isOk() ? l.value().size() : 0;
    }
    bool lockFree() const { return AcquireNamedMutex(targetMutexName(dataRoot)).isOk(); }
    std::string at(const std::string& rel) const { return safeJoin(dataRoot, rel).value(); }
};

const Options kFirst = opts(true, true, true, "normal_to_hell");
const Options kSecond = opts(true, false, true, "hell_to_normal");
const Options kEscOff = opts(false, false, true, "hell_to_normal");

}  // namespace

TEST(InstallConfirmation, Options_ExactQuestion) {
    struct Case {
        Options o;
        const char* esc;
        const char* exit;
        const char* restart;
        const char* order;
    };
    const Case cases[] = {
        {opts(false, true, true, "normal_to_hell"), "OFF", "ON", "ON", "정배열 (일반-악몽-지옥)"},
        {opts(true, false, false, "hell_to_normal"), "ON", "OFF", "OFF", "역배열 (지옥-악몽-일반)"},
        {opts(false, false, false, ""), "OFF", "OFF", "OFF", "정배열 (일반-악몽-지옥)"},
        {opts(false, false, true, "Hell_To_Normal"), "OFF", "OFF", "ON", "정배열 (일반-악몽-지옥)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installConfirmationText("C:\\게임\\X\\X.mpq\\data", c.o),
                  std::string("다음 대상에 설치합니다.\n\nC:\\게임\\X\\X.mpq\\data\n\nESC 즉시 리방: ") + c.esc +
                      "\n인게임 종료버튼: " + c.exit + "\n인게임 재시작버튼: " + c.restart + "\n배열: " + c.order +
                      "\n\n계속하시겠습니까?");
    }
}

// Three installs with different options and a restore of every backup in
// turn, each ending exactly where it should.
TEST(Install, DemoSourceThreeInstallsAndEveryRestore_TreesExactlyAsExpected) {
    Fixture f;
    const Listing t0 = f.target();

    std::string question;
    auto r1 = performInstall(f.installerDir, f.src.Fingerprint, "  " + f.modDir + "  ", false, f.src, kFirst,
                             [&](const std::string& q) {
                                 question = q;
                                 return true;
                             });
    ASSERT_FALSE(r1.err) << r1.err.text();
    EXPECT_EQ(r1.kind, "install");
    EXPECT_EQ(r1.dataRoot, f.dataRoot);
    EXPECT_EQ(question, installConfirmationText(f.dataRoot, kFirst));
    auto backups = ListBackups(f.installerDir, f.dataRoot, "mod").value();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(r1.msg, "설치가 완료되었습니다.\r\n백업: " + backups[0]);
    const Listing t1 = f.target();
    const std::string s1 = f.stateText();
    EXPECT_NE(t1, t0);
    EXPECT_FALSE(s1.empty());
    // Only layout files and sprites land in the target: no residue, no state, no log.
    for (const auto& [rel, hash] : t1) {
        EXPECT_EQ(rel.find(".data_installer_"), std::string::npos) << rel;
        EXPECT_TRUE(hash == "<dir>" || paths::baseName(rel).find(".json") != std::string::npos ||
                    paths::baseName(rel).find(".sprite") != std::string::npos)
            << rel;
    }
    EXPECT_TRUE(t1.count("global\\ui\\layouts\\quickexithudhd.json"));

    auto r2 = f.install(kSecond);
    ASSERT_FALSE(r2.err) << r2.err.text();
    const Listing t2 = f.target();
    const std::string s2 = f.stateText();
    EXPECT_NE(t2, t1);

    auto r3 = f.install(kEscOff);
    ASSERT_FALSE(r3.err) << r3.err.text();
    const Listing t3 = f.target();
    const std::string s3 = f.stateText();
    // Turning ESC off puts the pause layouts back exactly as they were.
    for (const char* pause : {"global\\ui\\layouts\\pauselayouthd.json", "global\\ui\\layouts\\pauselayoutgardenhd.json"}) {
        EXPECT_NE(t2.at(pause), t0.at(pause)) << pause;
        EXPECT_EQ(t3.at(pause), t0.at(pause)) << pause;
    }
    EXPECT_EQ(t3.at("global\\ui\\layouts\\otherpanelhd.json"), t0.at("global\\ui\\layouts\\otherpanelhd.json"));
    EXPECT_TRUE(f.logs().empty());

    // Newest first: the backups before the third, second and first install.
    auto before = ListBackups(f.installerDir, f.dataRoot, "mod").value();
    ASSERT_EQ(before.size(), 3u);
    struct Step {
        std::string backup;
        Listing files;
        std::string state;
    };
    const Step steps[] = {
        {before[0], filesOf(t2), s2},
        {before[1], filesOf(t1), s1},
        {before[2], filesOf(t0), encodeState(newState(f.dataRoot))},
    };
    for (const auto& s : steps) {
        ASSERT_FALSE(SafeRestoreWithBeforeBackup(f.installerDir, s.backup, f.dataRoot, "mod")) << s.backup;
        EXPECT_EQ(filesOf(f.target()), s.files) << s.backup;
        EXPECT_EQ(f.stateText(), s.state) << s.backup;
    }
    EXPECT_EQ(f.backupCount(), 6u);
    // The oldest "BeforeRestore" backup holds the target as the third install left it.
    auto all = ListBackups(f.installerDir, f.dataRoot, "mod").value();
    ASSERT_FALSE(SafeRestoreWithBeforeBackup(f.installerDir, all[2], f.dataRoot, "mod"));
    EXPECT_EQ(filesOf(f.target()), filesOf(t3));
    EXPECT_EQ(f.stateText(), s3);
    EXPECT_TRUE(f.lockFree());
}

TEST(Install, FirstInstallThenRestore_CreatedFilesGoneFoldersStay) {
    Fixture f;
    const std::string parent = f.dir / "새 모드";
    testsupport::makeDirs(parent);
    auto r = performInstall(f.installerDir, f.src.Fingerprint, parent, true, f.src, kFirst,
                            [](const std::string&) { return true; });
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.dataRoot, parent + "\\Velmora\\Velmora.mpq\\data");
    EXPECT_FALSE(filesOf(treeListing(r.dataRoot)).empty());
    auto backups = ListBackups(f.installerDir, r.dataRoot, "mod").value();
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_FALSE(SafeRestoreWithBeforeBackup(f.installerDir, backups[0], r.dataRoot, "mod"));
    EXPECT_TRUE(filesOf(treeListing(parent)).empty());
    EXPECT_EQ(readBytes(statePath(f.installerDir, r.dataRoot)), encodeState(newState(r.dataRoot)));
}

// The Nth file operation of an install fails, for every N from the first
// write of the plan to the saved state: each time the target, the state and
// the lock end as before, and the log tells of a successful roll-back.
TEST(Install, FaultAtEveryFileOperation_TargetAndStateAsBeforeAndRolledBack) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err);
    const Listing t1 = f.target();
    const std::string s1 = f.stateText();
    const std::string stateDir = f.installerDir + "\\installer_state";
    std::map<std::string, int> phases;
    int n = 1;
    for (;; ++n) {
        int count = 0;
        bool injected = false;
        bool inState = false;
        workResult r;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                bool mine = startsWith(path, f.dataRoot) || startsWith(path, stateDir);
                // A failed removal of the old file after a verified swap is
                // ignored by design; it is not a failure of the install.
                if (!mine || (op == fs::Op::Remove && path.find(".data_installer_old") != std::string::npos))
                    return Status::ok();
                if (++count != n || injected) return Status::ok();
                injected = true;
                inState = startsWith(path, stateDir);
                return makeError("injected fault");
            });
            r = f.install(kSecond);
        }
        if (!injected) {
            EXPECT_FALSE(r.err) << r.err.text();
            break;
        }
        SCOPED_TRACE("operation " + std::to_string(n));
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), "injected fault");
        EXPECT_EQ(r.msg, "");
        EXPECT_EQ(f.target(), t1);
        EXPECT_EQ(f.stateText(), s1);
        EXPECT_TRUE(f.lockFree());
        auto log = f.takeLog();
        const std::string phase = inState ? "save state" : "atomic write";
        EXPECT_EQ(log[7], "Phase: " + phase);
        EXPECT_EQ(log[8], "Error: injected fault");
        EXPECT_EQ(log[9], "Rollback attempted: true");
        EXPECT_EQ(log[10], "Rollback result: 성공");
        EXPECT_EQ(log[5], "Resolved data root: " + f.dataRoot);
        EXPECT_TRUE(startsWith(log[11], "Backup folder: " + f.installerDir + "\\backups\\")) << log[11];
        ++phases[phase];
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(phases["atomic write"], 20);
    EXPECT_GE(phases["save state"], 3);
    EXPECT_NE(f.target(), t1);  // the last round went through
}

TEST(Install, UnexpectedFault_RollbackOnlyOnceTheTargetChanges) {
    struct Case {
        const char* name;
        std::function<bool(fs::Op, const std::string&, const Fixture&)> at;
        std::string phase;
        bool rollback;
    };
    const Case cases[] = {
        {"backup", [](fs::Op op, const std::string&, const Fixture&) { return op == fs::Op::CreateDir; }, "backup",
         false},
        {"atomic write",
         [](fs::Op op, const std::string& p, const Fixture& f) {
             return op == fs::Op::Write && startsWith(p, f.dataRoot);
         },
         "atomic write", true},
        {"save state",
         [](fs::Op op, const std::string& p, const Fixture&) {
             return op == fs::Op::Rename && p.find("state.json.tmp") != std::string::npos;
         },
         "save state", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.install(kFirst).err);
        const Listing t1 = f.target();
        const std::string s1 = f.stateText();
        bool thrown = false;
        workResult r;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (!thrown && c.at(op, path, f)) {
                    thrown = true;
                    throw std::runtime_error("boom");
                }
                return Status::ok();
            });
            r = f.install(kSecond);
        }
        ASSERT_TRUE(thrown);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), "panic: boom");
        EXPECT_FALSE(r.msg.empty());
        EXPECT_EQ(r.dataRoot, f.dataRoot);
        EXPECT_EQ(f.target(), t1);
        EXPECT_EQ(f.stateText(), s1);
        EXPECT_TRUE(f.lockFree());
        auto log = f.takeLog();
        EXPECT_EQ(log[5], "Resolved data root: ");
        EXPECT_EQ(log[7], "Phase: " + c.phase);
        EXPECT_EQ(log[8], "Error: panic: boom");
        EXPECT_EQ(log[9], std::string("Rollback attempted: ") + (c.rollback ? "true" : "false"));
        EXPECT_EQ(log[10], std::string("Rollback result: ") + (c.rollback ? "성공" : ""));
    }
}

TEST(Install, WrittenFileChangedBeforeVerify_RolledBackAndLogged) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err);
    const Listing t1 = f.target();
    const std::string s1 = f.stateText();
    bool tampered = false;
    workResult r;
    {
        // Turning ESC off deletes the exit files after every write: by then the
        // HUD panel is written, and somebody changes it before the check.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            if (!tampered && op == fs::Op::Remove && startsWith(path, f.dataRoot) &&
                path.find(".data_installer_") == std::string::npos) {
                tampered = true;
                writeBytes(f.at("global/ui/layouts/hudpanelhd.json"), "{\"someone\": \"else\"}\n");
            }
            return Status::ok();
        });
        r = f.install(kEscOff);
    }
    ASSERT_TRUE(tampered);
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text(), "최종 검증 실패: global/ui/layouts/hudpanelhd.json");
    EXPECT_EQ(f.target(), t1);
    EXPECT_EQ(f.stateText(), s1);
    auto log = f.takeLog();
    EXPECT_EQ(log[7], "Phase: final verify");
    EXPECT_EQ(log[9], "Rollback attempted: true");
    EXPECT_EQ(log[10], "Rollback result: 성공");
    EXPECT_TRUE(f.lockFree());
}

TEST(Install, BackupFails_LoggedWithoutRollbackAndTargetUntouched) {
    Fixture f;
    const Listing t0 = f.target();
    workResult r;
    {
        FaultScope scope([](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::OpenFile && path.find("\\files\\") != std::string::npos) return makeError("disk full");
            return Status::ok();
        });
        r = f.install(kFirst);
    }
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text(), "disk full");
    EXPECT_EQ(f.target(), t0);
    auto log = f.takeLog();
    EXPECT_EQ(log[7], "Phase: backup");
    EXPECT_EQ(log[9], "Rollback attempted: false");
    EXPECT_EQ(log[10], "Rollback result: ");
    EXPECT_TRUE(startsWith(log[11], "Backup folder: " + f.installerDir + "\\backups\\")) << log[11];
    EXPECT_EQ(f.backupCount(), 0u);
    EXPECT_TRUE(f.lockFree());
}

// The write fails (or throws), and so does every write of the roll-back: the
// log holds the restore's failure, and the player's error keeps the write's
// failure and adds that the target may be half installed, naming the backup
// to restore and the log.
TEST(Install, RollbackFails_LogHoldsRestoreFailureAndResultSaysHalfInstalled) {
    struct Case {
        const char* name;
        bool thrown;
        const char* failure;
        const char* rollback;
    };
    const Case cases[] = {
        {"returned failure", false, "write refused", "write refused"},
        {"unexpected fault", true, "panic: boom", "panic: boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.install(kFirst).err);
        workResult r;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (op != fs::Op::OpenFile || !startsWith(path, f.dataRoot)) return Status::ok();
                if (c.thrown) throw std::runtime_error("boom");
                return makeError("write refused");
            });
            r = f.install(kSecond);
        }
        ASSERT_TRUE(r.err);
        auto logs = f.logs();
        ASSERT_EQ(logs.size(), 1u);
        const std::string logPath = logs[0];
        auto log = f.takeLog();
        EXPECT_EQ(log[7], "Phase: atomic write");
        EXPECT_EQ(log[8], std::string("Error: ") + c.failure);
        EXPECT_EQ(log[9], "Rollback attempted: true");
        EXPECT_EQ(log[10], std::string("Rollback result: ") + c.rollback);
        const std::string backup = log[11].substr(std::string("Backup folder: ").size());
        ASSERT_TRUE(startsWith(backup, f.installerDir + "\\backups\\")) << log[11];
        EXPECT_EQ(r.err.text(), std::string(c.failure) + "\r\n\r\n롤백도 실패했습니다: " + c.rollback +
                                    "\r\n대상 폴더가 일부만 설치된 상태일 수 있습니다. 백업 목록에서 아래 백업을 골라 "
                                    "[선택 백업 복구]를 실행하세요.\r\n백업: " +
                                    backup + "\r\n실패 로그: " + logPath);
        // The named backup is the way back the text offers: it is listed.
        auto listed = ListBackups(f.installerDir, f.dataRoot, "mod");
        ASSERT_TRUE(listed.isOk());
        EXPECT_NE(std::find(listed.value().begin(), listed.value().end(), backup), listed.value().end());
        EXPECT_TRUE(f.lockFree());
    }
}

TEST(Install, EveryHeldTargetFile_FailsCleanlyBeforeAnyChange) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err);
    const Listing t1 = f.target();
    const std::string s1 = f.stateText();
    const size_t backups = f.backupCount();
    auto affected = AffectedPaths(kSecond, LoadState(f.installerDir, f.dataRoot).value());
    int held = 0;
    for (const auto& rel : affected) {
        if (!fs::exists(f.at(rel))) continue;
        for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
            SCOPED_TRACE(rel + " share " + std::to_string(share));
            workResult r;
            {
                HeldFile h(f.at(rel), share);
                ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
                r = f.install(kSecond);
            }
            ASSERT_TRUE(r.err);
            EXPECT_EQ(f.target(), t1);
            EXPECT_EQ(f.stateText(), s1);
            EXPECT_EQ(f.backupCount(), backups);
            EXPECT_TRUE(f.logs().empty());
            EXPECT_TRUE(f.lockFree());
            ++held;
        }
    }
    EXPECT_GE(held, 2 * 18);
    EXPECT_FALSE(f.install(kSecond).err);
}

TEST(Install, OrdinaryRefusals_NothingWrittenAndNoLog) {
    struct Case {
        const char* name;
        std::function<workResult(Fixture&)> run;
        std::string kind, err;
        bool dataRootSet;
    };
    const Case cases[] = {
        {"source changed",
         [](Fixture& f) {
             writeBytes(f.installerDir + "\\data\\global\\ui\\layouts\\quickexithudhd.json", "{}");
             return f.install(kFirst);
         },
         "source_changed", "*", false},
        {"no target",
         [](Fixture& f) {
             return performInstall(f.installerDir, f.src.Fingerprint, "   ", false, f.src, kFirst,
                                   [](const std::string&) { return true; });
         },
         "install",
         "설치할 모드폴더를 지정하세요. 처음 설치라면 `모드폴더 없음`을 체크한 뒤 새 `Velmora\\Velmora.mpq`를 만들 "
         "상위 폴더를 지정하세요",
         false},
        {"lock held",
         [](Fixture& f) {
             auto lock = AcquireNamedMutex(targetMutexName(f.dataRoot));
             return f.install(kFirst);
         },
         "install", "다른 설치 작업이 이미 실행 중입니다", true},
        {"declined", [](Fixture& f) { return f.install(kFirst, false); }, "install", "사용자가 설치를 취소했습니다",
         true},
        {"no space",
         [](Fixture& f) {
             FreeBytesScope s([](const std::string&) -> Result<uint64_t> { return uint64_t{1024}; });
             return f.install(kFirst);
         },
         "install", "백업 볼륨의 여유공간이 부족합니다", true},
        {"changed after check",
         [](Fixture& f) {
             // The free-space query runs between the two snapshots.
             FreeBytesScope s([&f](const std::string&) -> Result<uint64_t> {
                 writeBytes(f.at("global/ui/layouts/otherpanelhd.json"), "{\"changed\": true}");
                 writeBytes(f.at("global/ui/layouts/hudpanelhd.json"), "{\"changed\": true}");
                 return uint64_t{1} << 40;
             });
             return f.install(kFirst);
         },
         "install", "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Listing t0 = f.target();
        auto r = c.run(f);
        EXPECT_EQ(r.kind, c.kind);
        ASSERT_TRUE(r.err);
        if (c.err != "*") {
            EXPECT_EQ(r.err.text(), c.err);
        }
        EXPECT_EQ(r.msg, "");
        EXPECT_EQ(r.dataRoot, c.dataRootSet ? f.dataRoot : "");
        if (std::string(c.name) != "changed after check") {
            EXPECT_EQ(f.target(), t0);
        }
        EXPECT_TRUE(f.logs().empty());
        EXPECT_EQ(f.backupCount(), 0u);
        EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        EXPECT_FALSE(fs::exists(statePath(f.installerDir, f.dataRoot)));
        EXPECT_TRUE(f.lockFree());
    }
}

namespace {

HANDLE startTool(const std::string& args) { return testsupport::startSibling("install_runner.exe", args); }

using testsupport::waitExit;
using testsupport::waitForFile;

std::string q(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(Install, TwoProcessesOneTarget_SecondRefusedFirstCompletes) {
    Fixture f;
    const std::string ready = f.dir / "ready", go = f.dir / "go", result = f.dir / "result";
    const std::string args = q(f.installerDir) + " " + q(f.modDir) + " 1 1 1 normal_to_hell " + q(ready) + " " + q(go) +
                             " " + q(result);

    // The other process waits at its question while this one tries.
    HANDLE tool = startTool(args);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(waitForFile(ready));
    const Listing t0 = f.target();
    auto mine = f.install(kSecond);
    ASSERT_TRUE(mine.err);
    EXPECT_EQ(mine.err.text(), "다른 설치 작업이 이미 실행 중입니다");
    EXPECT_EQ(f.target(), t0);
    writeBytes(go, "go");
    EXPECT_EQ(waitExit(tool), 0u);
    EXPECT_EQ(readBytes(result), "ok");
    const Listing afterTool = f.target();
    EXPECT_NE(afterTool, t0);

    // This process waits at its question while the other one tries.
    (void)fs::removeFile(ready);
    (void)fs::removeFile(result);
    DWORD toolExit = 99;
    auto r =
        performInstall(f.installerDir, f.src.Fingerprint, f.modDir, false, f.src, kSecond, [&](const std::string&) {
            HANDLE other = startTool(args);
            if (!other) return false;
            toolExit = waitExit(other);
            return true;
        });
    EXPECT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(toolExit, 3u);
    EXPECT_EQ(readBytes(result), "다른 설치 작업이 이미 실행 중입니다");
    EXPECT_FALSE(fs::exists(ready));
    EXPECT_NE(f.target(), afterTool);
    EXPECT_TRUE(f.lockFree());
}

// The question can stay open for minutes. Whatever changes in the target
// meanwhile (a folder swapped for a link, a file edited, made or removed) ends
// the install after the answer yes, with nothing written anywhere: no target
// file, no file outside it, no backup, no log, no state.
TEST(Install, TargetChangedWhileQuestionOpen_RefusedAndNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&, const std::string& outside)> change;
    };
    const Case cases[] = {
        {"folder swapped for a link",
         [](const Fixture& f, const std::string& outside) {
             const std::string layouts = f.dataRoot + "\\global\\ui\\layouts";
             testsupport::copyTree(layouts, outside);
             ASSERT_TRUE(MoveFileW(wide(layouts)->c_str(), wide(f.dir / "옮김")->c_str()));
             ASSERT_TRUE(testsupport::makeUnixSymlink(outside, layouts));
         }},
        {"data root swapped for a link",
         [](const Fixture& f, const std::string& outside) {
             testsupport::copyTree(f.dataRoot, outside);
             ASSERT_TRUE(MoveFileW(wide(f.dataRoot)->c_str(), wide(f.dir / "옮김")->c_str()));
             ASSERT_TRUE(testsupport::makeUnixSymlink(outside, f.dataRoot));
         }},
        {"file edited",
         [](const Fixture& f, const std::string&) {
             writeBytes(f.at("global/ui/layouts/hudpanelhd.json"), "{\"edited\": \"meanwhile\"}\n");
         }},
        {"file made",
         [](const Fixture& f, const std::string&) {
             writeBytes(f.at("global/ui/layouts/quickexithudhd.json"), "{\"name\": \"someone's\"}\n");
         }},
        {"file removed",
         [](const Fixture& f, const std::string&) {
             ASSERT_FALSE(fs::removeFile(f.at("global/ui/layouts/pauselayouthd.json")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string outside = f.dir / "바깥";
        const std::string stateBefore = f.stateText();
        Listing targetAtAnswer, outsideAtAnswer;
        auto r =
            performInstall(f.installerDir, f.src.Fingerprint, f.modDir, false, f.src, kFirst, [&](const std::string&) {
                c.change(f, outside);
                targetAtAnswer = treeListing(f.dataRoot);
                outsideAtAnswer = treeListing(outside);
                return true;
            });
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요");
        EXPECT_EQ(treeListing(f.dataRoot), targetAtAnswer);
        EXPECT_EQ(treeListing(outside), outsideAtAnswer);
        EXPECT_FALSE(testsupport::pathExists(f.installerDir + "\\backups"));
        EXPECT_TRUE(f.logs().empty());
        EXPECT_EQ(f.stateText(), stateBefore);
        EXPECT_TRUE(f.lockFree());
    }
}

// Two copies of the installer in two folders keep two states for one target.
// The second must not take the first one's ESC output for the original: it
// refuses, and the first can still turn ESC off and give the originals back.
TEST(Install, SecondInstallerFolder_EscAlreadyApplied_RefusedAndFirstStillRestores) {
    Fixture f;
    const Listing original = f.target();
    ASSERT_FALSE(f.install(kFirst).err);
    const Listing afterFirst = f.target();

    const std::string otherDir = f.dir / "다른 설치기";
    testsupport::copyTree(testsupport::projectDir() + "\\samples\\demo-source", otherDir);
    SourceContext other = newSourceContext(otherDir);
    ASSERT_FALSE(ValidateSource(other));
    auto r = performInstall(otherDir, other.Fingerprint, f.modDir, false, other, kFirst,
                            [](const std::string&) { return true; });
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text().rfind("ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: global/ui/layouts/pauselayouthd.json\r\n", 0), 0u)
        << r.err.text();
    EXPECT_EQ(f.target(), afterFirst);
    EXPECT_FALSE(testsupport::pathExists(otherDir + "\\backups"));
    EXPECT_FALSE(testsupport::pathExists(statePath(otherDir, f.dataRoot)));

    // The first copy still owns the change and takes it back.
    ASSERT_FALSE(f.install(kEscOff).err);
    for (const char* key : {"global\\ui\\layouts\\pauselayouthd.json", "global\\ui\\layouts\\pauselayoutgardenhd.json"})
        EXPECT_EQ(f.target().at(key), original.at(key)) << key;
}
