#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/apply/rollback.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/fs_probe.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::restoreVia;
using testscene::restoreInto;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::HeldFile;
using testsupport::FaultScope;
using testsupport::treeListing;
using testsupport::writeBytes;
using testscene::editManifest;

namespace {

const std::string kHud = "global/ui/layouts/hudpanelhd.json";
const std::string kExit = "global/ui/layouts/quickexithudhd.json";
const std::string kSprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";

// An installer folder beside a target; "before" is the target as the backup
// records it, "after" what an install made of it.
struct Fixture : testscene::FileScene {
    Fixture() : FileScene("restore") {
        writeBytes(at(kHud), "{\"hud\": \"before\"}\n");
        writeBytes(at(kSprite), "old sprite");
    }
    std::vector<std::string> rels() const { return {kHud, kExit, kSprite}; }
    InstallerState stateBefore() const {
        InstallerState s = newState(dataRoot);
        s.LastOwnedHashes[kSprite] = hashBytes("old sprite");
        return s;
    }
    std::string backup(const std::string& kind = kBackupBeforeInstall) const {
        auto b = CreateBackup(installerDir, dataRoot, TargetModeKind::Mod, kind, rels(), stateBefore());
        EXPECT_FALSE(b.status.failed()) << b.status.text();
        return b.folder;
    }
    // What an install would leave: every file changed, a new one made, a new state.
    void changeTarget() const {
        writeBytes(at(kHud), "{\"hud\": \"after\"}\n");
        writeBytes(at(kExit), "{\"name\": \"QuickExitHud\"}\n");
        writeBytes(at(kSprite), "new sprite, longer");
        InstallerState s = newState(dataRoot);
        s.LastOwnedHashes[kExit] = hashBytes("x");
        ASSERT_FALSE(SaveState(installerDir, s).failed());
    }
    std::vector<std::string> listed() const {
        auto r = ListBackups(installerDir, dataRoot, TargetModeKind::Mod);
        return r.isOk() ? r.value() : std::vector<std::string>{};
    }
};

}  // namespace

TEST(Restore, ChangedTarget_EveryFileAndStateBackExactly) {
    Fixture f;
    auto before = treeListing(f.dataRoot);
    std::string folder = f.backup();
    f.changeTarget();
    ASSERT_FALSE(restoreInto(f.installerDir, folder, f.dataRoot).failed());
    EXPECT_EQ(treeListing(f.dataRoot).count("global\\ui\\layouts\\quickexithudhd.json"), 0u);
    // Folders an install made stay; files are exactly as recorded.
    auto now = treeListing(f.dataRoot);
    for (const auto& [rel, hash] : before) EXPECT_EQ(now[rel], hash) << rel;
    for (const auto& [rel, hash] : now) EXPECT_TRUE(hash == "<dir>" || before.count(rel)) << rel;
    EXPECT_EQ(f.stateText(), encodeState(f.stateBefore()));
}

TEST(Restore, FirstInstallBackup_DeletesCreatedFilesAndSavesDefaultState) {
    TempDir dir("restore");
    const std::string installerDir = dir / "인스톨러";
    const std::string dataRoot = dir / "Velmora\\Velmora.mpq\\data";
    testsupport::makeDirs(installerDir);
    const std::vector<std::string> rels = {kHud, kExit, kSprite};
    auto b = CreateBackup(installerDir, dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, rels, newState(dataRoot));
    ASSERT_FALSE(b.status.failed());
    for (const auto& rel : rels) writeBytes(safeJoin(dataRoot, rel).value(), "installed " + rel);
    (void)fs::removeFile(safeJoin(dataRoot, kExit).value());  // one already gone: no error

    ASSERT_FALSE(restoreInto(installerDir, b.folder, dataRoot).failed());
    for (const auto& [rel, hash] : treeListing(dataRoot)) EXPECT_EQ(hash, "<dir>") << rel;
    EXPECT_EQ(readBytes(statePath(installerDir, dataRoot)), encodeState(newState(dataRoot)));
}

TEST(Restore, StateCannotBeSaved_WrappedFailureAndFailedRollbackTold) {
    Fixture f;
    std::string folder = f.backup();
    f.changeTarget();
    Status st;
    {
        FaultScope scope([](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::Rename && path.find("state.json.tmp") != std::string::npos) return makeError("injected");
            return Status();
        });
        st = restoreInto(f.installerDir, folder, f.dataRoot);
    }
    // The restore's failure, then the roll-back's, which cannot save the state either.
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text().rfind("복구 실패(복구 전 상태로 재롤백 시도): 설치기 상태 복구 실패: injected\r\n\r\n롤백도 실패했습니다: "
                              "설치기 상태 복구 실패: injected",
                              0),
              0u)
        << st.text();
}

// A damaged or forged backup is refused before anything is written anywhere.
TEST(Restore, TamperedBackup_RefusedAndNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&, const std::string&)> tamper;
        std::string want;
    };
    const Case cases[] = {
        {"copy changed",
         [](const Fixture&, const std::string& d) {
             writeBytes(d + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{\"hud\": \"forged\"}\n");
         },
         "backup 파일 검증 실패: " + kHud},
        {"entry leaves the target",
         [](const Fixture&, const std::string& d) {
             editManifest(d, [](JSONObject& m) {
                 m["entries"].asArray()->push_back(JSONValue(JSONObject{
                     {"path", JSONValue("../../../../인스톨러/evil.json")}, {"existed", JSONValue(false)}}));
             });
         },
         "path traversal blocked: ../../../../인스톨러/evil.json"},
        {"copy path leaves the backup",
         [](const Fixture&, const std::string& d) {
             editManifest(d, [](JSONObject& m) { m["dataRoot"] = JSONValue("C:\\elsewhere\\data"); });
         },
         "backup dataRoot가 현재 대상과 다릅니다"},
        {"state for another target",
         [](const Fixture&, const std::string& d) {
             editManifest(d, [](JSONObject& m) {
                 (*m["installerStateBefore"].asObject())["dataRoot"] = JSONValue("C:\\elsewhere\\data");
             });
         },
         "backup installer state 대상/계열 불일치"},
        {"incomplete", [](const Fixture&, const std::string& d) { (void)fs::removeFile(d + "\\BACKUP_COMPLETE.txt"); },
         "BACKUP_COMPLETE 없음"},
        {"entry outside the managed files",
         [](const Fixture& f, const std::string& d) {
             // A consistent hand-made entry that would delete a game file.
             writeBytes(f.dataRoot + "\\global\\excel\\armor.txt", "game data");
             editManifest(d, [](JSONObject& m) {
                 m["entries"].asArray()->push_back(JSONValue(
                     JSONObject{{"path", JSONValue("global/excel/armor.txt")}, {"existed", JSONValue(false)}}));
             });
         },
         "backup manifest 관리 대상이 아닌 path: global/excel/armor.txt"},
    };
    for (const auto& c : cases) {
        Fixture f;
        std::string folder = f.backup();
        f.changeTarget();
        c.tamper(f, folder);
        auto everything = treeListing(f.dir.path());
        auto st = restoreInto(f.installerDir, folder, f.dataRoot);
        ASSERT_TRUE(st.failed()) << c.name;
        EXPECT_EQ(st.text(), c.want) << c.name;
        EXPECT_EQ(treeListing(f.dir.path()), everything) << c.name;
    }
}

TEST(Restore, FolderInTargetIsALink_RefusedAndNothingWrittenOutside) {
    Fixture f;
    std::string folder = f.backup();
    f.changeTarget();
    // The sprite's folder becomes a link to a folder outside the target.
    const std::string outside = f.dir / "바깥";
    testsupport::makeDirs(outside);
    const std::string spriteDir = paths::dirName(f.at(kSprite));
    testsupport::removeTree(spriteDir);
    ASSERT_FALSE(testsupport::pathExists(spriteDir));
    ASSERT_TRUE(testsupport::makeUnixSymlink(outside, spriteDir));
    auto everything = treeListing(f.dir.path());
    auto st = restoreInto(f.installerDir, folder, f.dataRoot);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text().rfind("junction/symlink/reparse 경로는 사용할 수 없습니다: ", 0), 0u) << st.text();
    EXPECT_TRUE(treeListing(outside).empty());
    EXPECT_EQ(treeListing(f.dir.path()), everything);
    // The roll-back path checks each entry as well: the others go back, the link is left alone.
    auto rb = rollbackToBackup(f.installerDir, folder, f.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(rb.failed());
    EXPECT_TRUE(treeListing(outside).empty());
    EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
}

TEST(Restore, TargetFileHeldOpen_RefusedBeforeAnyChange) {
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        for (const std::string& heldRel : {kHud, kExit, kSprite}) {
            Fixture f;
            std::string folder = f.backup();
            f.changeTarget();
            auto everything = treeListing(f.dir.path());
            {
                HeldFile held(f.at(heldRel), share);
                ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
                auto st = restoreInto(f.installerDir, folder, f.dataRoot);
                ASSERT_TRUE(st.failed()) << heldRel;
                EXPECT_NE(st.text().find(heldRel), std::string::npos) << st.text();
            }
            // No file changed and no "BeforeRestore" backup was made.
            EXPECT_EQ(treeListing(f.dir.path()), everything) << heldRel << " share " << share;
        }
    }
}

TEST(RollbackToBackup, OneEntryStuck_EveryOtherEntryRestoredFirstFailureReported) {
    Fixture f;
    std::string folder = f.backup();
    f.changeTarget();
    const std::string stateAfter = f.stateText();
    HeldFile held(f.at(kExit), 0);  // the file the restore must delete
    auto st = rollbackToBackup(f.installerDir, folder, f.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(st.failed());
    EXPECT_NE(st.text().find("quickexithudhd.json"), std::string::npos) << st.text();
    EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
    EXPECT_EQ(readBytes(f.at(kSprite)), "old sprite");
    // The state goes back only with every file.
    EXPECT_EQ(f.stateText(), stateAfter);
}

TEST(SafeRestore, Success_BeforeRestoreBackupListedFirstAndRestorable) {
    Fixture f;
    std::string chosen = f.backup();
    f.changeTarget();
    auto after = treeListing(f.dataRoot);
    const std::string stateAfter = f.stateText();

    ASSERT_FALSE(restoreInto(f.installerDir, chosen, f.dataRoot).failed());
    auto list = f.listed();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], chosen);
    EXPECT_NE(list[0].find("_BeforeRestore"), std::string::npos);
    EXPECT_EQ(f.stateText(), encodeState(f.stateBefore()));

    // The "BeforeRestore" backup undoes the restore.
    ASSERT_FALSE(restoreInto(f.installerDir, list[0], f.dataRoot).failed());
    EXPECT_EQ(treeListing(f.dataRoot), after);
    EXPECT_EQ(f.stateText(), stateAfter);
    EXPECT_EQ(f.listed().size(), 3u);
}

TEST(SafeRestore, OtherTarget_RefusedBeforeAnyBackup) {
    Fixture f;
    std::string chosen = f.backup();
    const std::string other = f.dir / "다른\\다른.mpq\\data";
    testsupport::makeDirs(other);
    auto st = restoreInto(f.installerDir, chosen, other);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "backup dataRoot가 현재 대상과 다릅니다");
    auto all = ListBackups(f.installerDir, "", std::nullopt);
    ASSERT_TRUE(all.isOk());
    EXPECT_EQ(all.value().size(), 1u);
}

TEST(SafeRestore, CopyAlteredAfterFirstCheck_SecondCheckStopsBeforeAnyWrite) {
    Fixture f;
    std::string chosen = f.backup();
    f.changeTarget();
    auto after = treeListing(f.dataRoot);
    Status st;
    {
        // The copy changes while the "BeforeRestore" backup is being made.
        FaultScope scope([&](fs::Op op, const std::string&) -> Status {
            if (op == fs::Op::CreateDir) writeBytes(chosen + "\\files\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite", "x");
            return Status();
        });
        st = restoreInto(f.installerDir, chosen, f.dataRoot);
    }
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "복구 실패(복구 전 상태로 재롤백 시도): backup 파일 검증 실패: " + kSprite);
    EXPECT_EQ(treeListing(f.dataRoot), after);
    auto list = f.listed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].find("_BeforeRestore"), std::string::npos);
}

TEST(SafeRestore, WriteFailsMidway_RolledBackToBeforeRestore) {
    for (bool rollbackFailsToo : {false, true}) {
        Fixture f;
        std::string chosen = f.backup();
        f.changeTarget();
        auto after = treeListing(f.dataRoot);
        const std::string stateAfter = f.stateText();
        bool backupMade = false;
        int renames = 0;
        Status st;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (op == fs::Op::Rename && path.find("BACKUP") == std::string::npos &&
                    path.find("data_installer_tmp") != std::string::npos) {
                    // The second file of the restore fails to move in; with
                    // rollbackFailsToo every later move fails as well.
                    ++renames;
                    if (renames == 2 || (rollbackFailsToo && renames > 2)) return makeError("injected");
                }
                if (op == fs::Op::CreateDir) backupMade = true;
                return Status();
            });
            st = restoreInto(f.installerDir, chosen, f.dataRoot);
        }
        ASSERT_TRUE(backupMade);
        ASSERT_TRUE(st.failed());
        // A roll-back that fails too is told as well (see below).
        EXPECT_EQ(st.text().substr(0, st.text().find("\r\n")), "복구 실패(복구 전 상태로 재롤백 시도): injected");
        EXPECT_EQ(st.text().find("롤백도 실패했습니다") != std::string::npos, rollbackFailsToo) << st.text();
        EXPECT_EQ(f.listed().size(), 2u);  // the "BeforeRestore" backup stays
        if (!rollbackFailsToo) {
            EXPECT_EQ(treeListing(f.dataRoot), after);
            EXPECT_EQ(f.stateText(), stateAfter);
        }
        // Nothing is left half written: no residue of the failed moves beyond
        // the temporary files the atomic write promises to leave.
        for (const auto& [rel, hash] : treeListing(f.dataRoot))
            EXPECT_EQ(rel.find(".data_installer_old"), std::string::npos) << rel;
    }
}

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The failure logs in the installer folder, each as its lines; removed after reading.
std::vector<std::vector<std::string>> takeLogs(const std::string& installerDir) {
    std::vector<std::vector<std::string>> out;
    for (const auto& path : testscene::failureLogs(installerDir)) {
        out.push_back(testscene::logLines(readBytes(path)));
        (void)fs::removeFile(path);
    }
    return out;
}

}  // namespace

TEST(SafeRestore, LargeFiles_CopiedInChunksByteForByte) {
    Fixture f;
    // Several copy chunks and a remainder, with every byte value.
    std::string big((5u << 20) / 2 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    writeBytes(f.at(kSprite), big);
    std::string chosen = f.backup();
    EXPECT_EQ(readBytes(chosen + "\\files\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite"), big);
    f.changeTarget();
    ASSERT_FALSE(restoreInto(f.installerDir, chosen, f.dataRoot).failed());
    EXPECT_EQ(readBytes(f.at(kSprite)), big);
}

// The Nth file operation of a user restore fails, as a returned failure or as
// a thrown fault, for every N from the first change of the target to the
// saved state: each time the target and the state end byte for byte as
// before, and a failure log tells of a successful roll-back.
TEST(SafeRestore, FaultAtEveryFileOperation_TargetAndStateAsBeforeAndLogged) {
    for (bool thrown : {false, true}) {
        SCOPED_TRACE(thrown ? "thrown" : "returned");
        Fixture f;
        const std::string chosen = f.backup();
        f.changeTarget();
        const auto after = treeListing(f.dataRoot);
        const std::string stateAfter = f.stateText();
        const std::string stateDir = f.installerDir + "\\installer_state";
        const std::string targetText = f.dir / "모드";
        int rounds = 0;
        for (int n = 1;; ++n) {
            testsupport::NthOperationFault fault{{f.dataRoot, stateDir}, n, thrown};
            workResult r;
            {
                FaultScope scope([&](fs::Op op, const std::string& path) { return fault(op, path); });
                r = restoreVia(f.installerDir, chosen, targetText);
            }
            if (!fault.injected) {
                EXPECT_FALSE(r.err.failed()) << r.err.text();
                break;
            }
            SCOPED_TRACE("operation " + std::to_string(n));
            ++rounds;
            ASSERT_TRUE(r.err.failed());
            if (thrown) {
                EXPECT_EQ(r.err.text(), "panic: boom");
            } else {
                // The state's save wraps its own failure ("설치기 상태 복구 실패: ...").
                EXPECT_TRUE(startsWith(r.err.text(), "복구 실패(복구 전 상태로 재롤백 시도): ")) << r.err.text();
                EXPECT_EQ(r.err.text().substr(r.err.text().size() - 8), "injected");
            }
            EXPECT_EQ(treeListing(f.dataRoot), after);
            EXPECT_EQ(f.stateText(), stateAfter);
            EXPECT_TRUE(AcquireNamedMutex(targetMutexName(f.dataRoot)).isOk());
            auto logs = takeLogs(f.installerDir);
            ASSERT_EQ(logs.size(), 1u);
            ASSERT_EQ(logs[0].size(), 12u);
            EXPECT_EQ(logs[0][4], "Selected target: " + targetText);
            // The log of a fault leaves the resolved root empty, as an install's does.
            EXPECT_EQ(logs[0][5], "Resolved data root: " + (thrown ? std::string() : f.dataRoot));
            EXPECT_EQ(logs[0][7], "Phase: restore");
            EXPECT_EQ(logs[0][8], "Error: " + r.err.text());
            EXPECT_EQ(logs[0][9], "Rollback attempted: true");
            EXPECT_EQ(logs[0][10], "Rollback result: 성공");
            EXPECT_TRUE(startsWith(logs[0][11], "Backup folder: " + f.installerDir + "\\backups\\")) << logs[0][11];
            EXPECT_NE(logs[0][11].find("_BeforeRestore"), std::string::npos);
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Every entry's writes and deletion and the state's save were reached.
        EXPECT_GE(rounds, 10);
        EXPECT_EQ(f.stateText(), encodeState(f.stateBefore()));
        EXPECT_TRUE(takeLogs(f.installerDir).empty());
    }
}

TEST(SafeRestore, BeforeRestoreBackupFails_LoggedNothingRestored) {
    Fixture f;
    const std::string chosen = f.backup();
    f.changeTarget();
    const auto after = treeListing(f.dataRoot);
    Status st;
    {
        FaultScope scope([](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::OpenFile && path.find("_BeforeRestore\\files\\") != std::string::npos)
                return makeError("disk full");
            return Status();
        });
        st = restoreInto(f.installerDir, chosen, f.dataRoot);
    }
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "복구 전 백업 실패: disk full");
    EXPECT_EQ(treeListing(f.dataRoot), after);
    auto logs = takeLogs(f.installerDir);
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_EQ(logs[0].size(), 12u);
    EXPECT_EQ(logs[0][7], "Phase: restore backup");
    EXPECT_EQ(logs[0][8], "Error: 복구 전 백업 실패: disk full");
    EXPECT_EQ(logs[0][9], "Rollback attempted: false");
    EXPECT_EQ(logs[0][10], "Rollback result: ");
}

// A restore meets what an install meets: a read-only file it would replace or
// remove, a target folder the player may not write. Both are refused before
// the "BeforeRestore" backup, and nothing anywhere changes.
TEST(SafeRestore, ReadOnlyFileOrNoWritePermission_RefusedBeforeAnyBackup) {
    struct Case {
        const char* name;
        std::string readOnlyRel;  // empty: the probe is refused instead
    };
    for (const Case& c : {Case{"read-only file written", kHud}, Case{"read-only file removed", kExit},
                          Case{"no write permission", ""}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::string folder = f.backup();
        f.changeTarget();
        auto everything = treeListing(f.dir.path());
        Status st;
        if (c.readOnlyRel.empty()) {
            fs::setProbeFaultHook([](fs::Op, const std::string& p) -> Status { return Error{"create " + p, 5}; });
            st = restoreInto(f.installerDir, folder, f.dataRoot);
            fs::setProbeFaultHook(nullptr);
            ASSERT_TRUE(st.failed());
            EXPECT_EQ(st.text(), "대상 폴더에 쓸 권한이 없습니다: " + f.dataRoot +
                                     ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요");
        } else {
            const std::string path = f.at(c.readOnlyRel);
            SetFileAttributesW(wide(path)->c_str(), FILE_ATTRIBUTE_READONLY);
            st = restoreInto(f.installerDir, folder, f.dataRoot);
            ASSERT_TRUE(st.failed());
            EXPECT_EQ(st.text(),
                      "읽기 전용 파일이라 바꿀 수 없습니다: " + path + ". 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요");
            EXPECT_EQ(treeListing(f.dir.path()), everything);
            SetFileAttributesW(wide(path)->c_str(), FILE_ATTRIBUTE_NORMAL);
            everything = treeListing(f.dir.path());
        }
        EXPECT_EQ(treeListing(f.dir.path()), everything);
        EXPECT_EQ(f.listed().size(), 1u);
        // Once cleared, the restore goes through and leaves no old copy.
        ASSERT_FALSE(restoreInto(f.installerDir, folder, f.dataRoot).failed());
        EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
        for (const auto& [rel, hash] : treeListing(f.dataRoot))
            EXPECT_EQ(rel.find(".data_installer_"), std::string::npos) << rel;
    }
}

// An old copy that cannot be removed after a restore is named in the notice.
TEST(SafeRestore, OldCopyStays_NamedInTheNotice) {
    Fixture f;
    std::string folder = f.backup();
    f.changeTarget();
    workResult r;
    {
        FaultScope scope([](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::Remove && path.find(".data_installer_old") != std::string::npos)
                return Error{"remove " + path + ": denied", 5};
            return Status();
        });
        r = restoreVia(f.installerDir, folder, f.dataRoot);
    }
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
    EXPECT_NE(r.msg.find("\r\n주의: 이전 파일을 지우지 못했습니다: " + f.at(kHud) + ".data_installer_old (remove "),
              std::string::npos)
        << r.msg;
}

// The leftover of an interrupted run beside a file the restore writes or
// deletes is found before the "BeforeRestore" backup: the restore says what it
// is and what to do, and nothing anywhere changes. Removed, the restore goes
// through.
TEST(SafeRestore, LeftoverBesideFileToChange_RefusedBeforeAnyBackup) {
    const std::string hint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
    struct Case {
        const char* name;
        std::string rel;
        const char* suffix;
        bool fileGone;  // the file the backup holds is missing from the target
        std::string message, hint;
    };
    const Case cases[] = {
        {"temporary file beside a file to write", kHud, ".data_installer_tmp", false, "잔여 tmp 파일이 있습니다: ", hint},
        {"old copy beside a file to write", kSprite, ".data_installer_old", false, "잔여 old 파일이 있습니다: ", hint},
        {"temporary file beside a file to delete", kExit, ".data_installer_tmp", false, "잔여 tmp 파일이 있습니다: ",
         hint},
        {"old copy where the file is missing", kHud, ".data_installer_old", true, "잔여 old 파일이 있습니다: ",
         "중단된 이전 설치나 복구가 남긴 파일이며, 원래 파일이 없으므로 이 파일이 원래 내용입니다. 이름 끝의 "
         ".data_installer_old를 지워 원래 이름으로 되돌린 뒤 다시 시도하세요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string folder = f.backup();
        f.changeTarget();
        if (c.fileGone) {
            ASSERT_FALSE(fs::removeFile(f.at(c.rel)).failed());
        }
        const std::string leftover = f.at(c.rel) + c.suffix;
        writeBytes(leftover, "left by a run that was cut off");
        const auto everything = treeListing(f.dir.path());
        auto st = restoreInto(f.installerDir, folder, f.dataRoot);
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), c.message + leftover + "\r\n" + c.hint);
        EXPECT_EQ(treeListing(f.dir.path()), everything);
        EXPECT_EQ(f.listed().size(), 1u);

        ASSERT_FALSE(fs::removeFile(leftover).failed());
        ASSERT_FALSE(restoreInto(f.installerDir, folder, f.dataRoot).failed());
        EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
    }
}

// A file that already holds the backup's bytes, and a missing file the backup
// records as missing, are passed over by a roll-back and by a restore alike:
// leftovers beside them stay where they are and fail nothing.
TEST(RollbackAndRestore, LeftoversBesideFilesAlreadyInPlace_PassedOverAndSucceed) {
    for (bool userRestore : {false, true}) {
        SCOPED_TRACE(userRestore ? "restore" : "roll-back");
        Fixture f;
        const std::string folder = f.backup();
        // Only the HUD panel changed; the sprite is as recorded, the exit
        // layout missing as recorded.
        writeBytes(f.at(kHud), "{\"hud\": \"after\"}\n");
        writeBytes(f.at(kSprite) + ".data_installer_old", "stale old");
        writeBytes(f.at(kExit) + ".data_installer_tmp", "stale tmp");
        const auto before = treeListing(f.dataRoot);
        auto st = userRestore ? restoreInto(f.installerDir, folder, f.dataRoot)
                              : rollbackToBackup(f.installerDir, folder, f.dataRoot, TargetModeKind::Mod);
        ASSERT_FALSE(st.failed()) << st.text();
        EXPECT_EQ(readBytes(f.at(kHud)), "{\"hud\": \"before\"}\n");
        auto now = treeListing(f.dataRoot);
        now.erase("global\\ui\\layouts\\hudpanelhd.json");
        auto expected = before;
        expected.erase("global\\ui\\layouts\\hudpanelhd.json");
        EXPECT_EQ(now, expected);
        EXPECT_EQ(f.stateText(), encodeState(f.stateBefore()));
    }
}

// A restore whose roll-back to the "BeforeRestore" backup fails too says so,
// as an install does, after a returned failure and after a fault alike: the
// target may be partly restored, and the backup to restore and the log are
// named.
TEST(SafeRestore, RollbackFailsToo_MessageSaysPartlyRestoredAndNamesTheWayBack) {
    struct Case {
        const char* name;
        bool thrown;
        const char* failure;   // what the result starts with
        const char* rollback;  // the roll-back's own failure
    };
    const Case cases[] = {
        {"returned failure", false, "복구 실패(복구 전 상태로 재롤백 시도): injected", "injected"},
        {"unexpected fault", true, "panic: boom", "panic: boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string chosen = f.backup();
        f.changeTarget();
        int moves = 0;
        workResult r;
        {
            // The second file fails to move in, and so does every move after it.
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (op != fs::Op::Rename || path.find(".data_installer_tmp") == std::string::npos || ++moves < 2)
                    return Status();
                if (c.thrown) throw std::runtime_error("boom");
                return makeError("injected");
            });
            r = restoreVia(f.installerDir, chosen, f.dir / "모드");
        }
        ASSERT_TRUE(r.err.failed());
        const auto list = f.listed();
        ASSERT_EQ(list.size(), 2u);
        const std::string undo = list[0];
        ASSERT_NE(undo.find("_BeforeRestore"), std::string::npos);
        std::string logPath;
        const auto entries = fs::listDir(f.installerDir);
        ASSERT_TRUE(entries.isOk());
        for (const auto& e : entries.value())
            if (e.name.find("_INSTALL_FAILED.log") != std::string::npos) logPath = f.installerDir + "\\" + e.name;
        ASSERT_FALSE(logPath.empty());
        EXPECT_EQ(r.err.text(), std::string(c.failure) + "\r\n\r\n롤백도 실패했습니다: " + c.rollback +
                                    "\r\n대상 폴더가 일부만 복구된 상태일 수 있습니다. 백업 목록에서 아래 백업을 골라 "
                                    "[선택 백업 복구]를 실행하세요.\r\n백업: " +
                                    undo + "\r\n실패 로그: " + logPath);
        auto logs = takeLogs(f.installerDir);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0][8], std::string("Error: ") + c.failure);
        EXPECT_EQ(logs[0][10], std::string("Rollback result: ") + c.rollback);
    }
}
