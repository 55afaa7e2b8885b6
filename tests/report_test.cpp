// The report a player sends for help: every part in it, nothing else changed,
// the player's names kept out, and a report even when parts cannot be read.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/actions/inspect.h"
#include "installer/places/private_text.h"
#include "installer/actions/report.h"
#include "installer/actions/status.h"
#include "installer/store/backup_validate.h"
#include "installer/store/failure_log.h"
#include "installer/store/state.h"
#include "platform/system_info.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::statusVia;
using testsupport::HeldFile;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

// The game check's heading, naming the mod folder, with the game folder's
// line marked fine right below it.
bool gameCheckHeadingThenFineFolder(const std::string& status) {
    const size_t heading = status.find("\r\n게임에서 불러오는지 확인 (참고용, 모드 폴더: ");
    if (heading == std::string::npos) return false;
    const size_t next = status.find("):\r\n", heading);
    return next != std::string::npos && status.find("\r\n", heading + 2) == next + 2 &&
           status.compare(next + 4, std::string("[정상] 게임 폴더: 정상 (").size(), "[정상] 게임 폴더: 정상 (") == 0;
}


using testsupport::contains;

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether text holds part with ASCII letter case ignored.
bool containsFolded(const std::string& text, const std::string& part) { return contains(upper(text), upper(part)); }

// The game's log: noise, and "File not found" lines numbered 1 to n among it.
std::string gameLog(int n) {
    std::string log;
    for (int i = 1; i <= n; ++i) {
        log += "[00:00:0" + std::to_string(i % 10) + "] Loading texture batch " + std::to_string(i) + "\r\n";
        log += "Error: File not found: data/global/ui/layouts/missing" + std::to_string(i) + ".json\r\n";
    }
    return log;
}

std::string missingLine(int i) {
    return "Error: File not found: data/global/ui/layouts/missing" + std::to_string(i) + ".json";
}

// The scene of a player asking for help: the mod installed twice (two
// backups), an install that failed (its log), and the game's folder above
// the mod folder with the game's log in it.
struct HelpScene : testscene::Scene {
    std::string game = dir / "게임";
    std::string gameLogPath = game + "\\blz-log.txt";
    std::string failureLog;
    std::vector<std::string> backups;

    explicit HelpScene(const std::string& tag) : Scene(tag) {
        EXPECT_FALSE(install(testscene::kEscOff).err.failed());
        EXPECT_FALSE(install(testscene::kEscOn).err.failed());
        backups = ListBackups(installerDir, "", std::nullopt).value();
        EXPECT_EQ(backups.size(), 2u);
        writeBytes(game + "\\D2R.exe", "MZ");
        writeBytes(gameLogPath, gameLog(30));
        FailureRecord rec;
        rec.phase = "atomic write";
        rec.targetText = upper(modDir);  // the player's spelling, in capitals
        rec.resolvedDataRoot = dataRoot;
        rec.failure = "rename " + upper(at(rel::kHudPanel)) + ": injected";
        rec.rollback = Status();
        rec.backupFolder = backups.front();
        failureLog = writeFailureLog(installerDir, rec);
        EXPECT_FALSE(failureLog.empty());
    }
    // Every file of the scene, installer and game alike, with its hash.
    testscene::Listing everything() const { return treeListing(dir.path()); }
};

// The parts of a report, by heading.
std::string part(const std::string& report, const std::string& heading) {
    const std::string mark = "■ " + heading + "\r\n";
    size_t at = report.find(mark);
    if (at == std::string::npos) return "<no part " + heading + ">";
    at += mark.size();
    size_t end = report.find("\r\n\r\n■ ", at);
    if (end == std::string::npos) end = report.size() - 2;  // the last part, before the report's last line end
    return report.substr(at, end - at);
}

PrivateNames namesOfThisMachine() { return currentPrivateNames(); }

// Where a report landed: the one file the report added to the installer folder.
std::string savedReport(const workResult& r) {
    EXPECT_FALSE(r.file.empty());
    return readBytes(r.file);
}

}  // namespace

TEST(Report, SceneWithTarget_HoldsEveryPart_ChangesNothingElse_MasksTheProfile) {
    HelpScene f("report");
    const auto before = f.everything();

    workResult r = performReport(f.installerDir, f.modDir);
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(r.kind, Action::Report);

    // Only its own file is new: "진단정보_<YYYY-MM-DD_HHMMSS>.txt" beside the installer.
    auto after = f.everything();
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::string name = paths::baseName(r.file);
    EXPECT_EQ(paths::dirName(r.file), f.installerDir);
    ASSERT_EQ(name.size(), std::string("진단정보_2026-01-01_000000.txt").size()) << name;
    EXPECT_EQ(name.rfind("진단정보_", 0), 0u);
    after.erase(paths::baseName(f.installerDir) + "\\" + name);
    EXPECT_EQ(after, before);

    // UTF-8 with its byte-order mark and CR LF line ends: the text as handed back.
    const std::string saved = savedReport(r);
    ASSERT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(saved.substr(3), r.msg);
    for (size_t i = 0; i < r.msg.size(); ++i) {
        if (r.msg[i] == '\n') {
            ASSERT_TRUE(i > 0 && r.msg[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    const PrivateNames names = namesOfThisMachine();
    auto masked = [&](const std::string& s) { return maskPrivate(s, names); };
    const std::string& report = r.msg;
    EXPECT_EQ(part(report, "설치기").rfind(std::string(kAppName) + " " + kAppVersion + "\r\n", 0), 0u);
    const std::string build = part(report, "Windows 버전");
    EXPECT_EQ(build.rfind("Windows", 0), 0u) << build;
    EXPECT_TRUE(std::any_of(build.begin(), build.end(), ::isdigit)) << build;
    EXPECT_EQ(part(report, "관리자 권한"), processElevated() ? "예 (관리자 권한으로 실행 중)" : "아니오");
    EXPECT_EQ(part(report, "설치기 폴더"), masked(f.installerDir));
    EXPECT_EQ(part(report, "설치 원본 검사"), performInspect(f.installerDir).msg);
    const std::string status = part(report, "설치 상태와 게임 검사");
    EXPECT_EQ(status, masked(statusVia(f.installerDir, f.modDir).result.msg));
    EXPECT_TRUE(gameCheckHeadingThenFineFolder(status)) << status;
    EXPECT_EQ(part(report, "게임 폴더"), masked(f.game) + " (대상 모드 폴더가 이 게임 폴더의 mods 안에 있습니다)");

    const std::string state = part(report, "상태 파일 (옵션과 ESC, 해시 제외)");
    EXPECT_TRUE(contains(state, "ESC 즉시 리방: ON")) << state;
    EXPECT_TRUE(contains(state, "인게임 종료버튼 파일 기록: 있음")) << state;
    // No hash of the state, and none of its saved bytes.
    const InstallerState st = LoadState(f.installerDir, f.dataRoot).value();
    for (const auto& [rel, hash] : st.LastOwnedHashes) EXPECT_FALSE(contains(report, hash)) << rel;
    for (const auto& [rel, base] : st.EscBaseline) EXPECT_FALSE(contains(report, base.DataBase64.substr(0, 40))) << rel;

    // The backups by name, newest first.
    EXPECT_EQ(part(report, "검증된 백업 (최신순)"),
              paths::baseName(f.backups[0]) + "\r\n" + paths::baseName(f.backups[1]));

    // The failure log in full, with the profile masked in the player's capitals too.
    const std::string logs = part(report, "실패 로그 (최신 3개)");
    EXPECT_EQ(logs, "--- " + paths::baseName(f.failureLog) + " ---\r\n" +
                        masked(readBytes(f.failureLog)).substr(0, masked(readBytes(f.failureLog)).size() - 2));

    // The last twenty "File not found" lines of the game's log, and no other line.
    std::string want = masked(f.gameLogPath);
    for (int i = 11; i <= 30; ++i) want += "\r\n" + missingLine(i);
    EXPECT_EQ(part(report, "게임 로그 (blz-log.txt의 File not found, 마지막 20줄)"), want);

    // The profile folder only as %USERPROFILE%, in any letter case; no user or computer name.
    ASSERT_FALSE(names.profiles.empty());
    for (const auto& p : names.profiles) EXPECT_FALSE(containsFolded(report, p)) << p;
    EXPECT_TRUE(contains(report, "%USERPROFILE%"));
    if (!names.user.empty()) {
        EXPECT_FALSE(containsFolded(report, "\\" + names.user + "\\"));
    }
    if (!names.computer.empty()) {
        EXPECT_FALSE(containsFolded(report, names.computer));
    }
}

TEST(Report, NoTarget_EveryStateListedAndTheRestAsWithOne) {
    HelpScene f("report none");
    workResult r = performReport(f.installerDir, "");
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(part(r.msg, "대상 폴더"), "지정하지 않았습니다");
    EXPECT_EQ(part(r.msg, "설치 상태와 게임 검사"), "대상 폴더가 없어 건너뜁니다");
    const std::string states = part(r.msg, "상태 파일 (옵션과 ESC, 해시 제외)");
    EXPECT_TRUE(contains(states, "ESC 즉시 리방: ON")) << states;
    EXPECT_TRUE(contains(states, maskPrivate(f.dataRoot, namesOfThisMachine()))) << states;
    EXPECT_TRUE(contains(r.msg, paths::baseName(f.failureLog)));
}

// A part that cannot be read is one line saying why; the rest is all there.
TEST(Report, UnreadableParts_OneLineEach_ReportStillMade) {
    HelpScene f("report held");
    const std::string statePath = d2r::statePath(f.installerDir, f.dataRoot);
    workResult r;
    {
        HeldFile log(f.failureLog, 0);
        HeldFile state(statePath, 0);
        HeldFile game(f.gameLogPath, 0);
        ASSERT_NE(log.h, INVALID_HANDLE_VALUE);
        ASSERT_NE(state.h, INVALID_HANDLE_VALUE);
        ASSERT_NE(game.h, INVALID_HANDLE_VALUE);
        r = performReport(f.installerDir, f.modDir);
    }
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    auto oneLine = [](const std::string& s) { return !contains(s, "\r\n"); };
    const std::string logs = part(r.msg, "실패 로그 (최신 3개)");
    EXPECT_EQ(logs.rfind("--- " + paths::baseName(f.failureLog) + " ---\r\n읽지 못했습니다: ", 0), 0u) << logs;
    const std::string state = part(r.msg, "상태 파일 (옵션과 ESC, 해시 제외)");
    EXPECT_EQ(state.rfind("읽지 못했습니다: ", 0), 0u) << state;
    EXPECT_TRUE(oneLine(state)) << state;
    const std::string game = part(r.msg, "게임 로그 (blz-log.txt의 File not found, 마지막 20줄)");
    EXPECT_EQ(game.rfind("읽지 못했습니다: ", 0), 0u) << game;
    EXPECT_TRUE(oneLine(game)) << game;
    // Without its state the status fails, and the game check still comes.
    const std::string status = part(r.msg, "설치 상태와 게임 검사");
    EXPECT_EQ(status.rfind("오류: ", 0), 0u) << status;
    EXPECT_TRUE(gameCheckHeadingThenFineFolder(status)) << status;
    // The parts that could be read are whole.
    EXPECT_EQ(part(r.msg, "검증된 백업 (최신순)"),
              paths::baseName(f.backups[0]) + "\r\n" + paths::baseName(f.backups[1]));
    EXPECT_EQ(part(r.msg, "설치 원본 검사"), performInspect(f.installerDir).msg);
}

// A game log of 50 MB, binary noise and all, is read from its end within the
// bound: the report comes, with the last lines, as text Notepad can show.
TEST(Report, HugeBinaryGameLog_ReadFromItsEnd_ReportStillMade) {
    HelpScene f("report huge");
    std::string noise(50u << 20, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    noise += "\nFile not found \xFF\xFE\x01 broken\r\n" + gameLog(25);
    writeBytes(f.gameLogPath, noise);
    noise.clear();
    noise.shrink_to_fit();

    workResult r = performReport(f.installerDir, f.modDir);
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    const std::string game = part(r.msg, "게임 로그 (blz-log.txt의 File not found, 마지막 20줄)");
    std::string want;
    for (int i = 6; i <= 25; ++i) want += "\r\n" + missingLine(i);
    EXPECT_EQ(game.substr(game.size() - want.size()), want) << game;
    EXPECT_TRUE(contains(game, "MiB만 읽었습니다")) << game.substr(0, 300);
    // Valid UTF-8 without a NUL all through: the text survives the way to UTF-16 unchanged.
    EXPECT_EQ(r.msg.find('\0'), std::string::npos);
    EXPECT_EQ(narrow(*wide(r.msg)), r.msg);
    EXPECT_EQ(savedReport(r).substr(3), r.msg);
}

TEST(Report, BrokenSourceAndMissingTarget_EachOneLineOrTheError_ReportStillMade) {
    HelpScene f("report broken");
    testsupport::removeTree(f.installerDir + "\\variants");
    workResult r = performReport(f.installerDir, f.dir / "없는 폴더");
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(part(r.msg, "설치 원본 검사").rfind("오류: ", 0), 0u) << part(r.msg, "설치 원본 검사");
    EXPECT_TRUE(contains(part(r.msg, "대상 폴더"), "\r\n대상을 찾지 못했습니다: ")) << part(r.msg, "대상 폴더");
    EXPECT_EQ(part(r.msg, "검증된 백업 (최신순)"),
              paths::baseName(f.backups[0]) + "\r\n" + paths::baseName(f.backups[1]));
}

TEST(FileNotFoundLines, LastOnesOnly_CutFirstLineSkipped_LongAndBinaryLinesMadeSafe) {
    struct Case {
        const char* what;
        std::string log;
        bool partialStart;
        size_t count;
        std::vector<std::string> want;
    };
    const std::string longTail(1000, 'x');
    const Case cases[] = {
        {"none", "a\nb\n", false, 20, {}},
        {"LF and CR LF, the last two", "File not found 1\nx\r\nFile not found 2\r\nFile not found 3", false, 2,
         {"File not found 2", "File not found 3"}},
        {"a first line cut by the bound is skipped", "ound File not found 0\nFile not found 1\n", true, 20,
         {"File not found 1"}},
        {"control characters and invalid bytes", std::string("File not found \x01\xFF!\n"), false, 20,
         {"File not found \\u0001\xEF\xBF\xBD!"}},
        {"a long line is cut", "File not found " + longTail + "\n", false, 20,
         {"File not found " + longTail.substr(0, 400 - 15) + " …"}},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNotFoundLines(c.log, c.partialStart, c.count), c.want) << c.what;
}

TEST(MaskPrivate, ProfileInAnySpellingAndNamesAsPathElements) {
    const PrivateNames names{{"C:\\Users\\Kim", "C:\\Users\\KIMCHE~1"}, "Kim", "DESKTOP-7Q"};
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"C:\\Users\\Kim\\Downloads\\설치기", "%USERPROFILE%\\Downloads\\설치기"},
        {"c:\\users\\KIM\\a and C:/Users/kim/b", "%USERPROFILE%\\a and %USERPROFILE%/b"},
        {"C:\\Users\\KIMCHE~1\\AppData", "%USERPROFILE%\\AppData"},
        {"C:\\Users\\Kimberly\\x", "C:\\Users\\Kimberly\\x"},
        {"폴더: C:\\Users\\Kim.", "폴더: %USERPROFILE%."},
        {"D:\\kim\\games and Kimchi", "D:\\%USERNAME%\\games and Kimchi"},
        {"\\\\desktop-7q\\share\\mods", "\\\\%COMPUTERNAME%\\share\\mods"},
        {"no names here", "no names here"},
    };
    for (const auto& c : cases) EXPECT_EQ(maskPrivate(c.text, names), c.want) << c.text;
}

// A name the line bound would split is masked before the cut, in the game's
// log and in a failure log alike, and the cut never falls inside a mask; a
// backup renamed to the user's or the computer's name shows only the mask.
TEST(Report, NamesAtTheLineBound_MaskedBeforeTheCut_BackupNamesMasked) {
    HelpScene f("report bound");
    const PrivateNames names{{"C:\\Users\\KimCheolsu"}, "KimCheolsu", "DESKTOP-KIM"};
    const std::string lead = "Error: File not found: ";
    struct Case {
        size_t at;         // where the name begins in the line
        std::string head;  // what stands right before it
        std::string name, mask;
    };
    const std::string profile = "C:\\Users\\KimCheolsu", user = "KimCheolsu", computer = "DESKTOP-KIM";
    const Case cases[] = {
        {380, "", profile, "%USERPROFILE%"},   {390, "", profile, "%USERPROFILE%"},
        {395, "", profile, "%USERPROFILE%"},   {399, "", profile, "%USERPROFILE%"},
        {400, "", profile, "%USERPROFILE%"},   {392, "D:\\", user, "%USERNAME%"},
        {396, "\\\\", computer, "%COMPUTERNAME%"},
    };
    std::string log, want;
    for (const auto& c : cases) {
        const std::string pad = lead + std::string(c.at - lead.size() - c.head.size(), 'x') + c.head;
        const std::string tail = "\\Saved Games\\Diablo II Resurrected\\mods\\x.json";
        log += pad + c.name + tail + "\r\n";
        const std::string masked = pad + c.mask + tail;
        const size_t cut = c.at + c.mask.size() > 400 ? c.at : 400;  // a mask goes whole or not at all
        want += "\r\n" + masked.substr(0, cut) + " …";
    }
    writeBytes(f.gameLogPath, log);
    const std::string failureName = "9999-12-31_235959.999" + std::string(kFailureLogSuffix);
    writeBytes(f.installerDir + "\\" + failureName, log);
    auto renameTo = [](const std::string& from, const std::string& name) {
        return MoveFileW(wide(from)->c_str(), wide(paths::join(paths::dirName(from), name))->c_str());
    };
    ASSERT_TRUE(renameTo(f.backups[0], user));
    ASSERT_TRUE(renameTo(f.backups[1], computer));

    const std::string report = buildReport(f.installerDir, f.modDir, names);
    const std::string game = part(report, "게임 로그 (blz-log.txt의 File not found, 마지막 20줄)");
    EXPECT_EQ(game.substr(game.find("\r\n")), want) << game;
    const std::string logs = part(report, "실패 로그 (최신 3개)");
    EXPECT_EQ(logs.rfind("--- " + failureName + " ---" + want + "\r\n", 0), 0u) << logs;
    EXPECT_EQ(part(report, "검증된 백업 (최신순)"), "%USERNAME%\r\n%COMPUTERNAME%");
    // Not even the start of a name.
    for (const std::string start : {"C:\\Users\\K", "KimCh", "DESKTOP-"})
        EXPECT_FALSE(containsFolded(report, start)) << start;
}
