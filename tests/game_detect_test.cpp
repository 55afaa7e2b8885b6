/*
 * Runs detectD2RStartDir against real registry keys under HKEY_LOCAL_MACHINE and against fake game
 * folders built in temporary directories. Tests plant values with setValue, compare the returned
 * path, and leave the keys for TearDown to delete. Those keys and the default folders are shared
 * by the whole machine, so fixture tests skip when one already exists and must not run at the same
 * time as each other. The process needs the right to write to HKEY_LOCAL_MACHINE.
 */
#include "platform/game_detect.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

namespace {

// The order is part of the test: setValue picks a key by its index here, and a lower index is
// expected to win.
const wchar_t* const kKeys[] = {
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Diablo II Resurrected",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Diablo II Resurrected",
    L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\Diablo II Resurrected",
};
const char* const kDefaultFolders[] = {
    "C:\\Program Files (x86)\\Diablo II Resurrected",
    "C:\\Program Files\\Diablo II Resurrected",
};

bool keyExists(const wchar_t* key) {
    HKEY h = nullptr;
    // The 64-bit view is asked for so that WOW6432Node in a path is taken literally, whatever the
    // bitness of the test program.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// The result is dropped on purpose of use: cleanup calls this for all three keys, including those
// a test never created.
void deleteKey(const wchar_t* key) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, 0); }

void setValue(int keyIndex, const wchar_t* name, const std::string& data, DWORD type = REG_SZ) {
    std::wstring w = *wide(data);
    // The size is in bytes and includes the terminating null: a three-character string gives (3 +
    // 1) * 2 = 8.
    LSTATUS rc = RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKeys[keyIndex], name, type, w.c_str(),
                                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(rc, ERROR_SUCCESS) << "cannot write the test registry key";
}

// A fake installation folder: "D2R.exe" as a file (or as a folder).
std::string makeGameDir(const TempDir& tmp, const std::string& name, bool exeIsDir = false) {
    std::string dir = tmp / name;
    testsupport::makeDirs(dir);
    if (exeIsDir) {
        testsupport::makeDirs(dir + "\\D2R.exe");
    } else {
        // Two bytes are enough, because the detection is expected to accept the file without a
        // complete executable inside.
        testsupport::writeBytes(dir + "\\D2R.exe", "MZ");
    }
    return dir;
}

// The machine must hold no real installation: the test owns the three keys
// and the default folders while it runs and removes its keys afterwards.
class GameDetect : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once, so owned_ stays false when anything is found.
    void SetUp() override {
        for (const wchar_t* k : kKeys) {
            if (keyExists(k)) GTEST_SKIP() << "a D2R registry entry exists on this machine";
        }
        for (const char* d : kDefaultFolders) {
            if (testsupport::pathExists(d)) GTEST_SKIP() << "a default D2R folder exists on this machine";
        }
        owned_ = true;
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp; without this check it would delete the keys of
        // a real installation.
        if (!owned_) return;
        for (const wchar_t* k : kKeys) deleteKey(k);
    }
    TempDir tmp_{"detect"};
    bool owned_ = false;
};

}  // namespace

TEST_F(GameDetect, NothingRegistered_NoDefaultFolder_Empty) { EXPECT_EQ(detectD2RStartDir(), ""); }

TEST_F(GameDetect, RegisteredFolder_WithoutMods_FolderItself) {
    std::string game = makeGameDir(tmp_, "게임 D2R");
    setValue(1, L"InstallLocation", game);
    EXPECT_EQ(detectD2RStartDir(), game);
}

TEST_F(GameDetect, RegisteredFolder_WithModsFolder_ModsPreferred) {
    std::string game = makeGameDir(tmp_, "게임");
    testsupport::makeDirs(game + "\\mods");
    setValue(0, L"InstallLocation", game);
    EXPECT_EQ(detectD2RStartDir(), game + "\\mods");
}

TEST_F(GameDetect, RegisteredFolder_ModsIsAFile_FolderItself) {
    std::string game = makeGameDir(tmp_, "게임");
    testsupport::writeBytes(game + "\\mods", "not a folder");
    setValue(0, L"InstallLocation", game);
    EXPECT_EQ(detectD2RStartDir(), game);
}

TEST_F(GameDetect, AllThreeKeysValid_PrecedenceInKeyOrder) {
    std::vector<std::string> games = {makeGameDir(tmp_, "wow-uninstall"), makeGameDir(tmp_, "uninstall"),
                                      makeGameDir(tmp_, "blizzard")};
    // Only InstallPath is set here, so this value name must work without InstallLocation.
    for (int i = 0; i < 3; ++i) setValue(i, L"InstallPath", games[static_cast<size_t>(i)]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(detectD2RStartDir(), games[static_cast<size_t>(i)]) << "key " << i;
        // Removing the winner exposes the next key: the answers run through indexes 0, 1 and 2,
        // and then nothing is left.
        deleteKey(kKeys[i]);
    }
    EXPECT_EQ(detectD2RStartDir(), "");
}

TEST_F(GameDetect, InvalidCandidates_NextValueOrKeyTried) {
    struct Case {
        const char* label;
        bool exeIsDir;       // the first candidate has a folder named D2R.exe
        bool sameKey;        // the fallback is the second value name of the same key
    };
    for (const Case& c : {Case{"no exe, next value", false, true}, Case{"exe is a folder, next value", true, true},
                          Case{"no exe, next key", false, false}, Case{"exe is a folder, next key", true, false}}) {
        SCOPED_TRACE(c.label);
        // A fresh directory for each case keeps a D2R.exe folder from one case out of the next
        // one's bad candidate.
        TempDir tmp("detect-case");
        std::string bad = tmp / "bad";
        testsupport::makeDirs(bad);
        if (c.exeIsDir) testsupport::makeDirs(bad + "\\D2R.exe");
        std::string good = makeGameDir(tmp, "good");
        setValue(0, L"InstallLocation", bad);
        if (c.sameKey) {
            setValue(0, L"InstallPath", good);
        } else {
            // Index 1 stays absent, so the search must pass over a missing key as well as the
            // invalid candidate.
            setValue(2, L"InstallLocation", good);
        }
        EXPECT_EQ(detectD2RStartDir(), good);
        // Otherwise the InstallPath left under key 0 by a same-key case would still be there in
        // the next-key cases.
        for (const wchar_t* k : kKeys) deleteKey(k);
    }
}

TEST_F(GameDetect, ValueNames_InstallLocationBeforeInstallPath) {
    std::string location = makeGameDir(tmp_, "location");
    std::string path = makeGameDir(tmp_, "path");
    // Written in the reverse of the expected precedence, so the order of writing cannot produce
    // the right answer.
    setValue(1, L"InstallPath", path);
    setValue(1, L"InstallLocation", location);
    EXPECT_EQ(detectD2RStartDir(), location);
}

TEST_F(GameDetect, ExpandableValue_VariablesExpanded) {
    std::string game = makeGameDir(tmp_, "확장");
    // This changes only the current process's environment, which is where the expansion has to
    // look.
    ASSERT_TRUE(SetEnvironmentVariableW(L"D2R_DETECT_TEST_ROOT", wide(tmp_.path())->c_str()));
    setValue(0, L"InstallLocation", "%D2R_DETECT_TEST_ROOT%\\확장", REG_EXPAND_SZ);
    EXPECT_EQ(detectD2RStartDir(), game);
    SetEnvironmentVariableW(L"D2R_DETECT_TEST_ROOT", nullptr);
}

TEST_F(GameDetect, ValueOfAnotherType_Ignored) {
    DWORD number = 7;
    // Written directly because setValue can only store text data.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKeys[0], L"InstallLocation", REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);
    std::string game = makeGameDir(tmp_, "text");
    setValue(0, L"InstallPath", game);
    EXPECT_EQ(detectD2RStartDir(), game);
}

TEST_F(GameDetect, NoRegistryEntry_DefaultFolderUsed) {
    // Writes into the prefix's Program Files; removed again at the end.
    std::string dir = kDefaultFolders[1];
    testsupport::makeDirs(dir + "\\mods");
    testsupport::writeBytes(dir + "\\D2R.exe", "MZ");
    std::string found = detectD2RStartDir();
    // Removed before the check, since a leftover folder would make SetUp skip the fixture tests on
    // the next run.
    testsupport::removeTree(dir);
    EXPECT_EQ(found, dir + "\\mods");
}

// Needs no registry, so it stays outside the fixture and runs even on a machine with a real
// installation.
TEST(GameDetectHelpers, ValidRootAndPreferMods_Table) {
    TempDir tmp("detect-helpers");
    std::string game = makeGameDir(tmp, "게임");
    std::string dirExe = makeGameDir(tmp, "dir-exe", true);
    EXPECT_TRUE(validD2RRoot(game));
    EXPECT_TRUE(validD2RRoot(game + "\\"));
    EXPECT_FALSE(validD2RRoot(dirExe));
    EXPECT_FALSE(validD2RRoot(tmp / "missing"));
    EXPECT_FALSE(validD2RRoot(""));
    EXPECT_EQ(preferMods(game), game);
    testsupport::makeDirs(game + "\\mods");
    // The trailing backslash must not be doubled when mods is appended.
    EXPECT_EQ(preferMods(game + "\\"), game + "\\mods");
}
