#include "installer/actions/report.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions/inspect.h"
#include "installer/actions/run_action.h"
#include "installer/actions/status.h"
#include "installer/contract.h"
#include "installer/places/game_check.h"
#include "installer/places/target_session.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "installer/store/failure_log.h"
#include "installer/store/state.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/system_info.h"

namespace d2r {

namespace {

// One part of the report under its heading. A part that throws becomes one
// line saying why: the report is what a player has when things go wrong, so
// no part of it may take the rest down.
std::string section(const std::string& heading, const std::function<std::string()>& body) {
    std::string text;
    try {
        text = body();
    } catch (const std::exception& e) {
        text = std::string("이 항목을 읽지 못했습니다: ") + e.what();
    } catch (...) {
        text = "이 항목을 읽지 못했습니다: 알 수 없는 오류";
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return "■ " + heading + "\r\n" + text + "\r\n\r\n";
}

std::string unreadable(const Error& e) { return "읽지 못했습니다: " + e.text; }

// A failed action's result as the window's status box shows it.
std::string failureText(const workResult& r) {
    std::string text = "오류: " + r.err.text();
    if (!r.msg.empty()) text += "\r\n" + r.msg;
    return text;
}

std::string installerPart() {
    return std::string(kAppName) + " " + kAppVersion + "\r\n모드: " + kModName + " " + kModVersion +
           "\r\n작성 시각: " + rfc3339Now();
}

std::string inspectPart(const std::string& installerDir) {
    auto inspected = inspectSource(installerDir);
    return inspected.isOk() ? inspectSuccessText(*inspected.value()) : "오류: " + inspected.error().text;
}

struct ReportTarget {
    std::string typed;  // trimmed; "" when none was given
    std::optional<TargetResolution> resolved;
    Error why;  // when it did not resolve
};

ReportTarget resolveForReport(const std::string& targetText) {
    ReportTarget t;
    t.typed = std::string(trimPathText(targetText));
    if (t.typed.empty()) return t;
    auto r = ResolveTarget(targetText, false);
    if (r.isOk()) {
        t.resolved = r.value();
    } else {
        t.why = r.error();
    }
    return t;
}

std::string targetPart(const ReportTarget& t) {
    if (t.typed.empty()) return "지정하지 않았습니다";
    std::string text = "입력: " + printable(t.typed);
    if (t.resolved)
        return text + "\r\n데이터 폴더: " + t.resolved->DataRoot + " (" + targetModeText(t.resolved->TargetMode) + ")";
    return text + "\r\n대상을 찾지 못했습니다: " + t.why.text;
}

// The status report, which ends with the game check. When the status
// cannot be had (a broken source, a target held by another install) the game
// check, which needs neither, still comes. checked gets the game check made.
std::string statusPart(const std::string& installerDir, const ReportTarget& t, std::optional<GameCheck>& checked,
                       std::string& escDetails, const Result<std::vector<VerifiedBackup>>& backups, ShownIn shownIn) {
    if (t.typed.empty()) return "대상 폴더가 없어 건너뜁니다";
    if (!t.resolved) return "오류: " + t.why.text;
    StatusOutcome s = performStatus({installerDir, TargetSession(t.typed, *t.resolved), shownIn, &backups});
    if (s.result.err.ok()) {
        checked = s.game;
        escDetails = s.escDetails;
        return s.result.msg;
    }
    checked = checkGameLoad(t.resolved->DataRoot);
    return failureText(s.result) + gameCheckText(*checked);
}

// The game's folder, when it can be known: the one the target lies in, else
// the installation the registry or the default places name.
struct GameFolder {
    std::string dir;
    const char* how = "";
};

GameFolder knownGameFolder(const ReportTarget& t, const std::optional<GameCheck>& checked) {
    if (t.resolved) {
        const GameCheck c = checked ? *checked : checkGameLoad(t.resolved->DataRoot);
        if (!c.gameDir.empty()) return {c.gameDir, "대상 모드 폴더가 이 게임 폴더의 mods 안에 있습니다"};
        if (!c.detectedGameDir.empty()) return {c.detectedGameDir, "레지스트리나 기본 설치 위치에서 찾았습니다"};
        return {};
    }
    const std::string detected = detectD2RInstallDir();
    if (!detected.empty()) return {detected, "레지스트리나 기본 설치 위치에서 찾았습니다"};
    return {};
}

std::string gamePart(const GameFolder& game) {
    if (game.dir.empty()) return "찾지 못했습니다 (대상 폴더 위에도, 레지스트리와 기본 설치 위치에도 D2R.exe가 없습니다)";
    return game.dir + " (" + game.how + ")";
}

std::string joinedNames(const std::vector<std::string>& names) {
    if (names.empty()) return "없음";
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

template <class Map>
std::vector<std::string> keysOf(const Map& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(printable(k));
    return out;
}

// A state by what it records, never by its hashes or saved bytes.
std::string describeState(const InstallerState& s) {
    auto recorded = [&](const std::string& rel) { return s.LastOwnedHashes.count(rel) > 0; };
    auto recordsAny = [&](const std::vector<LayoutFile>& layouts, const std::vector<std::string>& sprites) {
        return std::any_of(layouts.begin(), layouts.end(), [&](const LayoutFile& l) { return recorded(l.rel); }) ||
               std::any_of(sprites.begin(), sprites.end(), recorded);
    };
    const bool exitFiles = recordsAny(exitLayoutFiles(), exitSpriteFiles());
    const bool restartFiles = recordsAny(restartLayoutFiles(), restartSpriteFiles());
    std::string text = "데이터 폴더: " + printable(s.DataRoot);
    text += "\r\n상태 형식: " + std::to_string(s.Version);
    text += std::string("\r\nESC 즉시 리방: ") + (s.EscActive ? "ON" : "OFF");
    text += std::string("\r\n인게임 종료버튼 파일 기록: ") + (exitFiles ? "있음" : "없음");
    text += std::string("\r\n인게임 재시작버튼 파일 기록: ") + (restartFiles ? "있음" : "없음");
    text += "\r\nESC 원본 보관: " + joinedNames(keysOf(s.EscBaseline));
    text += "\r\nESC 적용 기록: " + joinedNames(keysOf(s.EscOwnedHash));
    text += "\r\n이 설치기가 쓴 파일 (" + std::to_string(s.LastOwnedHashes.size()) +
            "개): " + joinedNames(keysOf(s.LastOwnedHashes));
    return text;
}

// Every state file this installer folder keeps, read as a state.
std::string everyState(const std::string& installerDir) {
    auto keys = fs::listDir(statesDir(installerDir));
    if (!keys.isOk()) return keys.error().notFound() ? "상태 파일이 없습니다" : unreadable(keys.error());
    std::string text;
    for (const auto& k : keys.value()) {
        if (!k.isDir) continue;
        const std::string path = stateFileOfKey(installerDir, k.name);
        std::string part = "[";
        part += printable(k.name);
        part += "] ";
        auto data = fs::readFile(path);
        if (!data.isOk()) {
            if (data.error().notFound()) continue;
            part += unreadable(data.error());
        } else if (auto decoded = decodeStateBytes(data.value()); !decoded.isOk()) {
            part += "상태 파일 손상: " + decoded.error().text;
        } else {
            part += describeState(decoded.value());
        }
        text += (text.empty() ? "" : "\r\n") + part;
    }
    return text.empty() ? "상태 파일이 없습니다" : text;
}

std::string statePart(const std::string& installerDir, const ReportTarget& t) {
    if (t.typed.empty()) {
        std::string all = "대상 폴더가 없어 이 설치기 폴더의 모든 상태 파일을 보입니다\r\n";
        all += everyState(installerDir);
        return all;
    }
    if (!t.resolved) return "대상 폴더를 찾지 못해 건너뜁니다";
    const std::string& root = t.resolved->DataRoot;
    if (!hasStateFile(installerDir, root, t.resolved->TypedDataRoot))
        return "이 대상의 상태 파일이 없습니다 (이 설치기 폴더로 설치한 적이 없습니다)";
    auto s = LoadState(installerDir, root, t.resolved->TypedDataRoot);
    if (!s.isOk()) return unreadable(s.error());
    return describeState(s.value());
}

// listed gets the backups, for their count and size below.
std::string backupsPart(const Result<std::vector<VerifiedBackup>>& found, const PrivateNames& names,
                        std::optional<std::vector<VerifiedBackup>>& listed) {
    if (!found.isOk()) return unreadable(found.error());
    listed = found.value();
    if (listed->empty()) return "없음";
    std::string text;
    // A backup's folder may be renamed to anything, the user's name too.
    for (const auto& b : *listed)
        text += (text.empty() ? "" : "\r\n") + printable(maskPrivateName(paths::baseName(b.path), names));
    return text;
}

std::string backupSpacePart(const std::optional<std::vector<VerifiedBackup>>& listed) {
    if (!listed) return "백업 목록을 읽지 못해 건너뜁니다";
    // From the manifests, as status counts: no folder of any backup is walked.
    return manifestsSummary(*listed);
}

std::string gameVersionPart(const std::string& game) {
    if (game.empty()) return "게임 폴더를 몰라 읽지 않았습니다";
    return gameVersionText(game);
}

std::string failureLogsPart(const std::string& installerDir, const PrivateNames& names) {
    auto entries = fs::listDir(installerDir);
    if (!entries.isOk()) return unreadable(entries.error());
    std::vector<std::string> logs;
    for (const auto& e : entries.value())
        if (!e.isDir && endsWith(e.name, kFailureLogSuffix)) logs.push_back(e.name);
    if (logs.empty()) return "없음";
    // The names begin with their time in fixed width: newest last by bytes.
    std::sort(logs.rbegin(), logs.rend());
    if (logs.size() > kFailureLogsShown) logs.resize(kFailureLogsShown);
    std::string text;
    for (const auto& n : logs) {
        text += (text.empty() ? "" : "\r\n") + std::string("--- ") + printable(maskPrivateName(n, names)) + " ---\r\n";
        auto tail = fs::readTail(paths::join(installerDir, n), kFailureLogMaxBytes);
        if (!tail.isOk()) {
            text += unreadable(tail.error());
            continue;
        }
        if (tail.value().truncated) text += "(앞부분 생략)\r\n";
        // The log's own lines, control characters but the line ends made safe.
        std::string body;
        for (const auto& line : shownLines(tail.value().bytes, tail.value().truncated, nullptr, SIZE_MAX, names))
            body += line + "\r\n";
        text += body;
    }
    return text;
}

std::string gameLogPart(const std::string& game, const PrivateNames& names) {
    if (game.empty()) return "게임 폴더를 몰라 읽지 않았습니다";
    GameLog log = readGameLog(game);
    const std::string& path = log.path;
    auto& tail = log.tail;
    if (!tail.isOk()) {
        if (tail.error().notFound()) return path + " 파일이 없습니다";
        return unreadable(tail.error());
    }
    std::string text = path;
    if (tail.value().truncated) text += " (끝의 " + std::to_string(kGameLogTailBytes >> 20) + " MiB만 읽었습니다)";
    auto lines = fileNotFoundLines(tail.value().bytes, tail.value().truncated, kGameLogLines, names);
    if (lines.empty()) return text + "\r\n\"File not found\" 줄이 없습니다";
    for (const auto& l : lines) text += "\r\n" + l;
    return text;
}

}  // namespace

std::string buildReport(const std::string& installerDir, const std::string& targetText, const PrivateNames& names,
                        ShownIn shownIn) {
    const ReportTarget target = resolveForReport(targetText);
    std::optional<GameCheck> checked;
    GameFolder game;
    std::string text = "진단 정보 (도움을 요청할 때 이 내용을 그대로 보내 주세요)\r\n\r\n";
    text += section("설치기", [] { return installerPart(); });
    text += section("Windows 버전", [] { return windowsVersionText(); });
    text += section("관리자 권한", [] {
        return processElevated() ? std::string("예 (관리자 권한으로 실행 중)") : std::string("아니오");
    });
    text += section("설치기 폴더", [&] { return installerDir; });
    text += section("설치 원본 검사", [&] { return inspectPart(installerDir); });
    text += section("대상 폴더", [&] { return targetPart(target); });
    // One listing for every part that names backups.
    Result<std::vector<VerifiedBackup>> found = makeError("백업 목록을 읽지 못했습니다");
    try {
        found = listVerifiedBackups(installerDir, "", std::nullopt);
    } catch (const std::exception& e) {
        found = makeError(std::string("이 항목을 읽지 못했습니다: ") + e.what());
    }
    std::string escDetails;
    text += section("설치 상태와 게임 검사", [&] { return statusPart(installerDir, target, checked, escDetails, found, shownIn); });
    // What status says of ESC in one sentence, file by file.
    text += section("ESC 즉시 리방 세부", [&] {
        return escDetails.empty() ? std::string("설치 상태를 읽지 못해 건너뜁니다") : escDetails;
    });
    text += section("게임 폴더", [&] {
        game = knownGameFolder(target, checked);
        return gamePart(game);
    });
    text += section("게임 버전 (D2R.exe)", [&] { return gameVersionPart(game.dir); });
    text += section("상태 파일 (옵션과 ESC, 해시 제외)", [&] { return statePart(installerDir, target); });
    std::optional<std::vector<VerifiedBackup>> backups;
    text += section("검증된 백업 (최신순)", [&] { return backupsPart(found, names, backups); });
    text += section("백업 개수와 크기", [&] { return backupSpacePart(backups); });
    text += section("실패 로그 (최신 3개)", [&] { return failureLogsPart(installerDir, names); });
    text += section("게임 로그 (blz-log.txt의 File not found, 마지막 20줄)", [&] { return gameLogPart(game.dir, names); });
    text.resize(text.size() - 2);  // the last part's blank line: the report ends with its last line
    return withCrLf(maskPrivate(text, names));
}

workResult performReport(const std::string& installerDir, const std::string& targetText, ShownIn shownIn) {
    return runAction(Action::Report, installerDir, nullptr, [&](ActionRun&) {
        workResult r;
        r.msg = buildReport(installerDir, targetText, currentPrivateNames(), shownIn);
        // Seconds in the name; a second report within the same second takes
        // the next free number rather than replacing the first.
        const std::string stem = "진단정보_" + timestampName().substr(0, 17);
        std::string content = "\xEF\xBB\xBF";  // the byte-order mark that tells Notepad it is UTF-8
        content += r.msg;
        Status saved;
        for (int n = 1; n <= 100; ++n) {
            std::string name = stem;
            if (n > 1) {
                name += '_';
                name += std::to_string(n);
            }
            name += ".txt";
            const std::string path = paths::join(installerDir, name);
            saved = fs::writeFile(path, content, fs::CreateMode::CreateNew, true);
            if (saved.ok()) {
                r.file = path;
                break;
            }
            if (!saved.error().alreadyExists()) break;
        }
        if (saved.failed()) r.err = Error{"진단 정보 파일을 저장하지 못했습니다: " + saved.text(), saved.error().sysCode};
        return r;
    });
}

}  // namespace d2r
