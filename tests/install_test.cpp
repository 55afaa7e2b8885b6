#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/apply/apply.h"
#include "installer/apply/mod_folders.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/game_check.h"
#include "installer/places/source.h"
#include "installer/places/target.h"
#include "installer/plan/build_plan.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "installer/store/created_folders.h"
#include "installer/store/state.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/fs_probe.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/esc_edits.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::installVia;
using testscene::dryRunVia;
using testscene::uninstallVia;
using testscene::restoreVia;
using testscene::restoreInto;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::HeldFile;
using testsupport::FreeBytesScope;
using testsupport::FaultScope;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testscene::filesOf;
using testscene::Listing;

Options opts(bool esc, bool exit, bool restart, const std::string& order) {
    return Options{esc, exit, restart, parseRestartOrder(order)};
}

using testsupport::contains;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The demo install source next to a copy of the installer, and a copy of
// another mod's folder as the target, all below a folder with Korean names.
struct Fixture : testscene::Scene {
    Fixture() : Scene("install") {}
    // The one failure log written, removed after reading.
    std::vector<std::string> takeLog() const {
        auto all = logs();
        EXPECT_EQ(all.size(), 1u);
        if (all.empty()) return {};
        std::vector<std::string> lines = testscene::logLines(readBytes(all[0]));
        (void)fs::removeFile(all[0]);
        EXPECT_EQ(lines.size(), 12u);
        lines.resize(12);
        return lines;
    }
    size_t backupCount() const {
        auto l = ListBackups(installerDir, "", std::nullopt);
        return l.isOk() ? l.value().size() : 0;
    }
    bool lockFree() const { return AcquireNamedMutex(targetMutexName(dataRoot)).isOk(); }
    // The install failed in phase and rolled back: the target and the state as
    // they were, the lock free, and the one failure log says so; its lines.
    std::vector<std::string> expectRolledBack(const std::string& phase, const Listing& was,
                                              const std::string& stateWas) const {
        EXPECT_EQ(target(), was);
        EXPECT_EQ(stateText(), stateWas);
        EXPECT_TRUE(lockFree());
        auto log = takeLog();
        EXPECT_EQ(log[7], "Phase: " + phase);
        EXPECT_EQ(log[9], "Rollback attempted: true");
        EXPECT_EQ(log[10], "Rollback result: 성공");
        return log;
    }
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
    auto r1 = installVia(f.installerDir, f.src.Fingerprint, "  " + f.modDir + "  ", false, f.src, kFirst,
                             [&](const std::string& q) {
                                 question = q;
                                 return true;
                             });
    ASSERT_FALSE(r1.err.failed()) << r1.err.text();
    EXPECT_EQ(r1.kind, Action::Install);
    EXPECT_EQ(r1.dataRoot, f.dataRoot);
    EXPECT_EQ(question, installConfirmationText(f.dataRoot, kFirst));
    auto backups = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod).value();
    ASSERT_EQ(backups.size(), 1u);
    const GameCheck check = checkGameLoad(f.dataRoot);
    EXPECT_EQ(r1.msg, "설치가 완료되었습니다.\r\n백업: " + backups[0] + gameCheckNotice(check) + gameCheckText(check));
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
    ASSERT_FALSE(r2.err.failed()) << r2.err.text();
    const Listing t2 = f.target();
    const std::string s2 = f.stateText();
    EXPECT_NE(t2, t1);

    auto r3 = f.install(kEscOff);
    ASSERT_FALSE(r3.err.failed()) << r3.err.text();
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
    auto before = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod).value();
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
        ASSERT_FALSE(restoreInto(f.installerDir, s.backup, f.dataRoot).failed()) << s.backup;
        EXPECT_EQ(filesOf(f.target()), s.files) << s.backup;
        EXPECT_EQ(f.stateText(), s.state) << s.backup;
    }
    EXPECT_EQ(f.backupCount(), 6u);
    // The oldest "BeforeRestore" backup holds the target as the third install left it.
    auto all = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod).value();
    ASSERT_FALSE(restoreInto(f.installerDir, all[2], f.dataRoot).failed());
    EXPECT_EQ(filesOf(f.target()), filesOf(t3));
    EXPECT_EQ(f.stateText(), s3);
    EXPECT_TRUE(f.lockFree());
}

TEST(Install, FirstInstallThenRestore_CreatedFilesGoneFoldersStay) {
    Fixture f;
    const std::string parent = f.dir / "새 모드";
    testsupport::makeDirs(parent);
    auto r = installVia(f.installerDir, f.src.Fingerprint, parent, true, f.src, kFirst,
                            [](const std::string&) { return true; });
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(r.dataRoot, parent + "\\Velmora\\Velmora.mpq\\data");
    EXPECT_FALSE(testscene::filesBelow(r.dataRoot).empty());
    auto backups = ListBackups(f.installerDir, r.dataRoot, TargetModeKind::Mod).value();
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_FALSE(restoreInto(f.installerDir, backups[0], r.dataRoot).failed());
    EXPECT_TRUE(testscene::filesBelow(r.dataRoot).empty());
    // No backup names the modinfo.json beside the data folder: a restore leaves it.
    EXPECT_EQ(testscene::filesBelow(parent),
              (Listing{{"Velmora\\Velmora.mpq\\modinfo.json", hashBytes(firstInstallModInfo())}}));
    EXPECT_EQ(readBytes(statePath(f.installerDir, r.dataRoot)), encodeState(newState(r.dataRoot)));
}

namespace {

// The bytes the game reads from a first install's modinfo.json.
constexpr const char* kModInfo = "{\n    \"name\": \"Velmora\",\n    \"savepath\": \"Velmora/\"\n}\n";

// A first install (모드폴더 없음) into parent, or its removal, the question answered yes.
workResult firstInstall(const Fixture& f, const std::string& parent) {
    return installVia(f.installerDir, f.src.Fingerprint, parent, true, f.src, kFirst,
                          [](const std::string&) { return true; });
}
workResult removal(const Fixture& f, const std::string& modDir) {
    return uninstallVia(f.installerDir, f.src.Fingerprint, modDir, f.src, [](const std::string&) { return true; });
}

}  // namespace

// A first install as the game needs it: the dry run lists modinfo.json as a
// new file and writes nothing; the install writes its exact bytes; the
// removal takes the files, modinfo.json and every folder the install made,
// so a second first install into the same parent goes through.
TEST(Install, FirstInstall_ModInfoWritten_RemovalLeavesParentAsItWas_SecondFirstInstallSucceeds) {
    Fixture f;
    const std::string parent = f.dir / "새 모드";
    testsupport::makeDirs(parent);
    const std::string modDir = parent + "\\Velmora";
    const std::string info = modDir + "\\Velmora.mpq\\modinfo.json";

    workResult dry = dryRunVia(f.installerDir, f.src.Fingerprint, parent, true, f.src, kFirst);
    ASSERT_FALSE(dry.err.failed()) << dry.err.text();
    EXPECT_NE(dry.msg.find("\r\n[새 파일] Velmora.mpq/modinfo.json\r\n    - 게임이 모드를 불러올 때 읽는 파일 (data 폴더 밖)"),
              std::string::npos)
        << dry.msg;
    EXPECT_TRUE(treeListing(parent).empty());

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        workResult installed = firstInstall(f, parent);
        ASSERT_FALSE(installed.err.failed()) << installed.err.text();
        EXPECT_EQ(readBytes(info), kModInfo);
        EXPECT_EQ(firstInstallModInfo(), kModInfo);
        EXPECT_FALSE(testscene::filesBelow(installed.dataRoot).empty());

        workResult removed = removal(f, modDir);
        ASSERT_FALSE(removed.err.failed()) << removed.err.text();
        EXPECT_EQ(removed.msg.find("주의"), std::string::npos) << removed.msg;
        EXPECT_EQ(treeListing(parent), Listing{});
    }
    EXPECT_TRUE(f.logs().empty());
}

// What is not the mod's keeps the first install's folders: a modinfo.json the
// player changed stays as they wrote it, and a file of another mod in the
// data folder keeps the data folder and the modinfo.json the game needs for it.
TEST(Install, FirstInstallRemoved_WhatIsNotTheModsKeepsItsFolders) {
    const std::string edited = "{\"name\": \"Velmora\", \"savepath\": \"Velmora/\", \"note\": \"mine\"}";
    struct Case {
        const char* name;
        std::string rel;    // below the parent
        std::string bytes;  // written there after the install
        Listing left;       // the parent after the removal
    };
    const Case cases[] = {
        {"modinfo.json changed by the player", "Velmora\\Velmora.mpq\\modinfo.json", edited,
         {{"Velmora", "<dir>"},
          {"Velmora\\Velmora.mpq", "<dir>"},
          {"Velmora\\Velmora.mpq\\modinfo.json", hashBytes(edited)}}},
        {"another mod's layout in the data folder", "Velmora\\Velmora.mpq\\data\\global\\ui\\layouts\\mine.json", "{}",
         {{"Velmora", "<dir>"},
          {"Velmora\\Velmora.mpq", "<dir>"},
          {"Velmora\\Velmora.mpq\\modinfo.json", hashBytes(kModInfo)},
          {"Velmora\\Velmora.mpq\\data", "<dir>"},
          {"Velmora\\Velmora.mpq\\data\\global", "<dir>"},
          {"Velmora\\Velmora.mpq\\data\\global\\ui", "<dir>"},
          {"Velmora\\Velmora.mpq\\data\\global\\ui\\layouts", "<dir>"},
          {"Velmora\\Velmora.mpq\\data\\global\\ui\\layouts\\mine.json", hashBytes("{}")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string parent = f.dir / "새 모드";
        testsupport::makeDirs(parent);
        ASSERT_FALSE(firstInstall(f, parent).err.failed());
        writeBytes(parent + "\\" + c.rel, c.bytes);
        workResult removed = removal(f, parent + "\\Velmora");
        ASSERT_FALSE(removed.err.failed()) << removed.err.text();
        EXPECT_EQ(treeListing(parent), c.left);
    }
}

// A folder of a first install's shape that the player laid out before the
// install, with their own copy of the game's HUD panel: the removal writes it
// back (the backup before the first change had it), never deletes it, however
// alike the game's copy it is.
TEST(Install, RemovalFromAFirstInstallShape_PlayersOwnGameCopyWrittenBack) {
    struct Case {
        const char* what;
        std::string prefix;  // put before the game's copy in the player's file
    };
    const Case cases[] = {{"the game's copy with a comment of theirs", "// mine: the game's HUD\n"},
                          {"the game's copy byte for byte", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const std::string modDir = f.dir / "새 모드\\Velmora";
        const std::string dataRoot = modDir + "\\Velmora.mpq\\data";
        const std::string vanilla = readBytes(paths::join(f.src.VanillaDir, "global\\ui\\layouts\\hudpanelhd.json"));
        writeBytes(dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json", c.prefix + vanilla);
        auto installed = installVia(f.installerDir, f.src.Fingerprint, modDir, false, f.src, kFirst,
                                    [](const std::string&) { return true; });
        ASSERT_FALSE(installed.err.failed()) << installed.err.text();
        ASSERT_FALSE(removal(f, modDir).err.failed());
        auto left = testsupport::pathExists(dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json")
                        ? parseJSONC(readBytes(dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json"))
                        : Result<JSONValue>(makeError("deleted"));
        ASSERT_TRUE(left.isOk()) << left.error().text;
        EXPECT_TRUE(sameJSONValue(left.value(), parseJSONC(vanilla).value()));
    }
}

// A removal that keeps a first install's modinfo.json says so in one line,
// with why; its question names the modinfo.json it would take and the
// emptied folders.
TEST(Install, FirstInstallRemoved_KeptModInfoSaysWhy_QuestionNamesWhatGoes) {
    const std::string ours = kModInfo;
    struct Case {
        const char* what;
        std::string bytes;  // "" keeps the install's own
        bool readOnly, held;
        std::string why;  // "" when it goes
    };
    const Case cases[] = {
        {"as the install wrote it", "", false, false, ""},
        {"edited", "{\"name\": \"Velmora\", \"savepath\": \"Mine/\"}", false, false, "내용이 바뀌었습니다"},
        {"extended", "{\"name\": \"Velmora\", \"savepath\": \"Velmora/\", \"note\": 1}", false, false,
         "다른 항목이 더해졌습니다"},
        {"reformatted", "{\"savepath\":\"Velmora/\",\"name\":\"Velmora\"}", false, false,
         "내용은 같고 형식만 바뀌었습니다"},
        {"read-only", "", true, false, "읽기 전용입니다"},
        {"held open", "", false, true, "다른 프로그램이 열고 있습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const std::string parent = f.dir / "새 모드";
        testsupport::makeDirs(parent);
        const std::string info = parent + "\\Velmora\\Velmora.mpq\\modinfo.json";
        ASSERT_FALSE(firstInstall(f, parent).err.failed());
        if (!c.bytes.empty()) writeBytes(info, c.bytes);
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(wide(info)->c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::string question;
        workResult removed;
        {
            std::optional<HeldFile> held;
            if (c.held) held.emplace(info, FILE_SHARE_READ);
            removed = uninstallVia(f.installerDir, f.src.Fingerprint, parent + "\\Velmora", f.src,
                                   [&](const std::string& q) {
                                       question = q;
                                       return true;
                                   });
        }
        if (c.readOnly) SetFileAttributesW(wide(info)->c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_FALSE(removed.err.failed()) << removed.err.text();
        EXPECT_NE(question.find("\n이 모드의 파일이 빠져 비게 되는 폴더는 지웁니다"), std::string::npos) << question;
        const std::string asks = "\ndata 폴더가 비면 처음 설치 때 만든 modinfo.json도 지웁니다: " + info + "\n";
        EXPECT_EQ(question.find(asks) != std::string::npos, c.bytes.empty()) << question;
        const std::string kept = "\r\n주의: modinfo.json은 남겨 두었습니다 (" + c.why + "): " + info;
        if (c.why.empty()) {
            EXPECT_EQ(removed.msg.find("modinfo.json"), std::string::npos) << removed.msg;
            EXPECT_FALSE(testsupport::pathExists(info));
        } else {
            EXPECT_NE(removed.msg.find(kept), std::string::npos) << removed.msg;
            EXPECT_EQ(readBytes(info), c.bytes.empty() ? ours : c.bytes);
        }
    }
}

// A first install that fails at any file operation below its parent, by a
// returned failure or a thrown fault, leaves the parent exactly as it was:
// no file, no modinfo.json, no folder.
TEST(Install, FirstInstallFailsAtEveryOperation_ParentAsItWas) {
    for (bool thrown : {false, true}) {
        Fixture f;
        const std::string parent = f.dir / "새 모드";
        testsupport::makeDirs(parent);
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(thrown ? "thrown" : "returned") + " at operation " + std::to_string(n));
            testsupport::NthOperationFault fault{{parent}, n, thrown};
            workResult r;
            {
                FaultScope scope(std::ref(fault));
                r = firstInstall(f, parent);
            }
            if (!fault.injected) {
                EXPECT_FALSE(r.err.failed()) << r.err.text();
                EXPECT_EQ(readBytes(parent + "\\Velmora\\Velmora.mpq\\modinfo.json"), kModInfo);
                break;
            }
            ++failed;
            EXPECT_TRUE(r.err.failed());
            EXPECT_EQ(treeListing(parent), Listing{}) << r.err.text();
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Every file of the plan, modinfo.json and their folders.
        EXPECT_GT(failed, 20);
    }
}

// A removal takes the folders the mod's own files left empty and keeps every
// folder that still holds another mod's file: the target's folders are those
// it had before the install.
TEST(Install, Removal_EmptyFoldersOfTheModsFilesGone) {
    Fixture f;
    const Listing before = f.target();
    ASSERT_FALSE(f.install(kFirst).err.failed());
    ASSERT_TRUE(testsupport::pathExists(f.at("hd/global/ui/panel/quick_exit/power_exit.sprite")));
    ASSERT_FALSE(removal(f, f.modDir).err.failed());
    // The HUD panel too is the other mod's again, byte for byte: nothing but
    // our entries was changed in it.
    EXPECT_EQ(f.target(), before);
    EXPECT_FALSE(testsupport::pathExists(f.dataRoot + "\\hd"));
}

// A removal takes only the folders an install made: an empty folder the
// player had before the first install, or made after a removal took ours,
// stays with the folders above it.
TEST(Install, Removal_FoldersThePlayerMadeStay) {
    const std::string quickExit = "hd\\global\\ui\\panel\\quick_exit";
    struct Case {
        const char* what;
        bool madeAfterARemoval;
    };
    for (const Case c : {Case{"made before the first install", false}, Case{"made after a removal", true}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.madeAfterARemoval) {
            ASSERT_FALSE(f.install(kFirst).err.failed());
            ASSERT_FALSE(removal(f, f.modDir).err.failed());
            ASSERT_FALSE(testsupport::pathExists(f.dataRoot + "\\hd"));
        }
        testsupport::makeDirs(f.dataRoot + "\\" + quickExit);
        ASSERT_FALSE(f.install(kFirst).err.failed());
        ASSERT_FALSE(removal(f, f.modDir).err.failed());
        EXPECT_TRUE(testsupport::pathExists(f.dataRoot + "\\" + quickExit));
        EXPECT_TRUE(testscene::filesBelow(f.dataRoot + "\\hd").empty());
        // The folders the install made beside it are gone.
        EXPECT_FALSE(testsupport::pathExists(f.dataRoot + "\\hd\\global\\ui\\panel\\quick_restart"));
    }
}

// The folders an install made are recorded in a file of their own beside the
// state: state.json and the backups' manifests keep their form, and the
// record is a sorted list of paths with forward slashes, two-space indented.
TEST(Install, FolderRecord_BesideTheStateNotInIt) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    ASSERT_FALSE(f.install(kSecond).err.failed());
    EXPECT_EQ(f.stateText().find("createdFolders"), std::string::npos) << f.stateText();
    EXPECT_EQ(f.stateText(), encodeState(LoadState(f.installerDir, f.dataRoot).value()));
    auto backups = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod).value();
    ASSERT_EQ(backups.size(), 2u);
    for (const auto& b : backups) {
        const std::string manifest = readBytes(backupManifestPath(b));
        ASSERT_FALSE(manifest.empty()) << b;
        EXPECT_EQ(manifest.find("createdFolders"), std::string::npos) << b;
    }
    const std::string path = createdFoldersPath(f.installerDir, f.dataRoot);
    EXPECT_EQ(paths::dirName(path), paths::dirName(statePath(f.installerDir, f.dataRoot)));
    EXPECT_EQ(paths::baseName(path), "created_folders.json");
    const std::vector<std::string> made = loadCreatedFolders(f.installerDir, f.dataRoot);
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    EXPECT_NE(std::find(made.begin(), made.end(), "hd/global/ui/panel/quick_restart"), made.end());
    EXPECT_EQ(std::find(made.begin(), made.end(), "global/ui/layouts"), made.end());  // the other mod's
    for (const auto& rel : made) EXPECT_EQ(rel.find('\\'), std::string::npos) << rel;
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes, encodeCreatedFolders(made));
    EXPECT_TRUE(startsWith(bytes, "[\n  \"hd\"")) << bytes;
    // No copy of it is left beside.
    EXPECT_FALSE(fs::exists(stateTempPath(path)));
}

// A record that is missing or damaged names no folder as ours: the removal
// goes through and keeps every empty folder; the record written then is a
// sound one. A damaged record found by a first install is replaced by the
// folders that install made, which a removal then takes.
TEST(Install, FolderRecord_MissingOrDamaged_FoldersStayAndRemovalGoesThrough) {
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // none: the record deleted
        bool sound = false;
    };
    // Each damaged record also names a folder the install did make: no part
    // of a record that is not sound counts.
    const std::string kOurs = "\"hd/global/ui/panel/quick_restart\"";
    const Case cases[] = {
        {"sound, naming that folder alone", "[" + kOurs + "]\n", true},
        {"missing", std::nullopt},
        {"not JSON", "[" + kOurs + ", "},
        {"empty file", std::string()},
        {"an object", "{\"createdFolders\": [" + kOurs + "]}\n"},
        {"a number in the list", "[" + kOurs + ", 7]\n"},
        {"a path out of the data root", "[\"../../..\", " + kOurs + "]\n"},
        {"a step up inside", "[\"hd/global/../global\", " + kOurs + "]\n"},
        {"an absolute path", "[\"C:/\", " + kOurs + "]\n"},
        {"backslashes and capitals, read as the mod spells its paths",
         "[\"HD\\\\Global\\\\UI\\\\Panel\\\\Quick_Restart\"]\n", true},
        {"past the bound", std::string((1u << 20) + 1, ' ') + "[" + kOurs + "]\n"},
    };
    const std::string quickRestart = "hd\\global\\ui\\panel\\quick_restart";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_FALSE(f.install(kFirst).err.failed());
        const std::string path = createdFoldersPath(f.installerDir, f.dataRoot);
        ASSERT_TRUE(fs::exists(path));
        if (c.bytes) {
            writeBytes(path, *c.bytes);
        } else {
            ASSERT_FALSE(fs::removeFile(path).failed());
        }
        EXPECT_EQ(loadCreatedFolders(f.installerDir, f.dataRoot).size(), c.sound ? 1u : 0u);
        auto r = removal(f, f.modDir);
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        EXPECT_TRUE(startsWith(r.msg, "제거가 완료되었습니다.")) << r.msg;
        EXPECT_TRUE(testscene::filesBelow(f.dataRoot + "\\hd").empty());
        EXPECT_EQ(fs::isDir(f.dataRoot + "\\" + quickRestart), !c.sound);
        EXPECT_TRUE(fs::isDir(f.dataRoot + "\\hd\\global\\ui\\panel"));
        if (c.bytes) {
            EXPECT_EQ(readBytes(path), encodeCreatedFolders({}));
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // Damaged before the first install: the install writes the record anew.
    Fixture f;
    const std::string path = createdFoldersPath(f.installerDir, f.dataRoot);
    writeBytes(path, "[\"hd\", 7]\n");
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const std::vector<std::string> made = loadCreatedFolders(f.installerDir, f.dataRoot);
    EXPECT_NE(std::find(made.begin(), made.end(), "hd/global/ui/panel/quick_restart"), made.end());
    EXPECT_EQ(readBytes(path), encodeCreatedFolders(made));
    ASSERT_FALSE(removal(f, f.modDir).err.failed());
    EXPECT_FALSE(testsupport::pathExists(f.dataRoot + "\\hd"));
    EXPECT_EQ(readBytes(path), encodeCreatedFolders({}));
}

// The record is saved after the state; a first install whose record cannot
// be saved stands all the same, with a notice and no copy of the record left
// beside it. Without the record nothing it made is known to be ours: its
// removal takes the mod's files and leaves every folder, modinfo.json too.
TEST(Install, FolderRecord_FailedSave_FirstInstallStands_ItsFoldersStayOnRemoval) {
    Fixture f;
    const std::string parent = f.dir / "새 모드";
    testsupport::makeDirs(parent);
    const std::string dataRoot = parent + "\\Velmora\\Velmora.mpq\\data";
    const std::string path = createdFoldersPath(f.installerDir, dataRoot);
    struct Case {
        const char* what;
        fs::Op op;
    };
    for (const Case c : {Case{"write", fs::Op::Write}, Case{"rename", fs::Op::Rename}}) {
        SCOPED_TRACE(c.what);
        bool injected = false;
        workResult r;
        {
            FaultScope scope([&](fs::Op op, const std::string& p) -> Status {
                if (op != c.op || !startsWith(p, path)) return Status();
                injected = true;
                return makeError("injected fault");
            });
            r = firstInstall(f, parent);
        }
        ASSERT_TRUE(injected);
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        EXPECT_TRUE(contains(r.msg, "\r\n주의: 설치기가 만든 폴더의 기록을 저장하지 못해 기록이 없는 것으로 둡니다 (제거할 때 "
                                    "빈 폴더도 남겨 둡니다): injected fault"))
            << r.msg;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(stateTempPath(path)));
        EXPECT_TRUE(loadCreatedFolders(f.installerDir, dataRoot).empty());
        EXPECT_TRUE(f.logs().empty());
        ASSERT_FALSE(removal(f, parent + "\\Velmora").err.failed());
        EXPECT_TRUE(testscene::filesBelow(dataRoot + "\\hd").empty());
        EXPECT_TRUE(fs::isDir(dataRoot + "\\hd\\global\\ui\\panel\\quick_exit"));
        EXPECT_TRUE(fs::exists(parent + "\\Velmora\\Velmora.mpq\\modinfo.json"));
        testsupport::removeTree(parent + "\\Velmora");
        testsupport::removeTree(f.installerDir + "\\installer_state");
    }
    // Without the fault the record names what the install made, and the
    // removal leaves the parent as it was.
    ASSERT_FALSE(firstInstall(f, parent).err.failed());
    EXPECT_FALSE(loadCreatedFolders(f.installerDir, dataRoot).empty());
    ASSERT_FALSE(removal(f, parent + "\\Velmora").err.failed());
    EXPECT_EQ(treeListing(parent), Listing{});
}

// The Nth file operation of an install fails, for every N from the first
// write of the plan to the saved state: each time the target, the state and
// the lock end as before, and the log tells of a successful roll-back.
TEST(Install, FaultAtEveryFileOperation_TargetAndStateAsBeforeAndRolledBack) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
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
                    return Status();
                if (++count != n || injected) return Status();
                injected = true;
                inState = startsWith(path, stateDir);
                return makeError("injected fault");
            });
            r = f.install(kSecond);
        }
        if (!injected) {
            EXPECT_FALSE(r.err.failed()) << r.err.text();
            break;
        }
        SCOPED_TRACE("operation " + std::to_string(n));
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "injected fault");
        EXPECT_EQ(r.msg, "");
        const std::string phase = inState ? "save state" : "atomic write";
        auto log = f.expectRolledBack(phase, t1, s1);
        EXPECT_EQ(log[8], "Error: injected fault");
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
        ASSERT_FALSE(f.install(kFirst).err.failed());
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
                return Status();
            });
            r = f.install(kSecond);
        }
        ASSERT_TRUE(thrown);
        ASSERT_TRUE(r.err.failed());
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
    ASSERT_FALSE(f.install(kFirst).err.failed());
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
            return Status();
        });
        r = f.install(kEscOff);
    }
    ASSERT_TRUE(tampered);
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.text(), "최종 검증 실패: global/ui/layouts/hudpanelhd.json");
    f.expectRolledBack("final verify", t1, s1);
}

TEST(Install, BackupFails_LoggedWithoutRollbackAndTargetUntouched) {
    Fixture f;
    const Listing t0 = f.target();
    workResult r;
    {
        FaultScope scope([](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::OpenFile && path.find("\\files\\") != std::string::npos) return makeError("disk full");
            return Status();
        });
        r = f.install(kFirst);
    }
    ASSERT_TRUE(r.err.failed());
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

// A step of the plan fails (or throws) after files were changed, and so does
// every write of the roll-back: the log holds the restore's failure, and the player's error keeps the write's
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
        {"returned failure", false, "refused", "refused"},
        {"unexpected fault", true, "panic: boom", "panic: boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.install(kFirst).err.failed());
        workResult r;
        {
            // Every file is written; the first deletion fails, and so does
            // every write after it, the roll-back's too.
            bool failing = false;
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (!startsWith(path, f.dataRoot)) return Status();
                if (op == fs::Op::Remove && path.find(".data_installer_") == std::string::npos) failing = true;
                if (!failing || (op != fs::Op::Remove && op != fs::Op::OpenFile)) return Status();
                if (c.thrown) throw std::runtime_error("boom");
                return makeError("refused");
            });
            r = f.install(kEscOff);  // writes, then deletes the exit files
        }
        ASSERT_TRUE(r.err.failed());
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
        auto listed = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod);
        ASSERT_TRUE(listed.isOk());
        EXPECT_NE(std::find(listed.value().begin(), listed.value().end(), backup), listed.value().end());
        EXPECT_TRUE(f.lockFree());
    }
}

TEST(Install, EveryHeldTargetFile_FailsCleanlyBeforeAnyChange) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const Listing t1 = f.target();
    const std::string s1 = f.stateText();
    const size_t backups = f.backupCount();
    // Every file the install writes or deletes; files it leaves alone may be
    // held by anybody.
    auto plan = BuildPlan(f.dataRoot, kSecond, f.src, LoadState(f.installerDir, f.dataRoot).value());
    ASSERT_TRUE(plan.isOk());
    int held = 0;
    for (const auto& rel : changedPaths(plan.value())) {
        if (!fs::exists(f.at(rel))) continue;
        for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
            SCOPED_TRACE(rel + " share " + std::to_string(share));
            workResult r;
            {
                HeldFile h(f.at(rel), share);
                ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
                r = f.install(kSecond);
            }
            ASSERT_TRUE(r.err.failed());
            EXPECT_EQ(f.target(), t1);
            EXPECT_EQ(f.stateText(), s1);
            EXPECT_EQ(f.backupCount(), backups);
            EXPECT_TRUE(f.logs().empty());
            EXPECT_TRUE(f.lockFree());
            ++held;
        }
    }
    EXPECT_GE(held, 2 * 18);
    EXPECT_FALSE(f.install(kSecond).err.failed());
}

TEST(Install, OrdinaryRefusals_NothingWrittenAndNoLog) {
    struct Case {
        const char* name;
        std::function<workResult(Fixture&)> run;
        ErrorKind kind;  // what the caller decides by
        std::string err;
        bool dataRootSet;
    };
    const Case cases[] = {
        {"source changed",
         [](Fixture& f) {
             writeBytes(f.installerDir + "\\data\\global\\ui\\layouts\\quickexithudhd.json", "{}");
             return f.install(kFirst);
         },
         ErrorKind::SourceChanged, "*", true},
        {"no target",
         [](Fixture& f) {
             return installVia(f.installerDir, f.src.Fingerprint, "   ", false, f.src, kFirst,
                                   [](const std::string&) { return true; });
         },
         ErrorKind::Refused,
         "설치할 모드폴더를 지정하세요. 처음 설치라면 `모드폴더 없음`을 체크한 뒤 새 `Velmora\\Velmora.mpq`를 만들 "
         "상위 폴더를 지정하세요",
         false},
        {"lock held",
         [](Fixture& f) {
             auto lock = AcquireNamedMutex(targetMutexName(f.dataRoot));
             return f.install(kFirst);
         },
         ErrorKind::Busy, "다른 설치 작업이 이미 실행 중입니다", true},
        {"declined", [](Fixture& f) { return f.install(kFirst, false); }, ErrorKind::Cancelled, "사용자가 설치를 취소했습니다",
         true},
        {"no space",
         [](Fixture& f) {
             FreeBytesScope s([](const std::string&) -> Result<uint64_t> { return uint64_t{1024}; });
             return f.install(kFirst);
         },
         ErrorKind::Refused, "백업 볼륨의 여유공간이 부족합니다", true},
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
         ErrorKind::Refused, "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Listing t0 = f.target();
        auto r = c.run(f);
        EXPECT_EQ(r.kind, Action::Install);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.error().kind, c.kind);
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
    ASSERT_TRUE(mine.err.failed());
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
        installVia(f.installerDir, f.src.Fingerprint, f.modDir, false, f.src, kSecond, [&](const std::string&) {
            HANDLE other = startTool(args);
            if (!other) return false;
            toolExit = waitExit(other);
            return true;
        });
    EXPECT_FALSE(r.err.failed()) << r.err.text();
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
             ASSERT_FALSE(fs::removeFile(f.at("global/ui/layouts/pauselayouthd.json")).failed());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string outside = f.dir / "바깥";
        const std::string stateBefore = f.stateText();
        Listing targetAtAnswer, outsideAtAnswer;
        auto r =
            installVia(f.installerDir, f.src.Fingerprint, f.modDir, false, f.src, kFirst, [&](const std::string&) {
                c.change(f, outside);
                targetAtAnswer = treeListing(f.dataRoot);
                outsideAtAnswer = treeListing(outside);
                return true;
            });
        ASSERT_TRUE(r.err.failed());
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
// A second installer folder over a target where the first one turned ESC on
// has no record of the original pause layouts: an install with ESC on and one
// with ESC off (which would report success with the change still in place)
// are both refused before any change, and nothing is guessed back.
TEST(Install, SecondInstallerFolder_EscAlreadyApplied_RefusedAndFirstStillRestores) {
    Fixture f;
    const Listing original = f.target();
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const Listing afterFirst = f.target();

    const std::string otherDir = f.dir / "다른 설치기";
    const SourceContext other = testscene::inspectedDemoSource(otherDir);
    for (const Options& o : {kFirst, kEscOff}) {
        SCOPED_TRACE(o.EscInstant ? "ESC on" : "ESC off");
        auto r = testscene::installFrom(otherDir, other, f.modDir, o);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text().rfind("ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: global/ui/layouts/pauselayouthd.json, "
                                     "global/ui/layouts/pauselayoutgardenhd.json\r\n",
                                     0),
                  0u)
            << r.err.text();
        EXPECT_EQ(f.target(), afterFirst);
        EXPECT_FALSE(testsupport::pathExists(otherDir + "\\backups"));
        EXPECT_FALSE(testsupport::pathExists(statePath(otherDir, f.dataRoot)));
    }

    // The first copy still owns the change and takes it back.
    ASSERT_FALSE(f.install(kEscOff).err.failed());
    for (const char* key : {"global\\ui\\layouts\\pauselayouthd.json", "global\\ui\\layouts\\pauselayoutgardenhd.json"})
        EXPECT_EQ(f.target().at(key), original.at(key)) << key;
}

// ---- What players meet: read-only files, held files the plan leaves alone,
// no write permission, links to files elsewhere, old copies that stay.

namespace {

const std::string kHudRel = "global/ui/layouts/hudpanelhd.json";
const std::string kPauseRel = "global/ui/layouts/pauselayouthd.json";
const std::string kExitRel = "global/ui/layouts/quickexithudhd.json";

void setReadOnly(const std::string& path, bool on) {
    SetFileAttributesW(wide(path)->c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

// Every residue or probe file below root.
std::vector<std::string> installerLeftovers(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& [rel, hash] : treeListing(root))
        if (rel.find(".data_installer_") != std::string::npos) out.push_back(rel);
    return out;
}

struct ProbeFaultScope {
    explicit ProbeFaultScope(fs::FaultHook hook) { fs::setProbeFaultHook(std::move(hook)); }
    ~ProbeFaultScope() { fs::setProbeFaultHook(nullptr); }
};

Status accessDenied(const std::string& path) { return Error{"create " + path + ": 액세스가 거부되었습니다.", 5}; }

// The affected paths that a plan of opts leaves as they are, whose files
// exist (existing) or not.
std::vector<std::string> untouchedPaths(const Fixture& f, const Options& opts, bool existing) {
    auto state = LoadState(f.installerDir, f.dataRoot).value();
    auto plan = BuildPlan(f.dataRoot, opts, f.src, state);
    EXPECT_TRUE(plan.isOk());
    if (!plan.isOk()) return {};
    const auto changed = changedPaths(plan.value());
    std::vector<std::string> out;
    for (const auto& rel : AffectedPaths(opts, state))
        if (fs::exists(f.at(rel)) == existing && std::find(changed.begin(), changed.end(), rel) == changed.end())
            out.push_back(rel);
    return out;
}

}  // namespace

// An unexpected fault at the same step of a dry run and of an install: both
// end as a fault with the call stack and leave the target as it was, but only
// the install, which could have changed the target, writes a failure log.
TEST(InstallGuards, UnexpectedFaultInDryRun_NoFailureLog) {
    for (bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "install");
        Fixture f;
        const Listing before = f.target();
        bool thrown = false;
        workResult r;
        {
            // The folder probe is the last check before the install's backup.
            ProbeFaultScope scope([&](fs::Op, const std::string&) -> Status {
                thrown = true;
                throw std::runtime_error("boom");
            });
            r = dryRun ? dryRunVia(f.installerDir, f.src.Fingerprint, f.modDir, false, f.src, kFirst)
                       : f.install(kFirst);
        }
        ASSERT_TRUE(thrown);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "panic: boom");
        EXPECT_FALSE(r.msg.empty());
        EXPECT_EQ(f.target(), before);
        EXPECT_TRUE(f.lockFree());
        EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        if (dryRun) {
            EXPECT_TRUE(f.logs().empty());
        } else {
            EXPECT_EQ(f.takeLog()[8], "Error: panic: boom");
        }
    }
}

// A read-only file that the install would write or delete stops it before the
// backup, naming the file; cleared, the same install goes through and leaves
// no old copy behind.
TEST(InstallGuards, ReadOnlyChangedFile_RefusedBeforeBackupNamingIt) {
    struct Case {
        const char* name;
        std::string rel;
        Options first;  // the install before, or EscOff for none
        bool firstRun;
        Options second;
    };
    const Case cases[] = {
        {"HUD panel written by a first install", kHudRel, kFirst, false, kFirst},
        {"pause layout written by ESC on", kPauseRel, kFirst, false, kFirst},
        {"pause layout put back by ESC off", kPauseRel, kFirst, true, kEscOff},
        {"exit layout deleted by ESC off", kExitRel, kFirst, true, kEscOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.firstRun) {
            ASSERT_FALSE(f.install(c.first).err.failed());
        }
        const size_t backups = f.backupCount();
        const Listing before = f.target();
        const std::string state = f.stateText();
        ASSERT_TRUE(fs::exists(f.at(c.rel)));
        setReadOnly(f.at(c.rel), true);
        auto r = f.install(c.second);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "읽기 전용 파일이라 바꿀 수 없습니다: " + f.at(c.rel) +
                                    ". 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요");
        EXPECT_EQ(f.target(), before);
        EXPECT_EQ(f.stateText(), state);
        EXPECT_EQ(f.backupCount(), backups);
        if (backups == 0) {
            EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        }
        EXPECT_TRUE(f.logs().empty());
        EXPECT_TRUE(f.lockFree());

        setReadOnly(f.at(c.rel), false);
        auto again = f.install(c.second);
        ASSERT_FALSE(again.err.failed()) << again.err.text();
        EXPECT_EQ(again.msg.find("주의"), std::string::npos) << again.msg;
        EXPECT_TRUE(installerLeftovers(f.dataRoot).empty());
    }
}

// Files among the affected ones that the plan leaves as they are may be
// read-only or held open by another program; the install goes through.
TEST(InstallGuards, UnchangedFilesReadOnlyOrHeld_InstallGoesThrough) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const auto untouched = untouchedPaths(f, kSecond, true);
    ASSERT_FALSE(untouched.empty());
    std::vector<std::unique_ptr<HeldFile>> held;
    for (size_t i = 0; i < untouched.size(); ++i) {
        if (i % 2) {
            setReadOnly(f.at(untouched[i]), true);
        } else {
            // Held as an editor or the game holds it: reads shared, nothing else.
            held.push_back(std::make_unique<HeldFile>(f.at(untouched[i]), FILE_SHARE_READ));
            ASSERT_NE(held.back()->h, INVALID_HANDLE_VALUE);
        }
    }
    const Listing before = f.target();
    auto r = f.install(kSecond);
    EXPECT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_NE(f.target(), before);
    for (const auto& rel : untouched) EXPECT_EQ(f.target().at(paths::clean(rel)), before.at(paths::clean(rel))) << rel;
    held.clear();
    for (const auto& rel : untouched) setReadOnly(f.at(rel), false);
}

// A folder the player may not write: refused before the backup, naming the
// folder that was probed (the data root, or for a first install the nearest
// folder that exists), and telling to run as administrator.
TEST(InstallGuards, NoWritePermission_RefusedBeforeBackupNamingTheFolder) {
    struct Case {
        const char* name;
        bool firstInstall;
    };
    for (const Case& c : {Case{"existing mod", false}, Case{"first install", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string parent = f.dir / "새 모드";
        testsupport::makeDirs(parent);
        const std::string text = c.firstInstall ? parent : f.modDir;
        const std::string probed = c.firstInstall ? fs::fullPath(parent).value() : f.dataRoot;
        const Listing before = f.target();
        std::string probePath;
        workResult r;
        {
            ProbeFaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                EXPECT_EQ(op, fs::Op::Probe);
                probePath = path;
                return accessDenied(path);
            });
            r = installVia(f.installerDir, f.src.Fingerprint, text, c.firstInstall, f.src, kFirst,
                               [](const std::string&) { return true; });
        }
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "대상 폴더에 쓸 권한이 없습니다: " + probed +
                                    ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요");
        EXPECT_EQ(paths::dirName(probePath), probed);
        EXPECT_EQ(f.target(), before);
        EXPECT_TRUE(treeListing(parent).empty());
        EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        EXPECT_FALSE(fs::exists(f.installerDir + "\\installer_state"));
        EXPECT_TRUE(f.logs().empty());
        EXPECT_TRUE(f.lockFree());
    }
    // Without the fault the probe leaves nothing behind.
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    EXPECT_TRUE(installerLeftovers(f.dataRoot).empty());
}

// A target file that is a link to a file elsewhere, or one of two hard-linked
// names, is refused before the backup; the file elsewhere stays as it was.
TEST(InstallGuards, ChangedFileIsALinkOrHardLinked_RefusedAndOutsideUntouched) {
    struct Case {
        const char* name;
        bool hard;
    };
    for (const Case& c : {Case{"symbolic link", false}, Case{"hard link", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string outside = f.dir / "바깥\\hudpanelhd.json";
        writeBytes(outside, readBytes(f.at(kHudRel)));
        ASSERT_FALSE(fs::removeFile(f.at(kHudRel)).failed());
        bool made = c.hard ? CreateHardLinkW(wide(f.at(kHudRel))->c_str(), wide(outside)->c_str(), nullptr) != 0
                           : testsupport::makeUnixSymlink(outside, f.at(kHudRel));
        if (!made) GTEST_SKIP() << "no " << c.name << " here";
        const std::string outsideBytes = readBytes(outside);
        auto r = f.install(kFirst);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), c.hard ? "다른 이름(하드 링크)이 함께 연결된 파일이라 바꿀 수 없습니다: " + f.at(kHudRel)
                                       : "junction/symlink/reparse 경로는 사용할 수 없습니다: " + f.at(kHudRel));
        EXPECT_EQ(readBytes(outside), outsideBytes);
        EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        EXPECT_TRUE(f.logs().empty());
        EXPECT_TRUE(f.lockFree());
    }
}

// The old copy of a replaced file cannot be removed for a moment (a virus
// scanner): the removal is tried again and the install ends clean. When it
// never can be, the install still ends installed, but the result names the
// file and why, and the next removal attempt clears it.
TEST(InstallGuards, OldCopyHeld_RetriedThenNamedInTheResult) {
    struct Case {
        const char* name;
        int failures;  // removals of each old copy that fail
        bool warned;
    };
    for (const Case& c : {Case{"held briefly", 3, false}, Case{"held for good", 1000, true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::map<std::string, int> attempts;
        workResult r;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                if (op != fs::Op::Remove || path.find(".data_installer_old") == std::string::npos) return Status();
                if (++attempts[path] <= c.failures) return Error{"remove " + path + ": 액세스가 거부되었습니다.", 5};
                return Status();
            });
            r = f.install(kFirst);
        }
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        ASSERT_FALSE(attempts.empty());
        for (const auto& [path, n] : attempts) EXPECT_GE(n, c.warned ? 2 : c.failures + 1) << path;
        const std::string lead = "설치가 완료되었습니다.\r\n백업: ";
        EXPECT_EQ(r.msg.substr(0, lead.size()), lead);
        const size_t warn = r.msg.find("\r\n주의: 이전 파일을 지우지 못했습니다: " + f.dataRoot);
        EXPECT_EQ(warn != std::string::npos, c.warned) << r.msg;
        if (c.warned) {
            EXPECT_NE(r.msg.find(".data_installer_old (remove "), std::string::npos) << r.msg;
            EXPECT_NE(r.msg.find("이 파일을 직접 지우세요"), std::string::npos) << r.msg;
        }
        // Either way the install itself is complete; the old copies a fault
        // kept are real files that a later removal clears.
        EXPECT_EQ(f.logs().size(), 0u);
        EXPECT_FALSE(f.stateText().empty());
        EXPECT_EQ(installerLeftovers(f.dataRoot).empty(), !c.warned);
        for (const auto& rel : installerLeftovers(f.dataRoot)) (void)fs::removeFile(f.dataRoot + "\\" + rel);
        EXPECT_FALSE(f.install(kSecond).err.failed());
    }
}

namespace {

const std::string kLeftoverHint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";

}  // namespace

// The leftover of an interrupted run beside a file the install writes or
// deletes is found before the backup: the install says what it is and what to
// do, and changes nothing. Once removed, the same install goes through.
TEST(InstallGuards, LeftoverBesideChangedFile_RefusedBeforeBackupSayingWhatToDo) {
    struct Case {
        const char* name;
        std::string rel;
        const char* suffix;
        std::string message;  // before the full path of the leftover
        std::string hint;
    };
    const Case cases[] = {
        {"temporary file beside the HUD panel", kHudRel, ".data_installer_tmp", "잔여 tmp 파일이 있습니다: ",
         kLeftoverHint},
        {"old copy beside a pause layout", kPauseRel, ".data_installer_old", "잔여 old 파일이 있습니다: ", kLeftoverHint},
        // The run stopped between its two renames: the old copy is the file.
        {"old copy where the exit layout is missing", kExitRel, ".data_installer_old", "잔여 old 파일이 있습니다: ",
         "중단된 이전 설치나 복구가 남긴 파일이며, 원래 파일이 없으므로 이 파일이 원래 내용입니다. 이름 끝의 "
         ".data_installer_old를 지워 원래 이름으로 되돌린 뒤 다시 시도하세요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string leftover = f.at(c.rel) + c.suffix;
        writeBytes(leftover, "left by a run that was cut off");
        const Listing before = f.target();
        auto r = f.install(kFirst);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), c.message + leftover + "\r\n" + c.hint);
        EXPECT_EQ(f.target(), before);
        EXPECT_FALSE(fs::exists(f.installerDir + "\\backups"));
        EXPECT_FALSE(fs::exists(statePath(f.installerDir, f.dataRoot)));
        EXPECT_TRUE(f.logs().empty());
        EXPECT_TRUE(f.lockFree());

        ASSERT_FALSE(fs::removeFile(leftover).failed());
        auto again = f.install(kFirst);
        EXPECT_FALSE(again.err.failed()) << again.err.text();
    }
}

// Leftovers beside files the plan leaves alone stop nothing, and when a write
// then fails, the roll-back passes over those files: it succeeds, and the
// target ends exactly as it was, leftovers included.
TEST(Install, LeftoverBesideUntouchedFiles_WriteFailsRollbackStillSucceeds) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const auto untouched = untouchedPaths(f, kSecond, true);
    ASSERT_FALSE(untouched.empty());
    for (const auto& rel : untouched) writeBytes(f.at(rel) + ".data_installer_tmp", "stale");
    // Paths the plan leaves missing, as the backup records them.
    for (const auto& rel : untouchedPaths(f, kSecond, false)) writeBytes(f.at(rel) + ".data_installer_old", "stale");
    const Listing before = f.target();
    const std::string state = f.stateText();
    int moves = 0;
    workResult r;
    {
        // The second file of the plan fails to move in.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::Rename && startsWith(path, f.dataRoot) &&
                path.find(".data_installer_tmp") != std::string::npos && ++moves == 2)
                return makeError("injected");
            return Status();
        });
        r = f.install(kSecond);
    }
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.text(), "injected");
    f.expectRolledBack("atomic write", before, state);
}

// A file edited after the check that follows the answer, while the backup is
// being made: the backup records the edit, so the plan (built from the content
// before it) is not written over it. The install stops with nothing written.
TEST(Install, EditBetweenRecheckAndBackup_StoppedBeforeAnyWrite) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const std::string edited = "{\"edited\": \"while the backup was made\"}\n";
    bool editedOnce = false;
    const Listing before = f.target();
    const std::string state = f.stateText();
    workResult r;
    {
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            if (!editedOnce && op == fs::Op::CreateDir && startsWith(path, f.installerDir + "\\backups\\")) {
                editedOnce = true;
                writeBytes(f.at(kHudRel), edited);
            }
            return Status();
        });
        r = f.install(kSecond);
    }
    ASSERT_TRUE(editedOnce);
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.text(), "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요");
    EXPECT_EQ(readBytes(f.at(kHudRel)), edited);
    Listing expected = before;
    expected[paths::clean(kHudRel)] = f.target().at(paths::clean(kHudRel));
    EXPECT_EQ(f.target(), expected);
    EXPECT_EQ(f.stateText(), state);
    auto log = f.takeLog();
    EXPECT_EQ(log[7], "Phase: backup");
    EXPECT_EQ(log[8], "Error: 대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요");
    EXPECT_EQ(log[9], "Rollback attempted: false");
    EXPECT_TRUE(f.lockFree());
}

// ---- One target whatever its spelling.

namespace {

std::string shortSpellingOf(const std::string& path) {
    wchar_t buf[1024];
    DWORD n = GetShortPathNameW(wide(path)->c_str(), buf, 1024);
    return n == 0 || n >= 1024 ? "" : narrow(std::wstring_view(buf, n));
}

// The state files kept for all targets.
size_t stateFileCount(const std::string& installerDir) {
    size_t n = 0;
    for (const auto& [rel, hash] : treeListing(installerDir + "\\installer_state"))
        if (paths::baseName(rel) == "state.json") ++n;
    return n;
}

const char* const kPauses[] = {"global\\ui\\layouts\\pauselayouthd.json",
                               "global\\ui\\layouts\\pauselayoutgardenhd.json"};

}  // namespace

// ESC on through one spelling of the mod folder, ESC off through the folder as
// the dialog gives it: one state, one lock, and the pause layouts get their
// original bytes back. Every spelling, also a restore through one of them.
TEST(InstallSpellings, EscOnThroughOneSpellingOffThroughAnother_OriginalsBack) {
    Fixture probe;
    const std::string shortMod = shortSpellingOf(probe.modDir);
    ASSERT_NE(shortMod, probe.modDir) << "this file system makes no 8.3 names";
    struct Case {
        const char* name;
        std::function<std::string(const std::string& mod)> spell;
    };
    const Case cases[] = {
        {"lower case", [](const std::string& m) { return lowerUnicode(m); }},
        {"upper case", [](const std::string& m) {
             std::string u = m;
             for (auto& ch : u) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
             return u;
         }},
        {"8.3 short name", [](const std::string& m) { return shortSpellingOf(m); }},
        {"long-path prefix", [](const std::string& m) { return "\\\\?\\" + m; }},
        {"device prefix", [](const std::string& m) { return "\\\\.\\" + lowerUnicode(m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Listing t0 = f.target();
        const std::string spelled = c.spell(f.modDir);
        ASSERT_NE(spelled, f.modDir);
        auto run = [&](const std::string& text, const Options& o) {
            return installVia(f.installerDir, f.src.Fingerprint, text, false, f.src, o,
                                  [](const std::string&) { return true; });
        };

        auto on = run(spelled, kFirst);
        ASSERT_FALSE(on.err.failed()) << on.err.text();
        EXPECT_EQ(on.dataRoot, f.dataRoot);
        const Listing t1 = f.target();
        for (const char* pause : kPauses) EXPECT_NE(t1.at(pause), t0.at(pause)) << pause;

        // While one spelling holds the target, every other is refused.
        {
            auto lock = AcquireNamedMutex(targetMutexName(on.dataRoot));
            ASSERT_TRUE(lock.isOk());
            EXPECT_EQ(run(f.modDir, kEscOff).err.text(), "다른 설치 작업이 이미 실행 중입니다");
        }

        auto off = run(f.modDir, kEscOff);
        ASSERT_FALSE(off.err.failed()) << off.err.text();
        const Listing t2 = f.target();
        for (const char* pause : kPauses) EXPECT_EQ(t2.at(pause), t0.at(pause)) << pause;
        EXPECT_EQ(stateFileCount(f.installerDir), 1u);

        // The backup made through the first spelling restores through this one.
        auto backups = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod).value();
        ASSERT_EQ(backups.size(), 2u);
        auto restored = restoreVia(f.installerDir, backups[0], spelled);
        ASSERT_FALSE(restored.err.failed()) << restored.err.text();
        EXPECT_EQ(filesOf(f.target()), filesOf(t1));
        EXPECT_EQ(stateFileCount(f.installerDir), 1u);
        EXPECT_TRUE(LoadState(f.installerDir, f.dataRoot).value().EscActive);
        EXPECT_TRUE(f.lockFree());
    }
}

// A state and a backup made before roots took their on-disk spelling: both
// are kept under the root as it was typed then. An install through that same
// text finds the state; a restore of the backup is not refused.
TEST(InstallSpellings, StateAndBackupOfAnOlderSpelling_StillUsed) {
    Fixture f;
    const std::string typed = lowerUnicode(f.modDir);
    const std::string typedRoot = ResolveTarget(typed, false).value().TypedDataRoot;
    ASSERT_NE(typedRoot, f.dataRoot);
    const Listing t0 = f.target();
    ASSERT_FALSE(f.install(kFirst).err.failed());
    // What an earlier installer kept: the state under the typed root's key,
    // spelled that way, and a backup recording that spelling.
    InstallerState older = LoadState(f.installerDir, f.dataRoot).value();
    older.DataRoot = typedRoot;
    ASSERT_FALSE(fs::removeFile(statePath(f.installerDir, f.dataRoot)).failed());
    ASSERT_FALSE(SaveState(f.installerDir, older).failed());
    auto backup = CreateBackup(f.installerDir, typedRoot, TargetModeKind::Mod, kBackupBeforeInstall,
                               AffectedPaths(kEscOff, older), older);
    ASSERT_FALSE(backup.status.failed()) << backup.status.text();

    auto off = installVia(f.installerDir, f.src.Fingerprint, typed, false, f.src, kEscOff,
                              [](const std::string&) { return true; });
    ASSERT_FALSE(off.err.failed()) << off.err.text();
    for (const char* pause : kPauses) EXPECT_EQ(f.target().at(pause), t0.at(pause)) << pause;
    EXPECT_FALSE(LoadState(f.installerDir, f.dataRoot).value().EscActive);

    auto restored = restoreVia(f.installerDir, backup.folder, f.modDir);
    ASSERT_FALSE(restored.err.failed()) << restored.err.text();
    EXPECT_TRUE(LoadState(f.installerDir, f.dataRoot).value().EscActive);
    EXPECT_EQ(LoadState(f.installerDir, f.dataRoot).value().DataRoot, f.dataRoot);
}

// An installer whose folder lies inside a mod's ".mpq" folder: its own data
// folder is that mod's data root. No spelling gets it to write into itself.
TEST(InstallSpellings, InstallerInsideTheTarget_RefusedUnderEverySpelling) {
    TempDir dir("install");
    const std::string installerDir = dir / "게임\\mods\\Self\\Self.mpq";
    const SourceContext src = testscene::inspectedDemoSource(installerDir);
    const std::string mod = fs::fullPath(dir / "게임\\mods\\Self").value();
    const Listing before = treeListing(installerDir);
    for (const std::string& text : {mod, lowerUnicode(mod), shortSpellingOf(mod), "\\\\?\\" + mod,
                                    "\\\\.\\" + mod + "\\Self.mpq\\DATA"}) {
        SCOPED_TRACE(text);
        auto r = testscene::installFrom(installerDir, src, text, kFirst);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), "설치 원본 data와 대상 data가 같습니다");
        EXPECT_EQ(treeListing(installerDir), before);
    }
}

// A removal is the install transaction: the Nth file operation from its first
// write to its saved state fails (or throws), and every time the target and
// the state end as installed, the lock is free and the log tells of a
// successful roll-back in the install's own phase texts.
TEST(Uninstall, FaultAtEveryFileOperation_RolledBackLikeAnInstall) {
    Fixture f;
    ASSERT_FALSE(f.install(kFirst).err.failed());
    const Listing installed = f.target();
    const std::string state = f.stateText();
    const std::string stateDir = f.installerDir + "\\installer_state";
    auto uninstall = [&] {
        return uninstallVia(f.installerDir, f.src.Fingerprint, f.modDir, f.src,
                                [](const std::string&) { return true; });
    };
    std::map<std::string, int> phases;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        testsupport::NthOperationFault fault{{f.dataRoot, stateDir}, n, n % 2 == 0};
        workResult r;
        {
            FaultScope scope(std::ref(fault));
            r = uninstall();
        }
        if (!fault.injected || r.err.ok()) {
            // Past the saved state the removal only takes the folders it left
            // empty: a fault there leaves that folder and undoes nothing.
            EXPECT_FALSE(r.err.failed()) << r.err.text();
            if (fault.injected) {
                EXPECT_TRUE(fs::isDir(fault.path)) << fault.path;
            }
            break;
        }
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.kind, Action::Uninstall);
        EXPECT_EQ(r.err.text(), fault.thrown ? "panic: boom" : "injected");
        EXPECT_EQ(f.target(), installed);
        EXPECT_EQ(f.stateText(), state);
        EXPECT_TRUE(f.lockFree());
        auto log = f.takeLog();
        EXPECT_EQ(log[9], "Rollback attempted: true");
        EXPECT_EQ(log[10], "Rollback result: 성공");
        ++phases[log[7]];
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(phases["Phase: atomic write"], 10);
    EXPECT_GE(phases["Phase: save state"], 1);
    // The last round went through: nothing of the mod is left.
    EXPECT_FALSE(testsupport::pathExists(f.at("global/ui/layouts/quickexithudhd.json")));
}

// A target reached through a link (a Games folder moved to another drive by a
// junction, a folder CrossOver or Proton links) is refused, and the refusal
// names where the link really leads and that the installer works there:
// typed as named, the same install goes through. A restore through the link
// is refused the same way.
TEST(Install, TargetThroughLink_RefusedNamingTheRealPathThatWorks) {
    struct Case {
        const char* name;
        std::string link, real;  // below the scene's folder: the link and where it leads
        std::string typed;       // below the scene's folder, as the player types it
        bool firstInstall;
        std::string named;  // below the scene's folder: the real path the refusal names ("" for none)
    };
    const Case cases[] = {
        {"link above the mod folder", "링크", "게임", "링크\\mods\\OtherMod", false, "게임\\mods\\OtherMod"},
        {"first install below a linked parent", "링크", "게임", "링크\\mods", true, "게임\\mods"},
        {"archive folder a link below the typed folder", "게임\\mods\\OtherMod\\OtherMod.mpq",
         "다른 드라이브\\OtherMod.mpq", "게임\\mods\\OtherMod", false, "다른 드라이브\\OtherMod.mpq\\data"},
        // Where the link leads is no target: the refusal alone.
        {"archive folder a link to no archive folder", "게임\\mods\\OtherMod\\OtherMod.mpq", "옮긴 폴더",
         "게임\\mods\\OtherMod", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string link = f.dir / c.link, real = f.dir / c.real;
        if (c.link.find('\\') != std::string::npos) {
            testsupport::makeDirs(paths::dirName(real));
            ASSERT_TRUE(MoveFileW(wide(link)->c_str(), wide(real)->c_str()));
        }
        if (!testsupport::makeUnixSymlink(real, link)) GTEST_SKIP() << "no Unix symlinks here";
        std::string refusal = "junction/symlink/reparse 경로는 사용할 수 없습니다: " + fs::fullPath(link).value();
        if (c.named.empty()) {
            auto refused = installVia(f.installerDir, f.src.Fingerprint, f.dir / c.typed, c.firstInstall, f.src,
                                          kFirst, [](const std::string&) { return true; });
            EXPECT_EQ(refused.err.text(), refusal);
            EXPECT_EQ(realTargetPath(f.dir / c.typed, refused.dataRoot), std::nullopt);
            continue;
        }
        const std::string named = longPathSpelling(fs::fullPath(f.dir / c.named).value());
        refusal += ". 링크가 가리키는 실제 경로: " + named +
                   ". 설치기는 그 경로에서 동작합니다: 대상 폴더에 그 경로를 입력하세요";
        auto yes = [](const std::string&) { return true; };
        auto refused = installVia(f.installerDir, f.src.Fingerprint, f.dir / c.typed, c.firstInstall, f.src,
                                      kFirst, yes);
        ASSERT_TRUE(refused.err.failed());
        EXPECT_EQ(refused.err.text(), refusal);
        EXPECT_TRUE(refused.err.error().reparsePoint());
        EXPECT_EQ(realTargetPath(f.dir / c.typed, refused.dataRoot), named);
        EXPECT_FALSE(testsupport::pathExists(f.installerDir + "\\backups"));
        EXPECT_TRUE(f.logs().empty());

        auto there = installVia(f.installerDir, f.src.Fingerprint, named, c.firstInstall, f.src, kFirst, yes);
        ASSERT_FALSE(there.err.failed()) << there.err.text();
        EXPECT_EQ(realTargetPath(named, there.dataRoot), std::nullopt);
        if (c.firstInstall) continue;
        const auto installed = treeListing(there.dataRoot);
        const std::string newest = ListBackups(f.installerDir, "", std::nullopt).value().at(0);
        auto restore = restoreVia(f.installerDir, newest, f.dir / c.typed);
        ASSERT_TRUE(restore.err.failed());
        EXPECT_EQ(restore.err.text(), refusal);
        EXPECT_EQ(treeListing(there.dataRoot), installed);
        EXPECT_EQ(f.backupCount(), 1u);
    }
}

namespace {

// The corpus's controller layouts of public mods, each at the controller
// path it stands at in its mod.
struct ControllerCorpusFile {
    std::string name, rel, bytes;
};

std::vector<ControllerCorpusFile> controllerCorpus() {
    const char* const names[] = {
        "AodMod-controller__hudpanelhd.json",
        "MinimalHud-controller__hudpanelhd.json",
        "d2r-reimagined-mod-controller-c9ac6fe5__hudpanelhd.json",
        "AodMod-controller__pauselayouthd.json",
        "d2r-reimagined-mod-controller__pauselayoutgardenhd.json",
        "d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json",
    };
    std::vector<ControllerCorpusFile> out;
    for (const char* name : names) {
        const std::string bytes = testsupport::corpusFile(name);
        if (bytes.empty()) continue;
        const std::string n = name;
        out.push_back({n, controllerTwin("global/ui/layouts/" + n.substr(n.find("__") + 2)), bytes});
    }
    return out;
}

JSONValue parsedOrNull(const std::string& text) {
    auto r = parseJSONC(text);
    return r.isOk() ? r.value() : JSONValue();
}

// A HUD panel's children without this mod's two entries.
JSONValue childrenWithoutOurs(const JSONValue& doc) {
    JSONArray kept;
    const JSONValue* children = member(doc.asObject(), "children");
    if (children && children->asArray()) {
        for (const auto& c : *children->asArray()) {
            const std::string* n = stringMember(c.asObject(), "name");
            if (n && (*n == kHudExitEntry || *n == kHudRestartEntry)) continue;
            kept.push_back(c);
        }
    }
    return JSONValue(std::move(kept));
}

std::vector<std::string> childNamesOf(const JSONValue& doc) {
    std::vector<std::string> out;
    const JSONValue* children = member(doc.asObject(), "children");
    if (!children || !children->asArray()) return out;
    for (const auto& c : *children->asArray()) {
        const std::string* n = stringMember(c.asObject(), "name");
        out.push_back(n ? *n : "");
    }
    return out;
}

// Every member of doc but the ESC change's two.
JSONValue withoutEscMembers(JSONValue doc) {
    if (JSONObject* o = doc.asObject()) {
        o->erase("fields");
        o->erase("children");
    }
    return doc;
}

bool recordsController(const InstallerState& st) {
    for (const auto* keys : {&st.EscOwnedHash, &st.LastOwnedHashes})
        for (const auto& [rel, _] : *keys)
            if (isControllerPath(rel)) return true;
    for (const auto& [rel, _] : st.EscBaseline)
        if (isControllerPath(rel)) return true;
    return false;
}

}  // namespace

// Real controller layouts of public mods as the target's own: an install with
// every option puts our entries and the ESC change into them and keeps the
// other mod's content; ESC off gives the pause layout back byte for byte; a
// member mixed with another's content is refused as in the mouse layouts; the
// removal takes ours out and leaves theirs.
TEST(ControllerInstall, CorpusControllerLayouts_OursInAndOut_TheirsStay_MixedRefused) {
    const auto corpus = controllerCorpus();
    if (corpus.empty()) GTEST_SKIP() << "layout corpus not present";
    const Options everything{true, true, true, RestartOrderKind::HellToNormal};
    for (const auto& file : corpus) {
        SCOPED_TRACE(file.name);
        testscene::Scene s("컨트롤러코퍼스", "OtherMod", true);
        ASSERT_TRUE(s.src.Controller);
        writeBytes(s.at(file.rel), file.bytes);
        const JSONValue original = parsedOrNull(file.bytes);
        ASSERT_TRUE(original.asObject());
        const bool hud = isHudPanel(file.rel);
        const std::string controllerHud = controllerTwin(rel::kHudPanel);
        const std::string twin = "global/ui/layouts/controller/quickexithudhd.json";

        auto on = s.install(everything);
        ASSERT_FALSE(on.err.failed()) << on.err.text();
        const JSONValue hudAfter = parsedOrNull(readBytes(s.at(controllerHud)));
        const auto names = childNamesOf(hudAfter);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], kHudRestartEntry);
        EXPECT_EQ(names.back(), kHudExitEntry);
        EXPECT_EQ(readBytes(s.at(twin)), readBytes(safeJoin(s.src.DataDir, twin).value()));
        auto state = LoadState(s.installerDir, s.dataRoot).value();
        for (const auto& rel : controllerPauseLayoutFiles()) {
            ASSERT_TRUE(state.EscBaseline.count(rel)) << rel;
            const JSONValue pause = parsedOrNull(readBytes(s.at(rel)));
            const JSONValue want = parsedOrNull(readBytes(safeJoin(s.src.VariantEscDir, rel).value()));
            EXPECT_TRUE(sameJSONValue(*member(pause.asObject(), "children"), *member(want.asObject(), "children")));
        }
        if (hud) {
            EXPECT_TRUE(sameJSONValue(childrenWithoutOurs(hudAfter), childrenWithoutOurs(original)));
            EXPECT_TRUE(sameJSONValue(withoutEscMembers(hudAfter), withoutEscMembers(original)));
        } else {
            const JSONValue pauseAfter = parsedOrNull(readBytes(s.at(file.rel)));
            EXPECT_TRUE(sameJSONValue(withoutEscMembers(pauseAfter), withoutEscMembers(original)));
            EXPECT_TRUE(state.EscBaseline.at(file.rel).Existed);
            EXPECT_EQ(state.EscBaseline.at(file.rel).Bytes().value(), file.bytes);
        }

        // ESC off: the pause layouts back as they were, the buttons stay.
        auto off = s.install(testscene::kEscOff);
        ASSERT_FALSE(off.err.failed()) << off.err.text();
        for (const auto& rel : controllerPauseLayoutFiles()) {
            if (rel == file.rel) {
                EXPECT_EQ(readBytes(s.at(rel)), file.bytes);
            } else {
                EXPECT_FALSE(testsupport::pathExists(s.at(rel))) << rel;
            }
        }
        EXPECT_EQ(childNamesOf(parsedOrNull(readBytes(s.at(controllerHud)))).back(), kHudExitEntry);
        state = LoadState(s.installerDir, s.dataRoot).value();
        EXPECT_FALSE(state.EscActive);
        EXPECT_TRUE(state.EscBaseline.empty());

        // ESC on again, then another program adds a widget into our children
        // of a controller pause layout: ESC off and the removal are refused.
        ASSERT_FALSE(s.install(everything).err.failed());
        const std::string pauseRel = hud ? controllerPauseLayoutFiles()[0] : file.rel;
        const std::string written = readBytes(s.at(pauseRel));
        writeBytes(s.at(pauseRel), escedits::edited(escedits::Edit::ChildAppended, written, ""));
        const Listing mixed = s.target();
        const std::string stateMixed = s.stateText();
        auto refusedOff = s.install(testscene::kEscOff);
        EXPECT_TRUE(contains(refusedOff.err.text(), pauseRel + "의 ESC 항목 ")) << refusedOff.err.text();
        EXPECT_TRUE(contains(refusedOff.err.text(), "섞여 있습니다")) << refusedOff.err.text();
        auto refusedRemoval = uninstallVia(s.installerDir, s.src.Fingerprint, s.modDir, s.src,
                                           [](const std::string&) { return true; });
        EXPECT_TRUE(contains(refusedRemoval.err.text(), pauseRel + "의 ESC 항목 ")) << refusedRemoval.err.text();
        EXPECT_EQ(s.target(), mixed);
        EXPECT_EQ(s.stateText(), stateMixed);
        writeBytes(s.at(pauseRel), written);

        // The removal: ours out of every controller file, theirs kept.
        auto removed = uninstallVia(s.installerDir, s.src.Fingerprint, s.modDir, s.src,
                                    [](const std::string&) { return true; });
        ASSERT_FALSE(removed.err.failed()) << removed.err.text();
        EXPECT_FALSE(testsupport::pathExists(s.at(twin)));
        if (hud) {
            EXPECT_TRUE(sameJSONValue(parsedOrNull(readBytes(s.at(file.rel))), original));
            for (const auto& rel : controllerPauseLayoutFiles())
                EXPECT_FALSE(testsupport::pathExists(s.at(rel))) << rel;
        } else {
            EXPECT_EQ(readBytes(s.at(file.rel)), file.bytes);
            const JSONValue hudLeft = parsedOrNull(readBytes(s.at(controllerHud)));
            EXPECT_TRUE(childNamesOf(hudLeft) == childNamesOf(parsedOrNull(
                                                     readBytes(safeJoin(s.src.VanillaDir, controllerHud).value()))));
        }
        EXPECT_FALSE(recordsController(LoadState(s.installerDir, s.dataRoot).value()));
    }
}

// A source without the controller family leaves a target's controller
// layouts alone: the same files, state and backup as before the family
// existed, and the game check says that gamepad players will not see the buttons.
TEST(ControllerInstall, SourceWithoutFamily_ControllerLayoutsUntouched_NoControllerRecord) {
    testscene::Scene s("컨트롤러없음");
    ASSERT_FALSE(s.src.Controller);
    const std::string hud = controllerTwin(rel::kHudPanel), pause = controllerPauseLayoutFiles()[0];
    writeBytes(s.at(hud), "{\"name\": \"TheirControllerHud\", \"children\": [{\"name\": \"A\", \"navigation\": {}}]}");
    writeBytes(s.at(pause), "{\"name\": \"TheirPause\", \"fields\": {\"defaultWidget\": \"A\"}}");
    const Listing before = s.target();
    auto r = s.install(testscene::kEscOn);
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    const Listing after = s.target();
    for (const auto& rel : {hud, pause}) {
        std::string key = rel;
        std::replace(key.begin(), key.end(), '/', '\\');
        ASSERT_TRUE(after.count(key)) << key;
        EXPECT_EQ(after.at(key), before.at(key)) << key;
    }
    EXPECT_FALSE(contains(s.stateText(), "controller"));
    auto backups = ListBackups(s.installerDir, s.dataRoot, TargetModeKind::Mod).value();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_FALSE(contains(readBytes(backupManifestPath(backups[0])), "controller"));
    EXPECT_FALSE(contains(r.msg, "controller/"));
    const GameCheck check = checkGameLoad(s.dataRoot);
    ASSERT_FALSE(check.lines.empty());
    EXPECT_EQ(markedLine(check.lines.back()),
              "[확인] 컨트롤러: 이 설치 원본에는 컨트롤러 레이아웃이 없어, 게임패드로 하는 플레이어에게는 이 모드의 버튼이 "
              "보이지 않습니다 (버튼은 키보드·마우스용 레이아웃에만 있습니다)\r\n    해결: 게임패드로 한다면 컨트롤러 "
              "레이아웃이 들어 있는 이 모드의 릴리스로 다시 설치하세요");
}

// ESC came on from a source without the family: a later install from one
// with it gives the controller pause layouts their first activation, and
// turning ESC off takes both families back.
TEST(ControllerInstall, EscActiveFromSourceWithoutFamily_FamilyAddedLater_BothFamiliesBack) {
    testscene::Scene s("컨트롤러나중");
    ASSERT_FALSE(s.install(testscene::kEscOn).err.failed());
    const std::string pause = controllerPauseLayoutFiles()[0];
    writeBytes(s.at(pause), "{\"name\": \"TheirPause\", \"fields\": {\"defaultWidget\": \"A\"}, \"children\": []}");
    const std::string theirs = readBytes(s.at(pause));

    const std::string later = s.dir / "새 설치기";
    const SourceContext withFamily = testscene::inspectedDemoSource(later, true);
    // The state belongs to the older installer folder: import by copying it over.
    testsupport::copyTree(s.installerDir + "\\installer_state", later + "\\installer_state");
    auto on = testscene::installFrom(later, withFamily, s.modDir, testscene::kEscOn);
    ASSERT_FALSE(on.err.failed()) << on.err.text();
    auto state = LoadState(later, s.dataRoot).value();
    ASSERT_TRUE(state.EscBaseline.count(pause));
    EXPECT_EQ(state.EscBaseline.at(pause).Bytes().value(), theirs);
    EXPECT_FALSE(state.EscBaseline.at(controllerPauseLayoutFiles()[1]).Existed);

    // A source without the family, beside this state, refuses rather than forget the record.
    testsupport::removeTree(s.installerDir + "\\installer_state");
    testsupport::copyTree(later + "\\installer_state", s.installerDir + "\\installer_state");
    const Listing held = s.target();
    auto older = s.install(testscene::kEscOff);
    EXPECT_EQ(older.err.text(),
              "이 대상에는 이 모드의 컨트롤러 레이아웃이 설치되어 있지만 이 설치 원본에는 없습니다: " +
                  controllerPauseLayoutFiles()[1] + ", " + pause +
                  ", global/ui/layouts/controller/quickexithudhd.json, global/ui/layouts/controller/quickrestarthudhd.json\r\n컨트롤러 레이아웃이 들어 있는 설치 원본으로 설치하거나 제거하세요");
    EXPECT_EQ(s.target(), held);

    auto off = testscene::installFrom(later, withFamily, s.modDir, testscene::kEscOff);
    ASSERT_FALSE(off.err.failed()) << off.err.text();
    EXPECT_EQ(readBytes(s.at(pause)), theirs);
    EXPECT_FALSE(testsupport::pathExists(s.at(controllerPauseLayoutFiles()[1])));
    for (const auto& rel : pauseLayoutFiles())
        EXPECT_EQ(readBytes(s.at(rel)), readBytes(safeJoin(testsupport::otherModDataDir(), rel).value())) << rel;
}
