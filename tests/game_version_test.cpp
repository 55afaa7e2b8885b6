// The game's version read from D2R.exe's version resource, the record of it
// kept at each install and restore, and the game's own log read for this
// mod's files. The stand-in D2R.exe files are built by the resource compiler
// (<build>/fixtures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "installer/actions/restore.h"
#include "installer/actions/status.h"
#include "installer/places/game_check.h"
#include "installer/places/game_log.h"
#include "installer/places/game_version.h"
#include "installer/store/backup_validate.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"
#include "platform/file_version.h"
#include "platform/fs.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

constexpr const char* kOld = "1.6.80273.0";
constexpr const char* kNew = "1.6.84219.0";

// A stand-in D2R.exe by its fixture folder's name.
std::string standIn(const std::string& fixture) { return testsupport::siblingExe("fixtures\\" + fixture + "\\D2R.exe"); }
std::string versioned(const std::string& v) {
    std::string name = "d2r_" + v;
    for (auto& c : name)
        if (c == '.') c = '_';
    return standIn(name);
}

using testsupport::contains;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

std::string lineStarting(const std::string& text, const std::string& start) {
    for (const auto& l : linesOf(text))
        if (l.rfind(start, 0) == 0) return l;
    return "";
}

}  // namespace

TEST(FileVersion, StandInsAndBrokenFiles_VersionOrWhyNot) {
    testsupport::TempDir dir("game version");
    writeBytes(dir / "MZ만\\D2R.exe", "MZ");
    writeBytes(dir / "빈 파일\\D2R.exe", "");
    testsupport::makeDirs(dir / "폴더\\D2R.exe");
    struct Case {
        const char* what;
        std::string path;
        std::string version;  // "" when it fails
        std::string why;      // the failure's text, when it fails and is not "not found"
        bool notFound = false;
    };
    const Case cases[] = {
        {"a version", versioned(kOld), kOld, ""},
        {"a newer version", versioned(kNew), kNew, ""},
        {"no version resource", standIn("d2r_no_version"), "", "버전 정보가 없습니다"},
        {"a damaged version resource", standIn("d2r_damaged_version"), "", "버전 정보가 손상되었습니다"},
        {"two bytes of a header", dir / "MZ만\\D2R.exe", "", "버전 정보가 없습니다"},
        {"an empty file", dir / "빈 파일\\D2R.exe", "", "버전 정보가 없습니다"},
        {"a folder of that name", dir / "폴더\\D2R.exe", "", "폴더입니다: " + dir / "폴더\\D2R.exe"},
        {"no file", dir / "없음\\D2R.exe", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = fileVersion(c.path);
        if (!c.version.empty()) {
            ASSERT_TRUE(v.isOk()) << v.error().text;
            EXPECT_EQ(v.value(), c.version);
            continue;
        }
        ASSERT_FALSE(v.isOk()) << v.value();
        if (c.notFound) {
            EXPECT_TRUE(v.error().notFound()) << v.error().text;
        } else {
            EXPECT_EQ(v.error().text, c.why);
        }
    }
}

// The record lies beside the state in a file of its own; the state's bytes
// never change for it, a damaged one says so, and an empty version removes it.
TEST(GameVersionRecord, SavedBesideTheState_LoadedBack_DamagedSaysSo_EmptyRemoves) {
    testscene::FileScene f("version record");
    auto none = loadGameVersionRecord(f.installerDir, f.dataRoot);
    ASSERT_TRUE(none.isOk());
    EXPECT_FALSE(none.value());

    InstallerState s;
    s.Version = 1;
    s.InstallerFamilyID = kInstallerFamilyID;
    s.DataRoot = f.dataRoot;
    ASSERT_FALSE(SaveState(f.installerDir, s).failed());
    const std::string state = f.stateText();
    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, kOld).failed());
    EXPECT_EQ(f.stateText(), state);
    const std::string path = gameVersionRecordPath(f.installerDir, f.dataRoot);
    EXPECT_EQ(paths::dirName(path), paths::dirName(statePath(f.installerDir, f.dataRoot)));
    EXPECT_EQ(readBytes(path), std::string("{\n  \"gameVersion\": \"") + kOld + "\"\n}\n");
    EXPECT_EQ(loadGameVersionRecord(f.installerDir, f.dataRoot).value(), std::optional<std::string>(kOld));

    for (const char* damaged : {"{", "[]", "{\"gameVersion\": 5}"}) {
        writeBytes(path, damaged);
        auto r = loadGameVersionRecord(f.installerDir, f.dataRoot);
        ASSERT_FALSE(r.isOk()) << damaged;
        EXPECT_EQ(r.error().text.rfind("게임 버전 기록 손상: ", 0), 0u) << r.error().text;
    }
    // Read within a bound, never whole: a huge file and a folder are named.
    writeBytes(path, "{\"gameVersion\": \"" + std::string((1u << 20) + 1, '9') + "\"}");
    auto huge = loadGameVersionRecord(f.installerDir, f.dataRoot);
    ASSERT_FALSE(huge.isOk());
    EXPECT_EQ(huge.error().text, path + ": 1 MiB보다 큽니다");
    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, "").failed());
    testsupport::makeDirs(path);
    auto folder = loadGameVersionRecord(f.installerDir, f.dataRoot);
    ASSERT_FALSE(folder.isOk());
    EXPECT_EQ(folder.error().text, path + ": 파일이 아니라 폴더입니다");
    ASSERT_FALSE(fs::removeDir(path).failed());

    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, kOld).failed());
    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, "").failed());
    EXPECT_FALSE(testsupport::pathExists(path));
    EXPECT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, "").failed());  // nothing to remove is fine
    EXPECT_EQ(f.stateText(), state);
}

// An install records the game's version; a game updated since needs a look,
// without changing the health; a restore records the version again; a target
// without a record says so without alarm.
TEST(GameVersion, InstallRecords_UpdatedGameNeedsALook_RestoreRecordsAgain_NoRecordNoAlarm) {
    testscene::Scene f("game version");
    const std::string exe = f.dir / "게임\\D2R.exe";
    writeBytes(exe, readBytes(versioned(kOld)));
    ASSERT_FALSE(f.install(testscene::kEscOff).err.failed());
    EXPECT_EQ(loadGameVersionRecord(f.installerDir, f.dataRoot).value(), std::optional<std::string>(kOld));

    auto status = [&] { return testscene::statusVia(f.installerDir, f.modDir); };
    StatusOutcome same = status();
    ASSERT_FALSE(same.result.err.failed()) << same.result.err.text();
    EXPECT_EQ(same.health, InstallHealth::Intact);
    EXPECT_EQ(lineStarting(same.result.msg, "[정상] 게임 버전 기록: "), std::string("[정상] 게임 버전 기록: 설치할 때와 같습니다 (") + kOld + ")");
    EXPECT_EQ(lineStarting(same.result.msg, "[정상] 게임 버전: "), "[정상] 게임 버전: " + std::string(kOld) + " (" + exe + ")");
    // The summary first, then the parts, then the game check.
    const auto lines = linesOf(same.result.msg);
    auto at = [&](const std::string& start) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0) return i;
        return lines.size();
    };
    EXPECT_LT(at(kSummaryIntact), at("[정상] 게임 버전 기록: "));
    EXPECT_LT(at("[정상] 게임 버전 기록: "), at("[정상] 백업: "));
    EXPECT_LT(at("[정상] 백업: "), at("[정상] 게임 버전: "));

    writeBytes(exe, readBytes(versioned(kNew)));
    StatusOutcome updated = status();
    ASSERT_FALSE(updated.result.err.failed());
    EXPECT_EQ(updated.health, InstallHealth::Intact);
    const std::string look = lineStarting(updated.result.msg, "[확인] 게임 버전 기록: ");
    EXPECT_EQ(look, std::string("[확인] 게임 버전 기록: 설치한 뒤 게임이 업데이트되었습니다 (") + kOld + " → " + kNew + ")");
    EXPECT_TRUE(contains(updated.result.msg, look + "\r\n    해결: 이 모드가 쓴 공유 레이아웃이 새 게임과 맞지 않을 수 "
                                                    "있습니다. 게임에 문제가 보이면 [제거]로 모드를 빼거나 모드의 "
                                                    "최신 릴리스를 설치하세요\r\n"))
        << updated.result.msg;
    EXPECT_EQ(loadGameVersionRecord(f.installerDir, f.dataRoot).value(), std::optional<std::string>(kOld));

    // A game whose version cannot be read now: the record, and no comparison.
    writeBytes(exe, readBytes(standIn("d2r_damaged_version")));
    const std::string unknown = status().result.msg;
    EXPECT_EQ(lineStarting(unknown, "[확인] 게임 버전 기록: "),
              std::string("[확인] 게임 버전 기록: 설치할 때 ") + kOld + " (지금 게임 버전을 읽지 못해 비교할 수 없습니다)")
        << unknown;
    EXPECT_FALSE(contains(unknown, "[정상] 게임 버전 기록")) << unknown;

    // A restore is made for the game as it is now.
    writeBytes(exe, readBytes(versioned(kNew)));
    const auto backups = ListBackups(f.installerDir, "", std::nullopt).value();
    ASSERT_EQ(backups.size(), 1u);
    workResult restored = performRestore({f.installerDir, backups[0], TargetSession::resolve(f.modDir, false).value()});
    ASSERT_FALSE(restored.err.failed()) << restored.err.text();
    EXPECT_EQ(loadGameVersionRecord(f.installerDir, f.dataRoot).value(), std::optional<std::string>(kNew));

    // Installed before the record existed: no record, no alarm.
    ASSERT_FALSE(f.install(testscene::kEscOff).err.failed());
    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, "").failed());
    StatusOutcome unrecorded = status();
    EXPECT_EQ(unrecorded.health, InstallHealth::Intact);
    EXPECT_EQ(lineStarting(unrecorded.result.msg, "[정상] 게임 버전 기록: "),
              "[정상] 게임 버전 기록: 없습니다 (이 기록이 생기기 전에 설치했거나 그때 게임 버전을 읽지 못했습니다. 다음 설치나 "
              "복구 때 남깁니다)");
    EXPECT_FALSE(contains(unrecorded.result.msg, "[확인] 게임 버전 기록"));

    // An install where the game's version cannot be read leaves no record.
    writeBytes(exe, readBytes(standIn("d2r_no_version")));
    ASSERT_FALSE(saveGameVersionRecord(f.installerDir, f.dataRoot, kOld).failed());
    ASSERT_FALSE(f.install(testscene::kEscOn).err.failed());
    EXPECT_FALSE(loadGameVersionRecord(f.installerDir, f.dataRoot).value());
}

// "File not found" lines that name this mod's files, in any slash form and
// letter case, a sprite also without its extension; newest first, each file
// once, at most the count; lines about other files, or names that only look
// alike, are not this mod's.
TEST(GameLog, ModFilesNotFound_SlashFormsAndCase_NewestFirst_OthersLeftOut) {
    const std::string hud = "global/ui/layouts/hudpanelhd.json";
    const std::string exitHud = "global/ui/layouts/quickexithudhd.json";
    const std::string sprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";
    const std::string lowend = "hd/global/ui/panel/quick_exit/power_exit.lowend.sprite";
    struct Case {
        const char* what;
        std::string log;
        size_t count;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"forward slashes", "Error: File not found: data/global/ui/layouts/quickexithudhd.json\n", 3, {exitHud}},
        {"backslashes and capitals",
         "Error: File not found: C:\\Games\\D2R\\Mods\\Velmod\\Velmod.mpq\\Data\\GLOBAL\\UI\\Layouts\\QuickExitHudHD.JSON\r\n", 3,
         {exitHud}},
        {"a sprite without its extension", "File not found: data/hd/global/ui/panel/quick_exit/power_exit\n", 3, {sprite}},
        {"a low-end sprite", "File not found: 'data/hd/global/ui/panel/quick_exit/power_exit.lowend.sprite'\n", 3,
         {lowend}},
        {"other files only", "File not found: data/global/ui/layouts/missing1.json\nFile not found: data/x.sprite\n", 3,
         {}},
        {"a longer name that only starts alike",
         "File not found: data/global/ui/layouts/quickexithudhd.json.bak\n"
         "File not found: data/global/ui/layouts/xquickexithudhd.json\n"
         "File not found: data/hd/global/ui/panel/quick_exit/power_exit2.sprite\n",
         3,
         {}},
        {"a line that is not about a missing file", "Loaded data/global/ui/layouts/hudpanelhd.json\n", 3, {}},
        {"newest first, each once, at most the count",
         "File not found: mods/Velmod/Velmod.mpq/data/global/ui/layouts/hudpanelhd.json\n"
         "File not found: data/global/ui/layouts/quickexithudhd.json\n"
         "File not found: mods/velmod/velmod.mpq/data/global/ui/layouts/hudpanelhd.json\n"
         "File not found: data/global/ui/layouts/missing2.json\n"
         "File not found: data/hd/global/ui/panel/quick_exit/power_exit.sprite\n",
         2,
         {sprite, hud}},
        // Judged on the whole raw line: a path deep in a long line, or behind
        // a tab or a NUL, is still this mod's file.
        {"a long line, the path deep in it",
         "Error: File not found: C:/" + std::string(400, 'g') + "/mods/Velmod/Velmod.mpq/data/" + sprite + "\n", 3,
         {sprite}},
        {"a tab before the path", "File not found:\t" + exitHud + "\n", 3, {exitHud}},
        {"a NUL before the path", std::string("File not found:\0", 16) + exitHud + "\n", 3, {exitHud}},
        {"any letter case of the words", "FILE NOT FOUND: data/" + exitHud + "\nfile not found: data/" + sprite + "\n", 3,
         {sprite, exitHud}},
        // A shared file is this mod's only where the line names its folder.
        {"another mod's copy of a shared file",
         "File not found: C:/D2R/mods/OtherMod/OtherMod.mpq/data/" + hud + "\n"
         "File not found: C:\\D2R\\Mods\\OtherMod\\OtherMod.mpq\\Data\\" + exitHud + "\n"
         "File not found: OtherMod.mpq/data/" + sprite + "\n",
         3,
         {}},
        {"a shared file without a mod folder", "File not found: data/" + hud + "\n", 3, {}},
        {"this mod's copy of a shared file, its folder in any case",
         "File not found: C:\\D2R\\MODS\\VELMOD\\VELMOD.MPQ\\DATA\\GLOBAL\\UI\\LAYOUTS\\HUDPANELHD.JSON\n", 3, {hud}},
        {"this mod's .mpq folder alone", "File not found: Velmod.mpq/data/" + hud + "\n", 3, {hud}},
    };
    for (const auto& c : cases) EXPECT_EQ(modFilesNotFound(c.log, false, c.count, "Velmod"), c.want) << c.what;
    // A first line cut by the read's bound is not taken.
    EXPECT_EQ(modFilesNotFound("File not found: data/global/ui/layouts/quickexithudhd.json\nok\n", true, 3, "Velmod"),
              std::vector<std::string>{});
}

// A log in UTF-16 reads as UTF-8: with its mark in either byte order, or
// without one, a tail that begins inside a character too; UTF-8 with a stray
// NUL, and binary noise, stay as they are.
TEST(GameLog, LogText_Utf16WithAndWithoutMark_Utf8Unchanged) {
    const std::string line = "File not found: data/global/ui/layouts/quickexithudhd.json 게임\r\n";
    const std::wstring w = *wide(line);
    std::string le, be;
    for (wchar_t c : w) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    EXPECT_EQ(logText("\xFF\xFE" + le + le), line + line);
    EXPECT_EQ(logText("\xFE\xFF" + be), line);
    EXPECT_EQ(logText(le + le), line + line);
    EXPECT_EQ(logText(le.substr(1) + le), line.substr(1) + line) << "a tail that starts inside a character";
    EXPECT_EQ(logText("\xEF\xBB\xBF" + line), line);
    const std::string withNul = std::string("File not found:\0data/x.json\r\n", 29) + line;
    EXPECT_EQ(logText(withNul), withNul);
    std::string noise(8192, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    EXPECT_EQ(logText(noise), noise);
}

// The game check names each of this mod's files the game could not find, with
// what to do below it; without such lines it says the log holds none; other
// files stay out of it.
TEST(GameLog, GameCheck_NamesThisModsMissingFiles_WithAFixLine) {
    testscene::Scene f("game log");
    const std::string game = f.dir / "게임";
    writeBytes(game + "\\D2R.exe", readBytes(versioned(kOld)));
    GameCheck quiet = checkGameLoad(f.dataRoot);
    EXPECT_TRUE(quiet.missingModFiles.empty());
    for (const auto& l : quiet.lines) EXPECT_NE(l.label, "게임 로그") << "no log, no line: " << markedLine(l);

    writeBytes(game + "\\blz-log.txt", "File not found: data/global/ui/layouts/missing1.json\r\n");
    GameCheck none = checkGameLoad(f.dataRoot);
    EXPECT_EQ(std::count_if(none.lines.begin(), none.lines.end(),
                            [&](const CheckLine& l) {
                                return markedLine(l) == "[정상] 게임 로그: 이 모드의 파일을 찾지 못했다는 줄이 없습니다 (" +
                                                            game + "\\blz-log.txt)";
                            }),
              1);

    writeBytes(game + "\\blz-log.txt", "File not found: data/global/ui/layouts/missing1.json\r\n"
                                       "File not found: DATA\\GLOBAL\\UI\\LAYOUTS\\QUICKRESTARTHUDHD.JSON\r\n");
    GameCheck named = checkGameLoad(f.dataRoot);
    EXPECT_EQ(named.missingModFiles, std::vector<std::string>{"global/ui/layouts/quickrestarthudhd.json"});
    const std::string text = gameCheckText(named);
    EXPECT_TRUE(contains(text, "\r\n[문제] 게임 로그: 게임이 이 모드의 파일을 찾지 못했습니다: global/ui/layouts/quickrestarthudhd.json"
                               "\r\n    해결: [설치]를 다시 실행하거나 모드 폴더에 이 파일이 있는지 확인하세요\r\n"))
        << text;
    EXPECT_FALSE(contains(text, "missing1")) << text;

    // Put back since the game looked: no problem, the game loads it next time.
    writeBytes(f.at("global/ui/layouts/quickrestarthudhd.json"), "{}");
    GameCheck back = checkGameLoad(f.dataRoot);
    EXPECT_TRUE(back.missingModFiles.empty());
    const std::string backText = gameCheckText(back);
    EXPECT_TRUE(contains(backText, "\r\n[정상] 게임 로그: 게임이 찾지 못했던 파일이 지금은 모드 폴더에 있습니다: "
                                   "global/ui/layouts/quickrestarthudhd.json (게임을 다시 시작하면 불러옵니다)\r\n"))
        << backText;
    EXPECT_FALSE(contains(backText, "[문제] 게임 로그")) << backText;
    // The game's version is there too, right below the game folder.
    EXPECT_EQ(markedLine(named.lines[1]), "[정상] 게임 버전: " + std::string(kOld) + " (" + game + "\\D2R.exe)");
}

// The record against the game now, part by part as numbers: an older game is
// no update; a record of any size is shown cut.
TEST(GameVersion, OlderGameIsNoUpdate_PartsComparedAsNumbers_LongRecordShownCut) {
    testscene::Scene f("game downgrade");
    writeBytes(f.dir / "게임\\D2R.exe", readBytes(versioned(kOld)));
    ASSERT_FALSE(f.install(testscene::kEscOff).err.failed());
    const std::string path = gameVersionRecordPath(f.installerDir, f.dataRoot);
    auto recordLine = [&](const std::string& recorded) {
        writeBytes(path, "{\"gameVersion\": \"" + recorded + "\"}");
        const std::string msg = testscene::statusVia(f.installerDir, f.modDir).result.msg;
        for (const auto& l : linesOf(msg))
            if (l.find("게임 버전 기록: ") != std::string::npos) return l;
        return msg;
    };
    const std::string older = "이 모드가 쓴 공유 레이아웃이 지금 게임과 맞지 않을 수 있습니다";
    struct Case {
        std::string recorded;
        std::string line;
    };
    const Case cases[] = {
        {kNew, std::string("[확인] 게임 버전 기록: 설치한 뒤 게임이 이전 버전으로 바뀌었습니다 (") + kNew + " → " + kOld + ")"},
        {"1.6.100000.0", std::string("[확인] 게임 버전 기록: 설치한 뒤 게임이 이전 버전으로 바뀌었습니다 (1.6.100000.0 → ") + kOld + ")"},
        {"1.6.9999.0", std::string("[확인] 게임 버전 기록: 설치한 뒤 게임이 업데이트되었습니다 (1.6.9999.0 → ") + kOld + ")"},
        {"1.6.80273", std::string("[정상] 게임 버전 기록: 설치할 때와 같은 버전입니다 (1.6.80273 → ") + kOld + ")"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordLine(c.recorded), c.line) << c.recorded;
    writeBytes(path, "{\"gameVersion\": \"" + std::string(kNew) + "\"}");
    const std::string down = testscene::statusVia(f.installerDir, f.modDir).result.msg;
    EXPECT_TRUE(contains(down, "\r\n    해결: " + older)) << down;
    EXPECT_FALSE(contains(down, "업데이트되었습니다")) << down;

    const std::string huge = "1.6." + std::string(1u << 19, '7');
    const std::string line = recordLine(huge);
    EXPECT_EQ(line, "[확인] 게임 버전 기록: 설치한 뒤 게임이 이전 버전으로 바뀌었습니다 (" + huge.substr(0, kShownVersionBytes) +
                        "… → " + kOld + ")");
}

// The build number is a version's last part that is not zero, from the third on.
TEST(GameVersion, BuildOf_LastPartNotZeroFromTheThird) {
    EXPECT_EQ(buildOf("1.6.84219.0"), std::optional<std::string>("84219"));
    EXPECT_EQ(buildOf("3.0.91636"), std::optional<std::string>("91636"));
    EXPECT_EQ(buildOf("1.6.084219.0"), std::optional<std::string>("84219"));
    EXPECT_EQ(buildOf("1.0.0.91636"), std::optional<std::string>("91636"));
    EXPECT_EQ(buildOf("1.6.84219.7"), std::optional<std::string>("7"));
    EXPECT_EQ(buildOf("1.6"), std::nullopt);
    EXPECT_EQ(buildOf("1.6.x.0"), std::nullopt);
    EXPECT_EQ(buildOf(""), std::nullopt);
}
