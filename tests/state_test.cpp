/*
 * Checks how the installer's state is written, found and read back, using real files in a
 * temporary folder per test. A state goes through encodeState or SaveState to the path that
 * statePath derives from the data root, and LoadState reads it from there. Tests that need damaged
 * or misplaced content write the bytes straight to that path instead. Error texts are mostly
 * compared word for word, and the error kind separates a damaged file from one that belongs to
 * another target. One test sets a shared file system fault hook, which must be cleared before an
 * assertion can leave the test.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

namespace {

// Used as a key in both EscBaseline and EscOwnedHash, in the relative form with forward slashes
// that the state file stores.
const std::string kPause = "global/ui/layouts/pauselayouthd.json";

// Fills all three maps so that a round trip covers each of them. One baseline existed and one did
// not, and the bytes given for the latter are dropped. "b.sprite" goes in before "a.sprite", so
// the expected file text also shows that keys are written in sorted order.
InstallerState sampleState(const std::string& root) {
    InstallerState s = newState(root);
    s.EscActive = true;
    s.EscBaseline[kPause] = baselineFromBytes(true, "{\"a\": 1}\n");
    s.EscBaseline["global/ui/layouts/pauselayoutgardenhd.json"] = baselineFromBytes(false, "ignored");
    s.EscOwnedHash[kPause] = hashBytes("x");
    s.LastOwnedHashes["b.sprite"] = hashBytes("b");
    s.LastOwnedHashes["a.sprite"] = hashBytes("a");
    return s;
}

}  // namespace

// A missing state file is a normal first run, so LoadState succeeds with the same value as
// newState.
TEST(State, NoFile_FreshStateAndNothingCreated) {
    TempDir dir("state");
    std::string root = "C:\\게임\\mods\\X\\X.mpq\\data";
    auto s = LoadState(dir.path(), root);
    ASSERT_TRUE(s.isOk()) << s.error().text;
    EXPECT_EQ(s.value(), newState(root));
    EXPECT_EQ(s.value().Version, 1);
    EXPECT_EQ(s.value().InstallerFamilyID, kInstallerFamilyID);
    EXPECT_FALSE(s.value().EscActive);
    // Loading must not leave even an empty folder behind; only saving may create something here.
    EXPECT_TRUE(testsupport::treeListing(dir.path()).empty());
}

TEST(State, SaveLoad_RoundTripAndExactForm) {
    TempDir dir("state");
    std::string root = "C:\\게임\\<mods>&\\X.mpq\\data";
    InstallerState s = sampleState(root);
    ASSERT_FALSE(SaveState(dir.path(), s).failed());
    std::string path = statePath(dir.path(), root);
    std::string text = testsupport::readBytes(path);
    // The exact bytes of the file: two-space indent, sorted map keys and a final line break.
    // "pauselayoutgardenhd" comes before "pauselayouthd" because g sorts before h. The entry that
    // did not exist has neither dataBase64 nor sha256. The nine bytes of the other baseline give
    // twelve base64 characters, hence no padding.
    std::string want =
        "{\n"
        "  \"version\": 1,\n"
        "  \"installerFamilyId\": \"InGameTamberlin.DataInstaller.v1\",\n"
        "  \"dataRoot\": \"C:\\\\게임\\\\\\u003cmods\\u003e\\u0026\\\\X.mpq\\\\data\",\n"
        "  \"escActive\": true,\n"
        "  \"escBaseline\": {\n"
        "    \"global/ui/layouts/pauselayoutgardenhd.json\": {\n"
        "      \"existed\": false\n"
        "    },\n"
        "    \"global/ui/layouts/pauselayouthd.json\": {\n"
        "      \"existed\": true,\n"
        "      \"dataBase64\": \"eyJhIjogMX0K\",\n"
        "      \"sha256\": \"" + hashBytes("{\"a\": 1}\n") + "\"\n"
        "    }\n"
        "  },\n"
        "  \"escOwnedHash\": {\n"
        "    \"global/ui/layouts/pauselayouthd.json\": \"" + hashBytes("x") + "\"\n"
        "  },\n"
        "  \"lastOwnedHashes\": {\n"
        "    \"a.sprite\": \"" + hashBytes("a") + "\",\n"
        "    \"b.sprite\": \"" + hashBytes("b") + "\"\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(text, want);
    // The save goes through a .tmp file beside the target, which has to be gone once it succeeds.
    EXPECT_FALSE(testsupport::pathExists(path + ".tmp"));

    auto back = LoadState(dir.path(), root);
    ASSERT_TRUE(back.isOk()) << back.error().text;
    EXPECT_EQ(back.value(), s);
}

// Empty maps are omitted on writing, so reading has to treat an absent member as an empty map and
// not as damage.
TEST(State, EmptyMaps_LeftOutOfFile_LoadedAsEmptyMaps) {
    TempDir dir("state");
    std::string root = "D:\\m\\a.mpq\\data";
    ASSERT_FALSE(SaveState(dir.path(), newState(root)).failed());
    std::string text = testsupport::readBytes(statePath(dir.path(), root));
    EXPECT_EQ(text.find("escBaseline"), std::string::npos);
    EXPECT_EQ(text.find("escOwnedHash"), std::string::npos);
    EXPECT_EQ(text.find("lastOwnedHashes"), std::string::npos);
    auto back = LoadState(dir.path(), root);
    ASSERT_TRUE(back.isOk());
    EXPECT_TRUE(back.value().EscBaseline.empty());
}

TEST(State, DataRootSpelling_TrailingSeparatorSharesFile_CaseDoesNot) {
    TempDir dir("state");
    std::string root = "C:\\Games\\mods\\X\\X.mpq\\data";
    EXPECT_EQ(statePath(dir.path(), root), statePath(dir.path(), root + "\\"));
    EXPECT_NE(statePath(dir.path(), root), statePath(dir.path(), "c:\\games\\mods\\x\\x.mpq\\data"));
    // The folder name is the first 16 characters of the hash of the root without its trailing
    // separator. Letter case goes into the hash, so the lower-case spelling above lands in another
    // folder.
    std::string key = hashBytes(root).substr(0, 16);
    EXPECT_EQ(statePath(dir.path(), root), dir.path() + "\\installer_state\\" + key + "\\state.json");

    ASSERT_FALSE(SaveState(dir.path(), sampleState(root)).failed());
    // The saved dataRoot has no trailing separator while the requested one does, so the comparison
    // of the two must ignore it as the key does.
    auto viaSlash = LoadState(dir.path(), root + "\\");
    EXPECT_TRUE(viaSlash.isOk());
}

TEST(State, FileOfOtherRootOrFamily_Refused) {
    TempDir dir("state");
    std::string root = "C:\\Games\\mods\\X\\X.mpq\\data";
    // A file of another root, placed in this root's key folder.
    InstallerState other = sampleState("C:\\Games\\mods\\Y\\Y.mpq\\data");
    // Written directly because SaveState takes the root from the state itself and would file this
    // one under the other root's key.
    testsupport::writeBytes(statePath(dir.path(), root), encodeState(other));
    auto r = LoadState(dir.path(), root);
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "설치기 상태 파일 대상/계열 불일치");
    EXPECT_EQ(r.error().kind, ErrorKind::Refused);  // not damaged: a restore would not mend it

    // The root matches this time, so the family ID alone causes the refusal.
    InstallerState fam = sampleState(root);
    fam.InstallerFamilyID = "Other.Installer";
    testsupport::writeBytes(statePath(dir.path(), root), encodeState(fam));
    EXPECT_EQ(LoadState(dir.path(), root).error().text, "설치기 상태 파일 대상/계열 불일치");
}

TEST(State, DamagedFiles_ReportedAsDamaged) {
    TempDir dir("state");
    std::string root = "C:\\r\\a.mpq\\data";
    const std::string prefix = "설치기 상태 파일 손상: ";
    // Covers an empty file, cut-off JSON, a wrong type at several depths, a fractional version, a
    // top level that is no object, trailing text and a comment. None of these texts names a root
    // or family, yet damage is expected and not a mismatch, so decoding errors must be reported
    // before the target is compared.
    const char* cases[] = {
        "",
        "{",
        "{\"version\": \"1\"}",
        "{\"version\": 1.5}",
        "{\"escActive\": 1}",
        "{\"escBaseline\": []}",
        "{\"escBaseline\": {\"a\": {\"existed\": \"yes\"}}}",
        "{\"lastOwnedHashes\": {\"a\": 5}}",
        "[1, 2]",
        "{} trailing",
        "// comment\n{}",
    };
    for (const char* c : cases) {
        testsupport::writeBytes(statePath(dir.path(), root), c);
        auto r = LoadState(dir.path(), root);
        ASSERT_FALSE(r.isOk()) << c;
        // rfind with position 0 can match only at the start, which makes this a starts-with test.
        EXPECT_EQ(r.error().text.rfind(prefix, 0), 0u) << c << " -> " << r.error().text;
        EXPECT_EQ(r.error().kind, ErrorKind::DamagedState) << c;
    }
}

// States that decode but whose ESC baselines no backup would accept: a wrong
// hash, invalid base64, a key outside the data root. They are damaged files,
// not states to plan and back up with.
TEST(State, BaselineNoBackupWouldAccept_ReportedAsDamaged) {
    TempDir dir("state");
    std::string root = "C:\\게임\\mods\\X\\X.mpq\\data";
    struct Case {
        const char* name;
        std::string key;
        BaselineEntry entry;
        std::string want;
    };
    BaselineEntry wrongHash = baselineFromBytes(true, "{\"a\": 1}\n");
    wrongHash.SHA256 = hashBytes("other");
    // The hash is irrelevant here: decoding stops at the first character, so the message names
    // input byte 0.
    BaselineEntry badBase64{true, "!!!!", hashBytes("x")};
    // The traversal case uses an entry that did not exist, which shows that the key is checked
    // even when there are no bytes to verify. An empty want means that the message is checked
    // piecewise below.
    const Case cases[] = {
        {"hash", kPause, wrongHash, "설치기 상태 파일 손상: ESC baseline " + kPause + ": ESC baseline state hash 불일치"},
        {"base64", kPause, badBase64,
         "설치기 상태 파일 손상: ESC baseline " + kPause + ": illegal base64 data at input byte 0"},
        {"traversal", "../../../outside.txt", baselineFromBytes(false, ""),
         "설치기 상태 파일 손상: path traversal blocked: ../../../outside.txt"},
        {"absolute", "C:/outside.txt", baselineFromBytes(true, "x"),
         "설치기 상태 파일 손상: absolute path blocked: C:/outside.txt"},
        // A key no path can hold: refused by the path check, named readably.
        {"hidden characters", std::string("a\n\0b", 4), BaselineEntry{true, "@", "x"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerState s = newState(root);
        s.EscActive = true;
        s.EscBaseline[c.key] = c.entry;
        testsupport::writeBytes(statePath(dir.path(), root), encodeState(s));
        auto r = LoadState(dir.path(), root);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.error().kind, ErrorKind::DamagedState);
        if (!c.want.empty()) {
            EXPECT_EQ(r.error().text, c.want);
        } else {
            EXPECT_EQ(r.error().text.rfind("설치기 상태 파일 손상: ", 0), 0u) << r.error().text;
            EXPECT_NE(r.error().text.find("a\\n\\u0000b"), std::string::npos) << r.error().text;
            EXPECT_EQ(r.error().text.find_first_of(std::string("\n\0", 2)), std::string::npos);
        }
        // The check on the state in memory must agree with the load of the same state from disk,
        // so that such a state is caught before it is saved as well.
        auto defect = findBaselineDefect(s, root);
        ASSERT_TRUE(defect.has_value());
    }
    // A baseline of a file that did not exist carries no bytes to check.
    InstallerState fine = newState(root);
    fine.EscBaseline[kPause] = BaselineEntry{false, "", ""};
    EXPECT_FALSE(findBaselineDefect(fine, root).has_value());
    testsupport::writeBytes(statePath(dir.path(), root), encodeState(fine));
    EXPECT_TRUE(LoadState(dir.path(), root).isOk());
}

// A member name with a NUL or a line break reaches the message escaped, so
// the message is whole and on one line.
TEST(State, HiddenCharactersInMemberNames_EscapedInTheMessage) {
    TempDir dir("state");
    std::string root = "C:\\r\\a.mpq\\data";
    // The doubled backslashes put JSON escapes into the file, so the NUL and the line break appear
    // only once the member name is decoded, and the message has to escape them again.
    testsupport::writeBytes(statePath(dir.path(), root), "{\"escOwnedHash\": {\"a\\u0000\\nb\": 5}}");
    auto r = LoadState(dir.path(), root);
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "설치기 상태 파일 손상: json: cannot unmarshal into escOwnedHash.a\\u0000\\nb: string expected");
    // U+202E reverses the direction of displayed text, so it is escaped as well, not just control
    // characters such as U+0007.
    testsupport::writeBytes(statePath(dir.path(), root), "{\"escBaseline\": {\"\\u202e\\u0007\": 1}}");
    EXPECT_EQ(LoadState(dir.path(), root).error().text,
              "설치기 상태 파일 손상: json: cannot unmarshal into escBaseline.\\u202e\\u0007: object expected");
}

TEST(State, UnknownKeysIgnored_VersionKept) {
    TempDir dir("state");
    std::string root = "C:\\r\\a.mpq\\data";
    // Besides the unknown member, the stored dataRoot ends in a separator that the requested root
    // lacks, and the file must still count as this root's.
    std::string text = "{\"version\": 7, \"installerFamilyId\": \"InGameTamberlin.DataInstaller.v1\", "
                       "\"dataRoot\": \"C:\\\\r\\\\a.mpq\\\\data\\\\\", \"future\": {\"x\": [1]}}";
    testsupport::writeBytes(statePath(dir.path(), root), text);
    auto r = LoadState(dir.path(), root);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().Version, 7);
    // Saving keeps the version that was read: 7 stays 7 and is not reset to the 1 that newState
    // gives.
    EXPECT_FALSE(SaveState(dir.path(), r.value()).failed());
    EXPECT_NE(testsupport::readBytes(statePath(dir.path(), root)).find("\"version\": 7,"), std::string::npos);
}

TEST(State, StaleTmp_OverwrittenByNextSave) {
    TempDir dir("state");
    std::string root = "C:\\r\\a.mpq\\data";
    std::string path = statePath(dir.path(), root);
    // A leftover .tmp must neither block the next save nor end up in its result.
    testsupport::writeBytes(path + ".tmp", "garbage from an interrupted save");
    ASSERT_FALSE(SaveState(dir.path(), sampleState(root)).failed());
    EXPECT_FALSE(testsupport::pathExists(path + ".tmp"));
    EXPECT_TRUE(LoadState(dir.path(), root).isOk());
}

TEST(State, FailedRename_KeepsPreviousFile) {
    TempDir dir("state");
    std::string root = "C:\\r\\a.mpq\\data";
    ASSERT_FALSE(SaveState(dir.path(), newState(root)).failed());
    std::string before = testsupport::readBytes(statePath(dir.path(), root));
    // Fails the rename alone, so the new content can be written to the .tmp file but cannot
    // replace the old state.
    fs::setFaultHook([](fs::Op op, const std::string&) -> Status {
        return op == fs::Op::Rename ? Status(makeError("injected rename failure")) : Status();
    });
    Status st = SaveState(dir.path(), sampleState(root));
    // Cleared before the assertions, because a failing ASSERT returns from the test and would
    // leave the hook active for later tests.
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(testsupport::readBytes(statePath(dir.path(), root)), before);
}

TEST(Baseline, BytesChecksHashExactly) {
    BaselineEntry e = baselineFromBytes(true, "pause layout bytes");
    auto ok = e.Bytes();
    ASSERT_TRUE(ok.isOk());
    EXPECT_EQ(ok.value(), "pause layout bytes");

    // The hash comparison is case-sensitive: the same digest in upper case is refused.
    BaselineEntry upper = e;
    for (char& c : upper.SHA256) c = static_cast<char>(toupper(c));
    EXPECT_EQ(upper.Bytes().error().text, "ESC baseline state hash 불일치");

    BaselineEntry badB64 = e;
    badB64.DataBase64 = "***";
    EXPECT_FALSE(badB64.Bytes().isOk());

    // With Existed false the given bytes are discarded, and Bytes succeeds with an empty result
    // instead of reporting a hash mismatch.
    BaselineEntry missing = baselineFromBytes(false, "anything");
    EXPECT_FALSE(missing.Existed);
    EXPECT_TRUE(missing.DataBase64.empty());
    EXPECT_TRUE(missing.SHA256.empty());
    ASSERT_TRUE(missing.Bytes().isOk());
    EXPECT_TRUE(missing.Bytes().value().empty());

    // An empty file that existed also has no base64 text, but it keeps Existed and a hash, which
    // tells it apart from a missing file.
    BaselineEntry empty = baselineFromBytes(true, "");
    EXPECT_TRUE(empty.DataBase64.empty());
    EXPECT_EQ(empty.SHA256, hashBytes(""));
    EXPECT_TRUE(empty.Bytes().isOk());
}

// A state kept under another spelling of the root: letter case alone is the
// same root; a state under the key of the root as typed (made before roots
// took their on-disk spelling) is used when the root's own key has none, and
// comes back with the root's own spelling so that it is saved there.
TEST(State, OtherSpellingsOfTheRoot_LoadedAsThisRoot) {
    TempDir dir("state");
    const std::string root = "C:\\Games\\mods\\X\\X.mpq\\data";
    const std::string typed = "c:\\games\\MODS\\x\\x.mpq\\data";

    // The key is that of root while the dataRoot inside differs in letter case, so the comparison
    // ignores case although the key does not. The result carries the requested spelling.
    testsupport::writeBytes(statePath(dir.path(), root), encodeState(sampleState("C:\\GAMES\\mods\\X\\X.mpq\\data")));
    auto caseOnly = LoadState(dir.path(), root);
    ASSERT_TRUE(caseOnly.isOk()) << caseOnly.error().text;
    EXPECT_EQ(caseOnly.value(), sampleState(root));

    TempDir older("state");
    testsupport::writeBytes(statePath(older.path(), typed), encodeState(sampleState(typed)));
    EXPECT_EQ(LoadState(older.path(), root).value(), newState(root));  // no typed spelling: nothing to fall back on
    auto fallback = LoadState(older.path(), root, typed);
    ASSERT_TRUE(fallback.isOk()) << fallback.error().text;
    EXPECT_EQ(fallback.value(), sampleState(root));
    ASSERT_FALSE(SaveState(older.path(), fallback.value()).failed());
    // The fallback state was read from the typed key, but its dataRoot is now root, so saving it
    // creates the file under the root's own key.
    EXPECT_EQ(testsupport::readBytes(statePath(older.path(), root)), encodeState(sampleState(root)));

    // The root's own key wins over the typed one.
    InstallerState newer = sampleState(root);
    // Flipping EscActive makes this state differ from the one still under the typed key, so the
    // result shows which file was read.
    newer.EscActive = !newer.EscActive;
    ASSERT_FALSE(SaveState(older.path(), newer).failed());
    EXPECT_EQ(LoadState(older.path(), root, typed).value(), newer);

    // A state of another root under the typed key is still refused.
    TempDir foreign("state");
    testsupport::writeBytes(statePath(foreign.path(), typed), encodeState(sampleState("C:\\Other\\O.mpq\\data")));
    EXPECT_EQ(LoadState(foreign.path(), root, typed).error().text, "설치기 상태 파일 대상/계열 불일치");
}
