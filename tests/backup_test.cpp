/*
 * Tests how backups of an installer's target are created, validated, listed and refused for
 * restore. A test builds its own temporary folders, lets CreateBackup write a folder under
 * "backups" in the installer folder, then damages that folder or the state around it. The same
 * backup is put to validateManifest, ListBackups and restoreInto, which must agree: what
 * validation refuses is neither listed nor restored. Creation writes an incomplete marker first
 * and the complete marker last, so a failure at any step leaves a folder that no reader accepts.
 * The hashing that these checks rest on is tested near the end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>

#include "base/paths.h"
#include "installer/actions/restore.h"
#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_validate.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::restoreInto;
using testscene::editManifest;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::FaultScope;
using testsupport::writeBytes;

namespace {


// An installer folder beside a target that holds a HUD layout, an empty
// layout and a binary sprite.
struct Fixture : testscene::FileScene {
    // The three files cover the kinds of content a copy must keep: text, zero bytes and binary.
    // The fourth path in rels() is deliberately not written, so a backup also records a file that
    // was absent.
    Fixture() : FileScene("backup") {
        writeBytes(dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json", "{\"hud\": 1}\n");
        writeBytes(dataRoot + "\\global\\ui\\layouts\\quickcreategamehd.json", "");
        // The length is passed explicitly because the data starts with a zero byte; built from the
        // bare literal, the string would be empty. The 9 bytes are three raw ones plus the six
        // letters of "sprite", and the manifest test expects that size.
        writeBytes(dataRoot + "\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite",
                   std::string("\0\xff\x10sprite", 9));
    }
    // The absent path stands last here although it sorts before the "hd/" one, so the expected
    // manifest order shows that creation sorts the paths and does not keep the caller's order.
    std::vector<std::string> rels() const {
        // Paths an install manages (a backup of any other path is never valid);
        // sorted in the manifest: the HUD, an empty file, an absent one, a sprite.
        return {"global/ui/layouts/hudpanelhd.json", "global/ui/layouts/quickcreategamehd.json",
                "hd/global/ui/panel/quick_exit/power_exit.sprite", "global/ui/layouts/quickexithudhd.json"};
    }
    // The state holds one baseline with content and one for a file that did not exist, so both
    // encodings appear in the manifest. Tamper cases reach into the pauselayouthd.json baseline by
    // key, so it must keep its data and hash.
    InstallerState state() const {
        InstallerState s = newState(dataRoot);
        s.EscActive = true;
        s.EscBaseline["global/ui/layouts/pauselayouthd.json"] = baselineFromBytes(true, "{\"pause\": 1}\n");
        s.EscBaseline["global/ui/layouts/pauselayoutgardenhd.json"] = baselineFromBytes(false, "");
        s.LastOwnedHashes["global/ui/layouts/quickexithudhd.json"] = hashBytes("q");
        return s;
    }
    // Builds a fresh state on each call and backs up the target as it is at that moment. Calling
    // it again makes a further backup under another name in the same "backups" folder.
    BackupResult make(const std::string& kind = kBackupBeforeInstall) const {
        return CreateBackup(installerDir, dataRoot, TargetModeKind::Mod, kind, rels(), state());
    }
};

std::string manifestPath(const std::string& folder) { return folder + "\\manifest.json"; }

// Returns a reference into the manifest, so an edit through it changes what gets written back. The
// pointers are not checked: "entries" must be an array longer than i, whose items are objects.
// Entries are sorted by path, so index 0 of a fixture backup is hudpanelhd.json.
JSONObject& entryAt(JSONObject& m, size_t i) { return *(*m["entries"].asArray())[i].asObject(); }
// As with entryAt, the result refers into the manifest and the member must be an object. A case
// that has erased or retyped "installerStateBefore" must not call this afterwards.
JSONObject& stateOf(JSONObject& m) { return *m["installerStateBefore"].asObject(); }

}  // namespace

TEST(CreateBackup, ExistingMissingAndEmptyFiles_ExactLayoutAndManifest) {
    Fixture f;
    // Five paths go in and four entries must come out, because the HUD path is given twice.
    std::vector<std::string> rels = f.rels();
    rels.push_back("global/ui/layouts/hudpanelhd.json");  // duplicates give one entry
    auto b = CreateBackup(f.installerDir, f.dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, rels, f.state());
    ASSERT_FALSE(b.status.failed()) << b.status.text();

    // The folder name holds a date, a time down to milliseconds and the kind, for example
    // 2024-05-01_120000.001_BeforeInstall. Fixed-width digits make an ordinary text sort a sort by
    // time, which the newest-first listing order depends on.
    const std::string name = b.folder.substr(b.folder.find_last_of('\\') + 1);
    EXPECT_EQ(b.folder, f.installerDir + "\\backups\\" + name);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2}_\d{6}\.\d{3}_BeforeInstall)"))) << name;

    EXPECT_EQ(readBytes(b.folder + "\\BACKUP_COMPLETE.txt"), "Verified complete backup.\n");
    EXPECT_FALSE(testsupport::pathExists(b.folder + "\\BACKUP_INCOMPLETE.txt"));
    auto listing = testsupport::treeListing(b.folder);
    // The whole tree is compared as one map, so an extra item fails the test as surely as a
    // missing one. quickexithudhd.json has no copy here because the file did not exist. The
    // manifest's hash is taken from the file itself, so this only proves its presence; its text is
    // compared further down.
    const std::map<std::string, std::string> wantFiles = {
        {"files", "<dir>"},
        {"files\\global", "<dir>"},
        {"files\\global\\ui", "<dir>"},
        {"files\\global\\ui\\layouts", "<dir>"},
        {"files\\global\\ui\\layouts\\hudpanelhd.json", hashBytes("{\"hud\": 1}\n")},
        {"files\\global\\ui\\layouts\\quickcreategamehd.json", hashBytes("")},
        {"files\\hd", "<dir>"},
        {"files\\hd\\global", "<dir>"},
        {"files\\hd\\global\\ui", "<dir>"},
        {"files\\hd\\global\\ui\\panel", "<dir>"},
        {"files\\hd\\global\\ui\\panel\\quick_exit", "<dir>"},
        {"files\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite",
         hashBytes(std::string("\0\xff\x10sprite", 9))},
        {"BACKUP_COMPLETE.txt", hashBytes("Verified complete backup.\n")},
        {"manifest.json", hashBytes(readBytes(manifestPath(b.folder)))},
    };
    EXPECT_EQ(listing, wantFiles);

    // The manifest's own dataRoot is expected in cleaned form, while the embedded state keeps the
    // root exactly as the state was given it. The two expectations are therefore built from
    // different strings.
    const std::string root = paths::clean(f.dataRoot);
    auto esc = [](const std::string& s) { return quoteJSON(s); };
    // The text is compared byte for byte, so key order, indentation and left-out members are all
    // part of the format. An absent file has neither size nor hash. An empty file has its hash but
    // no "size", so a reader must take a missing size as 0. The HUD text has 10 characters and a
    // newline, which gives 11.
    const std::string want =
        "{\n"
        "  \"version\": 1,\n"
        "  \"installerFamilyId\": \"InGameTamberlin.DataInstaller.v1\",\n"
        "  \"app\": \"Velmora - Pellandor 데이터모드 자동 인스톨러\",\n"
        "  \"appVersion\": \"1.0.0\",\n"
        "  \"modName\": \"Velmora - Pellandor\",\n"
        "  \"modVersion\": \"1.0.0\",\n"
        "  \"kind\": \"BeforeInstall\",\n"
        "  \"createdAt\": " + esc(b.manifest.CreatedAt) + ",\n"
        "  \"dataRoot\": " + esc(root) + ",\n"
        "  \"targetMode\": \"mod\",\n"
        "  \"neverDeleteAutomatically\": true,\n"
        "  \"installerStateBefore\": {\n"
        "    \"version\": 1,\n"
        "    \"installerFamilyId\": \"InGameTamberlin.DataInstaller.v1\",\n"
        "    \"dataRoot\": " + esc(f.dataRoot) + ",\n"
        "    \"escActive\": true,\n"
        "    \"escBaseline\": {\n"
        "      \"global/ui/layouts/pauselayoutgardenhd.json\": {\n"
        "        \"existed\": false\n"
        "      },\n"
        "      \"global/ui/layouts/pauselayouthd.json\": {\n"
        "        \"existed\": true,\n"
        "        \"dataBase64\": \"eyJwYXVzZSI6IDF9Cg==\",\n"
        "        \"sha256\": \"" + hashBytes("{\"pause\": 1}\n") + "\"\n"
        "      }\n"
        "    },\n"
        "    \"lastOwnedHashes\": {\n"
        "      \"global/ui/layouts/quickexithudhd.json\": \"" + hashBytes("q") + "\"\n"
        "    }\n"
        "  },\n"
        "  \"entries\": [\n"
        "    {\n"
        "      \"path\": \"global/ui/layouts/hudpanelhd.json\",\n"
        "      \"existed\": true,\n"
        "      \"size\": 11,\n"
        "      \"sha256\": \"" + hashBytes("{\"hud\": 1}\n") + "\"\n"
        "    },\n"
        "    {\n"
        "      \"path\": \"global/ui/layouts/quickcreategamehd.json\",\n"
        "      \"existed\": true,\n"
        "      \"sha256\": \"" + hashBytes("") + "\"\n"
        "    },\n"
        "    {\n"
        "      \"path\": \"global/ui/layouts/quickexithudhd.json\",\n"
        "      \"existed\": false\n"
        "    },\n"
        "    {\n"
        "      \"path\": \"hd/global/ui/panel/quick_exit/power_exit.sprite\",\n"
        "      \"existed\": true,\n"
        "      \"size\": 9,\n"
        "      \"sha256\": \"" + hashBytes(std::string("\0\xff\x10sprite", 9)) + "\"\n"
        "    }\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(readBytes(manifestPath(b.folder)), want);
    // Encoding the returned manifest must give the same bytes as the file, so a caller can rely on
    // the result in memory without reading the folder again.
    EXPECT_EQ(encodeManifest(b.manifest), want);
    // The creation time differs on each run, so the expected text takes it from the result and
    // only its shape is checked here: date, time, an optional fraction of 1 to 9 digits, and "Z"
    // or an offset such as +09:00.
    EXPECT_TRUE(std::regex_match(b.manifest.CreatedAt,
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2}))")))
        << b.manifest.CreatedAt;

    auto valid = validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(valid.isOk()) << valid.error().text;
    EXPECT_EQ(valid.value().Entries.size(), 4u);
    // Comparing the whole state proves that it survives the trip through JSON, including the
    // baseline with no content and the base64 data of the other one.
    EXPECT_EQ(valid.value().InstallerStateBefore, f.state());
}

TEST(CreateBackup, NoPaths_EntriesNullAndStillComplete) {
    Fixture f;
    auto b =
        CreateBackup(f.installerDir, f.dataRoot, TargetModeKind::Mod, kBackupBeforeRestore, {}, newState(f.dataRoot));
    ASSERT_FALSE(b.status.failed());
    std::string text = readBytes(manifestPath(b.folder));
    // With no paths the list is written as null and not as []. Validation must accept that form,
    // or a backup of nothing could not be read back.
    EXPECT_NE(text.find("\n  \"entries\": null\n}\n"), std::string::npos) << text;
    // The "files" folder comes into being only with the first copy, so readers must not count on
    // it being there.
    EXPECT_FALSE(testsupport::pathExists(b.folder + "\\files"));
    EXPECT_NE(b.folder.find("_BeforeRestore"), std::string::npos);
    EXPECT_TRUE(validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod).isOk());
}

TEST(CreateBackup, Refusals_FolderLeftIncompleteAndNeverListed) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> arrange;
        std::vector<std::string> rels;
        std::string want;
    };
    // Each case starts from a new fixture and fails for a different reason: a folder where a file
    // is expected, a path that climbs out of the target, and a path with a drive. In the second
    // case the harmless a.json beside the bad path must not rescue the backup or leave anything
    // behind.
    const Case cases[] = {
        {"folder at path", [](const Fixture& f) { testsupport::makeDirs(f.dataRoot + "\\global\\dir.json"); },
         {"global/dir.json"}, "backup 대상이 폴더입니다: global/dir.json"},
        {"traversal", [](const Fixture&) {}, {"a.json", "../../outside.json"},
         "path traversal blocked: ../../outside.json"},
        {"absolute", [](const Fixture&) {}, {"C:/windows/win.ini"}, "absolute path blocked: C:/windows/win.ini"},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f);
        auto b = CreateBackup(f.installerDir, f.dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, c.rels, f.state());
        ASSERT_TRUE(b.status.failed()) << c.name;
        EXPECT_EQ(b.status.text(), c.want);
        // The folder is returned even though the backup failed, because it was already made. Only
        // a failure to make the folder at all gives an empty path.
        ASSERT_FALSE(b.folder.empty());
        auto listing = testsupport::treeListing(b.folder);
        // Only the incomplete marker may be left: no manifest, no "files" folder and no complete
        // marker. That marker text tells a person who finds the folder not to restore it.
        EXPECT_EQ(listing, (std::map<std::string, std::string>{
                               {"BACKUP_INCOMPLETE.txt", hashBytes("Backup in progress. Do not restore this folder.\n")}}))
            << c.name;
        // An empty root and no mode turn the target comparison off, so the list would show a
        // backup of any target. An empty answer therefore means the folder itself was rejected,
        // not filtered out.
        auto listed = ListBackups(f.installerDir, "", std::nullopt);
        ASSERT_TRUE(listed.isOk());
        EXPECT_TRUE(listed.value().empty());
    }
}

// A state that would make a manifest no reader accepts never gets a backup
// marked complete: creation reads its own manifest back before the marker.
TEST(CreateBackup, StateNoValidationAccepts_RefusedBeforeCompleteMarker) {
    struct Case {
        const char* name;
        std::function<void(InstallerState&)> damage;
        std::string want;
    };
    // Each damage breaks one rule of the embedded state and leaves the files alone. The first
    // keeps a well-formed hash that no longer fits the data, and the second keeps the hash but
    // makes the data undecodable. The expected text is the validator's own message behind a fixed
    // prefix.
    const Case cases[] = {
        {"hash", [](InstallerState& s) { s.EscBaseline["global/ui/layouts/pauselayouthd.json"].SHA256 = hashBytes("x"); },
         "백업 검증 실패: backup installer state baseline 손상: global/ui/layouts/pauselayouthd.json"},
        {"base64",
         [](InstallerState& s) { s.EscBaseline["global/ui/layouts/pauselayouthd.json"].DataBase64 = "!!"; },
         "백업 검증 실패: backup installer state baseline 손상: global/ui/layouts/pauselayouthd.json"},
        {"key", [](InstallerState& s) { s.EscBaseline["../../../outside.txt"] = baselineFromBytes(false, ""); },
         "백업 검증 실패: path traversal blocked: ../../../outside.txt"},
        {"family", [](InstallerState& s) { s.InstallerFamilyID = "Other"; },
         "백업 검증 실패: backup installer state 대상/계열 불일치"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        InstallerState s = f.state();
        c.damage(s);
        auto b = CreateBackup(f.installerDir, f.dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, f.rels(), s);
        ASSERT_TRUE(b.status.failed());
        EXPECT_EQ(b.status.text(), c.want);
        ASSERT_FALSE(b.folder.empty());
        EXPECT_FALSE(testsupport::pathExists(b.folder + "\\BACKUP_COMPLETE.txt"));
        // The incomplete marker must still be there, since it is replaced only after the manifest
        // has passed its check. Dropping it earlier would leave a failed folder with no sign of
        // its condition.
        EXPECT_TRUE(testsupport::pathExists(b.folder + "\\BACKUP_INCOMPLETE.txt"));
        auto listed = ListBackups(f.installerDir, "", std::nullopt);
        ASSERT_TRUE(listed.isOk());
        EXPECT_TRUE(listed.value().empty());
    }
}

TEST(CreateBackup, FileChangedWhileCopied_HashVerifyFails) {
    Fixture f;
    const std::string hud = f.dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json";
    BackupResult b;
    {
        // The copy's folder is made between the hash and the read: change the file there.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            // Matching on "\files\" leaves out the creation of the backup folder itself, which
            // happens before the file is hashed. A change made that early would be hashed and
            // copied alike, and the test would prove nothing.
            if (op == fs::Op::CreateDirs && path.find("\\files\\") != std::string::npos)
                writeBytes(hud, "{\"hud\": 2, \"changed\": true}\n");
            // An ok status lets the real operation go ahead. The hook only uses the moment to
            // change the file and does not simulate a failure of the disk.
            return Status();
        });
        b = CreateBackup(f.installerDir, f.dataRoot, TargetModeKind::Mod, kBackupBeforeInstall,
                         {"global/ui/layouts/hudpanelhd.json"}, f.state());
    }
    ASSERT_TRUE(b.status.failed());
    EXPECT_EQ(b.status.text(), "backup hash verify failed: global/ui/layouts/hudpanelhd.json");
    EXPECT_FALSE(testsupport::pathExists(b.folder + "\\BACKUP_COMPLETE.txt"));
    EXPECT_TRUE(testsupport::pathExists(b.folder + "\\BACKUP_INCOMPLETE.txt"));
}

TEST(CreateBackup, NameAlreadyTaken_FreshNameAndForeignFolderUntouched) {
    Fixture f;
    std::string foreign;
    BackupResult b;
    {
        // Somebody else creates the chosen folder first, with a file in it.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            // The check for an empty name makes this happen once: only the first folder name tried
            // is taken, and the next attempt goes through. Without it each new name would be taken
            // as well and creation could not succeed.
            if (op == fs::Op::CreateDir && foreign.empty()) {
                foreign = path;
                writeBytes(path + "\\foreign.txt", "not ours");
            }
            return Status();
        });
        b = f.make();
    }
    ASSERT_FALSE(b.status.failed()) << b.status.text();
    // Guards the test itself. If creation no longer made its folder through CreateDir, the hook
    // would not fire and the checks below would pass or fail for the wrong reason.
    ASSERT_FALSE(foreign.empty());
    EXPECT_NE(b.folder, foreign);
    // The other folder keeps exactly its one file. Creation must not adopt a folder that already
    // exists, since marker, manifest and copies would then mix with somebody else's data.
    EXPECT_EQ(testsupport::treeListing(foreign),
              (std::map<std::string, std::string>{{"foreign.txt", hashBytes("not ours")}}));
    EXPECT_TRUE(validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod).isOk());
}

TEST(CreateBackup, BackupsFolderCannotBeMade_EmptyPath) {
    Fixture f;
    // A plain file with the name "backups" blocks the parent folder, so no backup folder can exist
    // and the returned path must be empty. Callers can tell this from a backup that failed
    // halfway, which still names its folder.
    writeBytes(f.installerDir + "\\backups", "a file where the folder should be");
    auto b = f.make();
    ASSERT_TRUE(b.status.failed());
    EXPECT_TRUE(b.folder.empty());
}

TEST(CreateBackup, ManyAtOnce_EveryFolderDistinctAndComplete) {
    Fixture f;
    std::set<std::string> folders;
    // The calls follow one another on one thread, quickly enough that two may fall in the same
    // millisecond. The time in the name is no finer than that, so distinct folders need the step
    // that picks another name when one is taken.
    for (int i = 0; i < 6; ++i) {
        auto b = f.make();
        ASSERT_FALSE(b.status.failed()) << b.status.text();
        folders.insert(b.folder);
    }
    EXPECT_EQ(folders.size(), 6u);
    auto listed = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(listed.isOk());
    EXPECT_EQ(listed.value().size(), 6u);
}

// Every way a backup can be damaged or forged keeps it out of the list and
// out of every restore.
TEST(ValidateManifest, Tampered_RefusedWithItsMessage) {
    const std::string kHud = "global/ui/layouts/hudpanelhd.json";
    struct Case {
        const char* name;
        std::function<void(const Fixture&, const std::string& folder)> tamper;
        // An empty text marks a change that must leave the backup valid. A lone "*" accepts any
        // message as long as there is one, for failures whose wording comes from the JSON layer.
        std::string want;  // exact text, or a prefix when it ends in '*'
    };
    // Turns a change to the parsed manifest into a tamper step that reads, edits and rewrites the
    // file. The function is captured by value because the returned lambda is stored in the table
    // and outlives this call.
    auto edit = [](std::function<void(JSONObject&)> fn) {
        return [fn](const Fixture&, const std::string& folder) { editManifest(folder, fn); };
    };
    const std::vector<Case> cases = {
        {"complete marker missing",
         [](const Fixture&, const std::string& d) { (void)fs::removeFile(d + "\\BACKUP_COMPLETE.txt"); },
         "BACKUP_COMPLETE 없음"},
        {"complete marker is a folder",
         [](const Fixture&, const std::string& d) {
             (void)fs::removeFile(d + "\\BACKUP_COMPLETE.txt");
             // The name is still there but is now a folder, so a check for mere existence would
             // accept it. Validation has to look at the kind of item as well.
             testsupport::makeDirs(d + "\\BACKUP_COMPLETE.txt");
         },
         "BACKUP_COMPLETE.txt가 파일이 아니라 폴더입니다"},
        {"manifest is a folder",
         [](const Fixture&, const std::string& d) {
             (void)fs::removeFile(manifestPath(d));
             testsupport::makeDirs(manifestPath(d));
         },
         "manifest.json이 파일이 아니라 폴더입니다"},
        {"manifest missing", [](const Fixture&, const std::string& d) { (void)fs::removeFile(manifestPath(d)); },
         "open *"},
        {"manifest not JSON", [](const Fixture&, const std::string& d) { writeBytes(manifestPath(d), "{\"version\": 1,"); },
         "*"},
        {"manifest with comments",
         [](const Fixture&, const std::string& d) { writeBytes(manifestPath(d), "// x\n" + readBytes(manifestPath(d))); },
         "*"},
        {"manifest is an array", [](const Fixture&, const std::string& d) { writeBytes(manifestPath(d), "[]"); }, "*"},
        {"manifest is null", [](const Fixture&, const std::string& d) { writeBytes(manifestPath(d), "null"); },
         "installerFamilyId 불일치"},
        {"entries of wrong type", edit([](JSONObject& m) { m["entries"] = JSONValue("x"); }), "*"},
        {"size not an integer", edit([&](JSONObject& m) { entryAt(m, 0)["size"] = JSONNumber{"11.0"}; }), "*"},
        {"version of wrong type", edit([](JSONObject& m) { m["version"] = JSONValue(true); }), "*"},
        {"family id", edit([](JSONObject& m) { m["installerFamilyId"] = JSONValue("Other.v1"); }),
         "installerFamilyId 불일치"},
        {"family id missing", edit([](JSONObject& m) { m.erase("installerFamilyId"); }), "installerFamilyId 불일치"},
        {"data root empty", edit([](JSONObject& m) { m["dataRoot"] = JSONValue(""); }),
         "backup dataRoot가 유효한 절대경로가 아닙니다"},
        {"data root relative", edit([](JSONObject& m) { m["dataRoot"] = JSONValue("mods\\X.mpq\\data"); }),
         "backup dataRoot가 유효한 절대경로가 아닙니다"},
        {"data root without drive", edit([](JSONObject& m) { m["dataRoot"] = JSONValue("\\data"); }),
         "backup dataRoot가 유효한 절대경로가 아닙니다"},
        {"data root of another target", edit([](JSONObject& m) { m["dataRoot"] = JSONValue("C:\\Other\\O.mpq\\data"); }),
         "backup dataRoot가 현재 대상과 다릅니다"},
        // Windows ignores letter case: the same target, so a valid backup.
        {"data root in other letter case",
         edit([](JSONObject& m) {
             // Only the last four characters are replaced, which relies on the fixture's root
             // ending in "data". The path then differs in letter case alone and must still count
             // as the same target.
             std::string r = *m["dataRoot"].asString();
             r.replace(r.size() - 4, 4, "DATA");
             m["dataRoot"] = JSONValue(r);
         }),
         ""},
        {"target mode", edit([](JSONObject& m) { m["targetMode"] = JSONValue("Custom"); }),
         "backup targetMode가 현재 대상과 다릅니다"},
        {"state family", edit([](JSONObject& m) { stateOf(m)["installerFamilyId"] = JSONValue("x"); }),
         "backup installer state 대상/계열 불일치"},
        {"state data root", edit([](JSONObject& m) { stateOf(m)["dataRoot"] = JSONValue("C:\\Other\\data"); }),
         "backup installer state 대상/계열 불일치"},
        {"state of wrong type", edit([](JSONObject& m) { stateOf(m)["escActive"] = JSONValue("yes"); }), "*"},
        {"baseline key traversal",
         edit([](JSONObject& m) {
             // The bad key says the file did not exist and carries no data, so neither a hash nor
             // a base64 check can refuse it. Only the path check on baseline keys is left to catch
             // it.
             auto& b = *stateOf(m)["escBaseline"].asObject();
             b["../../evil.json"] = JSONObject{{"existed", JSONValue(false)}};
         }),
         "path traversal blocked: ../../evil.json"},
        {"baseline hash wrong",
         edit([](JSONObject& m) {
             // The new hash is a proper one, only of other bytes. The baseline must therefore be
             // decoded and hashed again, not just checked for form.
             auto& b = *stateOf(m)["escBaseline"].asObject();
             (*b["global/ui/layouts/pauselayouthd.json"].asObject())["sha256"] = JSONValue(hashBytes("other"));
         }),
         "backup installer state baseline 손상: global/ui/layouts/pauselayouthd.json"},
        {"baseline not base64",
         edit([](JSONObject& m) {
             auto& b = *stateOf(m)["escBaseline"].asObject();
             (*b["global/ui/layouts/pauselayouthd.json"].asObject())["dataBase64"] = JSONValue("!!!");
         }),
         "backup installer state baseline 손상: global/ui/layouts/pauselayouthd.json"},
        {"duplicate path",
         edit([](JSONObject& m) { m["entries"].asArray()->push_back(JSONValue(entryAt(m, 0))); }),
         "backup manifest 중복 path: " + kHud},
        {"same file spelled twice",
         edit([](JSONObject& m) {
             // The alias keeps the size and hash of entry 0, and its path leads to the same copy
             // on Windows, so only the duplicate check can refuse it. That check has to compare
             // paths with slashes and letter case evened out, while the message quotes the
             // spelling found in the manifest.
             JSONObject alias = entryAt(m, 0);
             alias["path"] = JSONValue("GLOBAL\\ui\\layouts\\HudPanelHD.json");
             m["entries"].asArray()->push_back(JSONValue(alias));
         }),
         "backup manifest 중복 path: GLOBAL\\ui\\layouts\\HudPanelHD.json"},
        {"entry traversal",
         edit([](JSONObject& m) {
             // Marked as not existing, the entry needs no copy, so no file check would notice it.
             // The path rule has to hold for absent files too, because a recorded absence also
             // tells a restore what to do with that path.
             m["entries"].asArray()->push_back(
                 JSONValue(JSONObject{{"path", JSONValue("../../../x.dll")}, {"existed", JSONValue(false)}}));
         }),
         "path traversal blocked: ../../../x.dll"},
        {"entry absolute",
         edit([](JSONObject& m) { entryAt(m, 0)["path"] = JSONValue("C:\\Windows\\win.ini"); }),
         "absolute path blocked: C:\\Windows\\win.ini"},
        {"entry empty path", edit([](JSONObject& m) { entryAt(m, 0)["path"] = JSONValue(""); }),
         "empty relative path"},
        {"entry outside the managed files",
         edit([](JSONObject& m) {
             m["entries"].asArray()->push_back(
                 JSONValue(JSONObject{{"path", JSONValue("global/excel/armor.txt")}, {"existed", JSONValue(false)}}));
         }),
         "backup manifest 관리 대상이 아닌 path: global/excel/armor.txt"},
        {"managed name in another folder",
         [](const Fixture&, const std::string& d) {
             // A copy with the right bytes is put in place first, so size and hash fit the moved
             // entry. What remains wrong is the folder: the file name is a managed one, but
             // "global/ui" is not where it belongs, so matching on the name alone would let it
             // through.
             writeBytes(d + "\\files\\global\\ui\\hudpanelhd.json", "{\"hud\": 1}\n");
             editManifest(d, [](JSONObject& m) {
                 JSONObject moved = entryAt(m, 0);
                 moved["path"] = JSONValue("global/ui/hudpanelhd.json");
                 m["entries"].asArray()->push_back(JSONValue(moved));
             });
         },
         "backup manifest 관리 대상이 아닌 path: global/ui/hudpanelhd.json"},
        {"copy changed",
         [](const Fixture&, const std::string& d) {
             // The new text is as long as the old one, 11 bytes, so the size check passes and only
             // the hash shows the change.
             writeBytes(d + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{\"hud\": 2}\n");
         },
         "backup 파일 검증 실패: " + kHud},
        {"copy missing",
         [](const Fixture&, const std::string& d) {
             (void)fs::removeFile(d + "\\files\\global\\ui\\layouts\\hudpanelhd.json");
         },
         "backup 파일 검증 실패: " + kHud},
        {"copy is a folder",
         [](const Fixture&, const std::string& d) {
             (void)fs::removeFile(d + "\\files\\global\\ui\\layouts\\hudpanelhd.json");
             testsupport::makeDirs(d + "\\files\\global\\ui\\layouts\\hudpanelhd.json");
         },
         "backup 파일 검증 실패: " + kHud},
        {"recorded size wrong", edit([](JSONObject& m) { entryAt(m, 0)["size"] = jsonNumber(12); }),
         "backup 파일 검증 실패: " + kHud},
        {"recorded hash upper case",
         edit([](JSONObject& m) {
             // The digest has the same value in capitals and is still refused, so recorded hashes
             // must be in the lower-case form that creation writes.
             std::string h = *entryAt(m, 0)["sha256"].asString();
             // The cast to unsigned char comes first because toupper is undefined for negative
             // values, which a plain char can hold.
             for (auto& ch : h) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
             entryAt(m, 0)["sha256"] = JSONValue(h);
         }),
         "backup 파일 검증 실패: " + kHud},
        {"existing entry without hash", edit([](JSONObject& m) { entryAt(m, 0).erase("sha256"); }),
         "backup 파일 검증 실패: " + kHud},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto b = f.make();
        ASSERT_FALSE(b.status.failed());
        c.tamper(f, b.folder);
        auto r = validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod);
        if (c.want.empty()) {
            EXPECT_TRUE(r.isOk()) << c.name << ": " << r.error().text;
            // A change that leaves the backup valid ends here, since the checks below expect it to
            // be missing from the list and refused by the restore.
            continue;
        }
        ASSERT_FALSE(r.isOk()) << c.name;
        if (c.want.back() == '*') {
            // The star is cut off and the rest compared as a prefix: "open *" checks the first
            // five characters, "open ". For a lone "*" both sides are empty and always match,
            // which is why the next line asks for some text.
            EXPECT_EQ(r.error().text.substr(0, c.want.size() - 1), c.want.substr(0, c.want.size() - 1)) << c.name;
            EXPECT_FALSE(r.error().text.empty());
        } else {
            EXPECT_EQ(r.error().text, c.want) << c.name;
        }
        // The fixture holds this one backup and nothing else, so an empty list means it was
        // dropped. The listing still succeeds, because one bad folder must not hide the others
        // behind an error.
        auto listed = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod);
        ASSERT_TRUE(listed.isOk());
        EXPECT_TRUE(listed.value().empty()) << c.name;

        // Nor is it restored: with the target changed since the backup, any
        // write would show; nothing anywhere changes, no backup is made.
        writeBytes(f.dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json", "{\"hud\": \"changed\"}\n");
        // Taken after the target was changed and over the whole temporary folder, so it covers the
        // target, the damaged backup and the "backups" folder together. A restore that first
        // backed up the current state and only then validated would show up as a new folder.
        auto everything = testsupport::treeListing(f.dir.path());
        auto st = restoreInto(f.installerDir, b.folder, f.dataRoot);
        ASSERT_TRUE(st.failed()) << c.name;
        // The restore must report validation's own message unchanged, so the user learns the
        // actual reason.
        EXPECT_EQ(st.text(), r.error().text) << c.name;
        EXPECT_EQ(testsupport::treeListing(f.dir.path()), everything) << c.name;
    }
}

// A copy or manifest that is there but held open without sharing (an
// antivirus, a backup tool) cannot be read now: validation gives the read's
// own failure, which a caller tells from a bad backup, not "검증 실패".
TEST(ValidateManifest, FileHeldOpen_TheReadsFailureNotABadBackup) {
    for (const std::string rel : {"files\\global\\ui\\layouts\\hudpanelhd.json", "manifest.json"}) {
        SCOPED_TRACE(rel);
        Fixture f;
        auto b = f.make();
        ASSERT_FALSE(b.status.failed());
        const std::string held = b.folder + "\\" + rel;
        {
            // Share mode 0 shuts out every other open of the file while the handle lives. The
            // inner block releases it before the second validation.
            testsupport::HeldFile hold(held, 0);
            auto r = validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod);
            ASSERT_FALSE(r.isOk());
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix. The system's own words after the path vary and are not compared.
            EXPECT_EQ(r.error().text.rfind("open " + held + ": ", 0), 0u) << r.error().text;
            EXPECT_TRUE(unreadFailure(r.error()));
        }
        // The same backup passes once the handle is closed, so a failed read must leave no lasting
        // verdict on the folder.
        EXPECT_TRUE(validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod).isOk());
        // A changed copy is the backup's fault.
        writeBytes(b.folder + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{}");
        auto changed = validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod);
        ASSERT_FALSE(changed.isOk());
        // Here the file can be read and its content is wrong, so the failure must not count as an
        // unread one. A caller that mixed up the two would retry a broken backup or write off a
        // sound one.
        EXPECT_FALSE(unreadFailure(changed.error())) << changed.error().text;
    }
}

// A backup with a junction or link on the way to anything read from it (its
// folder, its manifest, "files", a copy's folder, a copy) is never read
// through it: not listed, not restored, nothing changed anywhere.
TEST(ValidateManifest, ReparsePointInBackup_RefusedNamingIt) {
    struct Case {
        const char* name;
        std::string rel;  // the item made a link, relative to the backup folder ("" for the folder itself)
        bool toFolder = false;  // a copy made a link to a folder, not to its own bytes
    };
    const Case cases[] = {
        {"backup folder", ""},
        {"files folder", "files"},
        {"subfolder", "files\\global\\ui\\layouts"},
        {"copy", "files\\global\\ui\\layouts\\hudpanelhd.json"},
        {"manifest", "manifest.json"},
        {"copy as a link to a folder", "files\\global\\ui\\layouts\\hudpanelhd.json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto b = f.make();
        ASSERT_FALSE(b.status.failed());
        const std::string item = c.rel.empty() ? b.folder : b.folder + "\\" + c.rel;
        // The link leads to an identical copy elsewhere (or to a folder, where a
        // copy should be): only the link itself is wrong.
        const std::string elsewhere = f.dir / "다른 곳";
        // In each branch the data is first put elsewhere and the original removed only then,
        // because the link needs the freed name. The backup folder itself goes through the tree
        // branch, as its item path is the folder.
        if (c.toFolder) {
            ASSERT_FALSE(fs::createDirs(elsewhere).failed());
            (void)fs::removeFile(item);
        } else if (fs::isDir(item)) {
            testsupport::copyTree(item, elsewhere);
            testsupport::removeTree(item);
        } else {
            writeBytes(elsewhere, readBytes(item));
            (void)fs::removeFile(item);
        }
        ASSERT_TRUE(testsupport::makeUnixSymlink(elsewhere, item));
        // Skipping is allowed only for file items. The check for a folder inside makes sure that a
        // folder link which went unrecognised fails the test and does not slip through as a
        // skipped case.
        if (!hasReparse(item)) {
            // Wine shows a Unix link to a file as a plain file; nothing to test there.
            EXPECT_FALSE(fs::isDir(item));
            continue;
        }
        auto r = validateManifest(b.folder, f.dataRoot, TargetModeKind::Mod);
        ASSERT_FALSE(r.isOk());
        // The message names the linked item itself, not the file that was being read through it.
        // For the "files" case that is the "files" folder, although the first copy lies several
        // levels below.
        EXPECT_EQ(r.error().text, "backup 폴더에 junction/symlink/reparse 항목이 있습니다: " + item);
        auto listed = ListBackups(f.installerDir, "", std::nullopt);
        ASSERT_TRUE(listed.isOk());
        EXPECT_TRUE(listed.value().empty());
        writeBytes(f.dataRoot + "\\global\\ui\\layouts\\hudpanelhd.json", "{\"hud\": \"changed\"}\n");
        auto everything = testsupport::treeListing(f.dir.path());
        auto st = restoreInto(f.installerDir, b.folder, f.dataRoot);
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), r.error().text);
        EXPECT_EQ(testsupport::treeListing(f.dir.path()), everything);
    }
}

TEST(ValidateManifest, Accepted_ModeSpellingsNullEntriesAndNoState) {
    struct Case {
        const char* name;
        std::function<void(JSONObject&)> edit;
        std::string dataRoot;  // "*" for the fixture's root
        std::optional<TargetModeKind> mode;
    };
    // The mode spellings "first-install" and "  MPQ " must both match Mod. "custom" passes here
    // because no mode is asked for, whereas "Custom" is refused in the tampered table, where Mod
    // is.
    const Case cases[] = {
        {"first-install mode", [](JSONObject& m) { m["targetMode"] = JSONValue("first-install"); }, "*",
         TargetModeKind::Mod},
        {"MPQ with blanks", [](JSONObject& m) { m["targetMode"] = JSONValue("  MPQ "); }, "*", TargetModeKind::Mod},
        {"no comparison", [](JSONObject& m) { m["targetMode"] = JSONValue("custom"); }, "", std::nullopt},
        {"root with trailing separator asked", [](JSONObject&) {}, "*\\", TargetModeKind::Mod},
        {"entries null", [](JSONObject& m) { m["entries"] = JSONValue(); }, "*", TargetModeKind::Mod},
        {"entries empty", [](JSONObject& m) { m["entries"] = JSONArray{}; }, "*", TargetModeKind::Mod},
        {"no embedded state", [](JSONObject& m) { m.erase("installerStateBefore"); }, "*", TargetModeKind::Mod},
        {"unknown members", [](JSONObject& m) { m["extra"] = JSONValue(JSONObject{{"a", JSONValue(true)}}); }, "*",
         TargetModeKind::Mod},
        {"absent entry with a stray copy", [](JSONObject&) {}, "*", TargetModeKind::Mod},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto b = f.make();
        ASSERT_FALSE(b.status.failed());
        // The stray copy goes into every case, at the path recorded as absent. Validation checks
        // the files its entries name and must not refuse a backup for extra ones, which also
        // matters for the two cases that empty the list and leave all copies unnamed.
        writeBytes(b.folder + "\\files\\global\\ui\\layouts\\quickexithudhd.json", "stray");
        editManifest(b.folder, c.edit);
        // The star stands for the fixture's root and whatever follows it is appended, so "*\" asks
        // for the root with a trailing separator. An empty text stays empty and turns the root
        // comparison off.
        std::string root = c.dataRoot.empty() ? "" : f.dataRoot + c.dataRoot.substr(1);
        auto r = validateManifest(b.folder, root, c.mode);
        EXPECT_TRUE(r.isOk()) << c.name << ": " << r.error().text;
    }
}

TEST(ListBackups, NoBackupsFolder_EmptyAndNoError) {
    TempDir dir("list");
    // The installer folder exists but has no "backups" in it, as before the first install. That is
    // an ordinary empty answer and must not be reported as an error.
    auto r = ListBackups(dir.path(), "", std::nullopt);
    ASSERT_TRUE(r.isOk());
    EXPECT_TRUE(r.value().empty());
}

TEST(ListBackups, MixedFolders_OnlyValidNewestFirst) {
    Fixture f;
    auto good = f.make();
    ASSERT_FALSE(good.status.failed());
    const std::string backups = f.installerDir + "\\backups";
    // Copies of one valid backup under chosen names fix the order under test.
    const std::vector<std::string> names = {"2024-05-01_120000.001_BeforeInstall", "2024-05-01_120000.002_BeforeInstall",
                                            "2024-05-01_120000.002_BeforeRestore", "2023-12-31_235959.999_BeforeInstall"};
    // The copies share one manifest and so one creation time. Only the folder names differ, so the
    // expected order can come from nothing else.
    for (const auto& n : names) testsupport::copyTree(good.folder, backups + "\\" + n);
    // Both June folders are newer than the named good ones and would come right after the real
    // backup. One lacks its complete marker and the other has a changed sprite, so each is dropped
    // by a different check.
    testsupport::copyTree(good.folder, backups + "\\2024-06-01_000000.000_BeforeInstall");
    (void)fs::removeFile(backups + "\\2024-06-01_000000.000_BeforeInstall\\BACKUP_COMPLETE.txt");
    testsupport::copyTree(good.folder, backups + "\\2024-06-02_000000.000_BeforeInstall");
    writeBytes(backups + "\\2024-06-02_000000.000_BeforeInstall\\files\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite", "x");
    // By name this would sort before every real backup. It is a plain file and must be passed over
    // without an error.
    writeBytes(backups + "\\9999-99-99_notes.txt", "a plain file");

    auto r = ListBackups(f.installerDir, "", std::nullopt);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    // Names are in descending order. The real backup carries today's date and comes first, and
    // where two times are equal the kind decides: "BeforeRestore" stands before "BeforeInstall"
    // because R sorts after I.
    std::vector<std::string> want = {good.folder,
                                     backups + "\\2024-05-01_120000.002_BeforeRestore",
                                     backups + "\\2024-05-01_120000.002_BeforeInstall",
                                     backups + "\\2024-05-01_120000.001_BeforeInstall",
                                     backups + "\\2023-12-31_235959.999_BeforeInstall"};
    EXPECT_EQ(r.value(), want);

    // A target filter drops the backups of other targets.
    auto other = ListBackups(f.installerDir, f.dir / "다른모드\\다른모드.mpq\\data", TargetModeKind::Mod);
    ASSERT_TRUE(other.isOk());
    EXPECT_TRUE(other.value().empty());
    auto same = ListBackups(f.installerDir, f.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(same.isOk());
    // A filter for the backup's own target must keep every valid folder in the same order, which
    // shows that the empty answer above came from the other root and not from filtering as such.
    EXPECT_EQ(same.value(), want);
}

TEST(ListBackups, ManyFolders_AllCheckedWhateverTheThreadCount) {
    Fixture f;
    auto good = f.make();
    ASSERT_FALSE(good.status.failed());
    const std::string backups = f.installerDir + "\\backups";
    std::vector<std::string> want;
    for (int i = 0; i < 17; ++i) {
        char name[64];
        // Three digits with leading zeros keep the order of the names equal to the order of i;
        // without them 10 would sort before 2. The finished name has 35 characters and fits the
        // buffer.
        std::snprintf(name, sizeof name, "2020-01-01_000000.%03d_BeforeInstall", i);
        testsupport::copyTree(good.folder, backups + "\\" + name);
        // Folders 3, 7, 11 and 15 are damaged, which leaves 13 good copies and the original, 14 in
        // all. Spreading the bad ones among the good shows up a result that is credited to the
        // wrong folder when several are checked at once.
        if (i % 4 == 3) {
            // This copy is empty in the backup, so any content at all makes it fail.
            writeBytes(backups + "\\" + name + "\\files\\global\\ui\\layouts\\quickcreategamehd.json", "not empty");
        } else {
            want.push_back(backups + "\\" + name);
        }
    }
    want.push_back(good.folder);
    // The expected names were collected in ascending order and are turned round here, because the
    // listing puts the newest first.
    std::sort(want.begin(), want.end(), std::greater<>());
    auto r = ListBackups(f.installerDir, "", std::nullopt);
    ASSERT_TRUE(r.isOk());
    EXPECT_EQ(r.value(), want);
}

// The listing only reads, and lets every other reader and writer in: another
// program that holds a copy or the manifest open, but lets others read it
// (as every reader and the listing itself does), never drops a sound backup.
TEST(ListBackups, CopiesAndManifestHeldOpenByOthers_StillListed) {
    Fixture f;
    auto good = f.make();
    ASSERT_FALSE(good.status.failed());
    // Sharing for reading only means an open that asks for write or delete access would fail while
    // this handle is held. The listing has to open the manifest and the copies for reading alone.
    testsupport::HeldFile manifest(manifestPath(good.folder), FILE_SHARE_READ);
    testsupport::HeldFile copy(good.folder + "\\files\\global\\ui\\layouts\\hudpanelhd.json", FILE_SHARE_READ);
    // If either file could not be opened, nothing would be held and the listing would pass without
    // testing anything.
    ASSERT_TRUE(manifest.h != INVALID_HANDLE_VALUE && copy.h != INVALID_HANDLE_VALUE);
    for (int i = 0; i < 3; ++i) {
        auto listed = ListBackups(f.installerDir, "", std::nullopt);
        ASSERT_TRUE(listed.isOk());
        EXPECT_EQ(listed.value(), std::vector<std::string>{good.folder});
    }
}

TEST(HashFile, RepeatedCallsOnOneThread_SameAnswerAtAnySize) {
    TempDir dir("hash");
    // The sizes run from nothing through 9 bytes and exactly 1 MiB to 3 MiB plus 7 bytes. The last
    // leaves a short tail after the full blocks, where a wrong read count or leftover buffer
    // content would change the hash.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"small", "{\"a\": 1}\n"},
        {"one chunk", std::string(1 << 20, 'x')},
        {"several chunks", std::string((3 << 20) + 7, 'y')},
    };
    for (const auto& [name, data] : files) {
        writeBytes(dir / name, data);
        // Hashing twice in a row on one thread shows up state that one call leaves for the next.
        // The loop does the same across sizes, as each file follows a different one.
        auto a = hashFile(dir / name);
        auto b = hashFile(dir / name);
        // A plain file is hashed alike when links are refused.
        auto c = hashFileNotLink(dir / name);
        ASSERT_TRUE(a.isOk() && b.isOk() && c.isOk()) << name;
        EXPECT_EQ(c.value().sha256, a.value().sha256) << name;
        EXPECT_EQ(c.value().size, a.value().size) << name;
        // The hash of the same bytes in memory is the independent reference; two file hashes that
        // merely agreed with each other could both be wrong.
        EXPECT_EQ(b.value().sha256, hashBytes(data)) << name;
        EXPECT_EQ(b.value().sha256, a.value().sha256) << name;
        EXPECT_EQ(b.value().size, static_cast<int64_t>(data.size())) << name;
    }
    // Both functions must report a missing file as not found, so that callers can tell it from a
    // file that is there but cannot be read.
    for (const auto& missing : {hashFile(dir / "missing"), hashFileNotLink(dir / "missing")}) {
        ASSERT_FALSE(missing.isOk());
        EXPECT_TRUE(missing.error().notFound());
    }
}

// A listing told to stop gives up with a failure instead of an answer, and so
// does the hashing under it.
TEST(ListBackups, StopSet_GivesUpWithoutAnAnswer) {
    Fixture f;
    ASSERT_FALSE(f.make().status.failed());
    // The first listing gets the flag while it is still false, which shows that passing one does
    // not change the answer.
    StopFlag stop{false};
    auto listed = ListBackups(f.installerDir, "", std::nullopt, &stop);
    ASSERT_TRUE(listed.isOk());
    EXPECT_EQ(listed.value().size(), 1u);
    // The flag is set before the call, so the result does not depend on timing. The listing must
    // then fail, as an empty or partial list would look like a real answer.
    stop = true;
    auto stopped = ListBackups(f.installerDir, "", std::nullopt, &stop);
    ASSERT_FALSE(stopped.isOk());
    EXPECT_EQ(stopped.error().text, "backup listing cancelled");
    // The path comes from the first listing, because the stopped one has no value to read. The
    // file exists and is readable, so the failure can only come from the flag.
    auto h = hashFile(listed.value()[0] + "\\manifest.json", &stop);
    ASSERT_FALSE(h.isOk());
    EXPECT_EQ(h.error().sysCode, 1223u);  // ERROR_CANCELLED
}
