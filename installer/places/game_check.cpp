#include "installer/places/game_check.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/game_log.h"
#include "installer/places/game_version.h"
#include "platform/case_fold.h"
#include "platform/file_version.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/processes.h"

namespace d2r {

namespace {

constexpr const char* kGameExe = "D2R.exe";
constexpr const char* kMayNotLoad = ". 이 파일이 없으면 게임이 모드를 불러오지 못할 수 있습니다";
constexpr const char* kSavesRoot = "%USERPROFILE%\\Saved Games\\Diablo II Resurrected\\mods\\";

// The mod's folders as the game looks them up: <game>\mods\N\N.mpq\data.
struct ModFolders {
    std::string mpqDir, modDir, modsDir, gameDir;
};

ModFolders foldersOf(const std::string& dataRoot) {
    ModFolders f;
    f.mpqDir = paths::dirName(dataRoot);
    f.modDir = paths::dirName(f.mpqDir);
    f.modsDir = paths::dirName(f.modDir);
    f.gameDir = paths::dirName(f.modsDir);
    return f;
}

// The heading names the mod folder; a line names a file inside it by its path
// below it (in full only where there is no mod folder to name).
std::string insideMod(const ModFolders& f, const std::string& modName, const std::string& name) {
    return (modName.empty() ? f.mpqDir : paths::baseName(f.mpqDir)) + "\\" + name;
}

CheckLine gameFolderLine(const GameCheck& c) {
    if (!c.gameDir.empty()) return {Standing::Fine, "게임 폴더", "정상 (" + c.gameDir + ")", ""};
    CheckLine line{Standing::Problem, "게임 폴더",
                   "이 모드 폴더는 D2R.exe가 있는 게임 폴더의 mods 폴더 안에 있지 않습니다. 게임은 <게임 폴더>\\mods\\" +
                       c.modName + " 에서 모드를 찾습니다",
                   ""};
    if (c.detectedGameDir.empty()) {
        line.detail += ". 게임 폴더를 찾지 못했습니다";
        line.fix = "모드 폴더를 게임 폴더(D2R.exe가 있는 폴더)의 mods 폴더로 옮기세요";
    } else {
        line.detail += ". 찾은 게임 폴더: " + c.detectedGameDir;
        line.fix = "모드 폴더를 " + c.detectedGameDir + "\\mods\\" + c.modName + " 로 옮기세요";
    }
    return line;
}

CheckLine namesLine(const std::string& modName, const ModFolders& f) {
    const std::string mpqName = paths::baseName(f.mpqDir);
    if (modName.empty())
        return {Standing::Problem, "폴더 이름", f.mpqDir + " 폴더가 모드 폴더 안에 있지 않습니다",
                "게임이 찾는 mods\\<모드 이름>\\<모드 이름>.mpq 모양으로 폴더를 옮기세요"};
    if (equalFoldUnicode(mpqName, modName + ".mpq"))
        return {Standing::Fine, "폴더 이름", "정상 (" + modName + "\\" + mpqName + ")", ""};
    return {Standing::Problem, "폴더 이름",
            "-mod " + modName + " 이면 게임은 " + modName + "\\" + modName + ".mpq 를 찾지만, 이 폴더는 " + mpqName +
                " 입니다",
            mpqName + " 폴더의 이름을 " + modName + ".mpq 로 바꾸세요"};
}

// The modinfo.json line; savePath gets "savepath" when the file has it.
CheckLine modInfoLine(const ModFolders& f, const std::string& modName, std::string& savePath) {
    const std::string path = paths::join(f.mpqDir, kModInfoName);
    const std::string shown = insideMod(f, modName, kModInfoName);
    const std::string example = "{\"name\": \"" + (modName.empty() ? std::string("<모드 이름>") : modName) +
                                "\", \"savepath\": \"" + (modName.empty() ? std::string("<모드 이름>") : modName) + "/\"}";
    CheckLine line{Standing::Problem, kModInfoName, "", ""};
    // Read within a bound: a huge file, or a link to a device that never
    // ends, must cost the check nothing.
    auto head = fs::readHead(path, kModInfoMaxBytes);
    if (!head.isOk()) {
        if (head.error().notFound()) {
            line.detail = "없습니다 (" + shown + ")" + kMayNotLoad;
            line.fix = shown + " 파일을 " + example + " 내용으로 만드세요";
        } else {
            line.detail = "읽을 수 없습니다 (" + head.error().text + ")" + kMayNotLoad;
            line.fix = "파일을 열고 있는 프로그램을 닫거나 파일의 권한을 확인하세요";
        }
        return line;
    }
    if (head.value().kind != fs::FileKind::File || head.value().truncated) {
        if (head.value().kind == fs::FileKind::Folder)
            line.detail = "파일이 아니라 폴더입니다 (" + shown + ")" + kMayNotLoad;
        else if (head.value().kind == fs::FileKind::Other)
            line.detail = "보통 파일이 아닙니다 (장치나 파이프로 이어집니다: " + shown + ")" + kMayNotLoad;
        else
            line.detail = "1 MiB가 넘어 읽지 않았습니다 (" + shown +
                          "). modinfo.json은 name과 savepath만 담은 몇 줄짜리 파일입니다" + kMayNotLoad;
        line.fix = shown + " 자리에 " + example + " 내용의 보통 파일을 두세요";
        return line;
    }
    auto doc = parseJSONC(head.value().bytes);
    if (!doc.isOk()) {
        line.detail = "JSON으로 읽을 수 없습니다 (" + doc.error().text + ")" + kMayNotLoad;
        line.fix = shown + " 파일을 " + example + " 모양으로 고치세요";
        return line;
    }
    const JSONObject* obj = doc.value().asObject();
    const std::string* name = stringMember(obj, "name");
    const std::string* save = stringMember(obj, "savepath");
    if (save) savePath = *save;
    if (name && save && !modName.empty() && !equalFoldUnicode(*name, modName)) {
        line.standing = Standing::Look;
        line.detail = "name \"" + printable(*name) + "\"이 모드 폴더 이름 \"" + modName + "\"과 다릅니다";
        line.fix = "게임은 -mod " + modName + " 으로 mods\\" + modName + " 폴더를 찾으니 name을 \"" + modName +
                   "\"으로 맞추세요";
        return line;
    }
    if (name && save) {
        line.standing = Standing::Fine;
        line.detail = "정상 (name \"" + printable(*name) + "\", savepath \"" + printable(*save) + "\")";
        return line;
    }
    std::string missing = !name && !save ? "\"name\"과 \"savepath\"" : !name ? "\"name\"" : "\"savepath\"";
    line.detail = missing + " 문자열이 없습니다 (" + shown + ")" + kMayNotLoad;
    line.fix = shown + " 파일에 " + missing + " 문자열을 넣으세요 (예: " + example + ")";
    return line;
}

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Whether savepath leaves the mods folder of the saves: an absolute path (a
// drive, a root, a share) or a ".." element.
enum class SaveShape { Plain, Absolute, Climbs };
SaveShape saveShape(const std::string& savePath) {
    if (!savePath.empty() && (isSlash(savePath[0]) || savePath.find(':') != std::string::npos))
        return SaveShape::Absolute;
    size_t start = 0;
    for (size_t i = 0; i <= savePath.size(); ++i) {
        if (i == savePath.size() || isSlash(savePath[i])) {
            if (savePath.compare(start, i - start, "..") == 0 && i - start == 2) return SaveShape::Climbs;
            start = i + 1;
        }
    }
    return SaveShape::Plain;
}

// The folder Windows opens for a path with ".." in it: each ".." takes the
// element before it away. "" when it climbs above the first element.
std::string resolvedDots(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            const std::string part = path.substr(start, i - start);
            start = i + 1;
            if (part.empty() || part == ".") continue;
            if (part != "..") {
                parts.push_back(part);
            } else if (parts.size() > 1) {
                parts.pop_back();
            } else {
                return "";
            }
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "\\") + p;
    return out;
}

// Where the game saves the mod's characters: savepath put after the saves'
// mods folder, as the game builds it (either slash is a separator to
// Windows, so both are shown as it reads them).
CheckLine savesLine(const std::string& savePath, const std::string& modName) {
    std::string shown = printable(savePath);
    for (char& ch : shown)
        if (ch == '/') ch = '\\';
    const std::string built = kSavesRoot + shown;
    CheckLine line{Standing::Look, "저장 위치", "", ""};
    line.fix = "savepath를 \"" + (modName.empty() ? std::string("<모드 이름>") : modName) +
               "/\" 처럼 폴더 이름 하나로 바꾸세요";
    switch (saveShape(savePath)) {
        case SaveShape::Plain: return {Standing::Fine, "저장 위치", "이 모드의 캐릭터는 " + built + " 에 저장됩니다", ""};
        case SaveShape::Absolute:
            line.detail = "savepath \"" + printable(savePath) +
                          "\"는 절대 경로입니다. 게임은 savepath를 저장 폴더의 mods 폴더 뒤에 붙여 " + built +
                          " 를 만드는데, 이것은 올바른 폴더가 아니어서 캐릭터가 어디에 저장될지 알 수 없습니다";
            return line;
        case SaveShape::Climbs: {
            const std::string lands = resolvedDots(built);
            line.detail = "savepath \"" + printable(savePath) + "\"에 ..가 있어 게임이 만드는 " + built + " 는 실제로 " +
                          (lands.empty() ? std::string("%USERPROFILE% 밖의 폴더") : lands) +
                          "이고, 저장 폴더의 mods 폴더 밖입니다. 게임이나 다른 모드의 캐릭터와 섞일 수 있습니다";
            return line;
        }
    }
    return line;
}

// The game's complaints about this mod's files, one problem line each with
// what to do below it; nothing when its log is not there (a game never
// started has none). Other files' lines are the report's. A file the game
// missed that lies in the target now (put back since) is no problem: the
// game loads it at its next start.
std::vector<CheckLine> gameLogLines(const std::string& gameDir, const std::string& dataRoot,
                                    const std::string& modName, std::vector<std::string>& missing) {
    GameLog log = readGameLog(gameDir);
    if (!log.tail.isOk()) {
        if (log.tail.error().notFound()) return {};
        return {{Standing::Look, "게임 로그", log.path + " 파일을 읽지 못했습니다 (" + log.tail.error().text + ")", ""}};
    }
    const auto named = modFilesNotFound(log.tail.value().bytes, log.tail.value().truncated, managedPaths().size(), modName);
    std::vector<std::string> presentNow;
    for (const auto& rel : named) {
        auto at = safeJoin(dataRoot, rel);
        const bool there = at.isOk() && fs::exists(at.value()) && !fs::isDir(at.value());
        if (there) {
            presentNow.push_back(rel);
        } else if (missing.size() < kModComplaintsShown) {
            missing.push_back(rel);
        }
    }
    std::vector<CheckLine> out;
    for (const auto& rel : missing)
        out.push_back({Standing::Problem, "게임 로그", "게임이 이 모드의 파일을 찾지 못했습니다: " + rel,
                       "[설치]를 다시 실행하거나 모드 폴더에 이 파일이 있는지 확인하세요"});
    if (!presentNow.empty()) {
        std::string list;
        for (size_t i = 0; i < presentNow.size() && i < kModComplaintsShown; ++i) list += (i ? ", " : "") + presentNow[i];
        if (presentNow.size() > kModComplaintsShown) list += " 외 " + std::to_string(presentNow.size() - kModComplaintsShown) + "개";
        out.push_back({Standing::Fine, "게임 로그",
                       "게임이 찾지 못했던 파일이 지금은 모드 폴더에 있습니다: " + list + " (게임을 다시 시작하면 불러옵니다)",
                       ""});
    }
    if (out.empty())
        out.push_back({Standing::Fine, "게임 로그", "이 모드의 파일을 찾지 못했다는 줄이 없습니다 (" + log.path + ")", ""});
    return out;
}

// Whether the target's HUD panel hud holds an entry of this mod.
bool holdsOurHudEntry(const std::string& dataRoot, const std::string& hud) {
    auto text = readUnder(dataRoot, hud);
    if (!text.isOk()) return false;
    auto doc = parseJSONC(text.value());
    if (!doc.isOk()) return false;
    const JSONValue* children = member(doc.value().asObject(), "children");
    if (!children || !children->asArray()) return false;
    for (const auto& child : *children->asArray()) {
        const std::string* name = stringMember(child.asObject(), "name");
        if (name && (*name == kHudExitEntry || *name == kHudRestartEntry)) return true;
    }
    return false;
}

// Whether a gamepad player sees the mod: in controller mode the game reads
// the layouts of the controller folder, which only a source with the
// controller family brings.
CheckLine controllerLine(const std::string& dataRoot) {
    const char* label = "컨트롤러";
    if (holdsOurHudEntry(dataRoot, controllerTwin(rel::kHudPanel)))
        return {Standing::Fine, label, "이 모드의 버튼과 ESC 즉시 리방이 컨트롤러 레이아웃에도 있습니다", ""};
    if (holdsOurHudEntry(dataRoot, rel::kHudPanel))
        return {Standing::Look, label,
                "이 설치 원본에는 컨트롤러 레이아웃이 없어, 게임패드로 하는 플레이어에게는 이 모드의 버튼이 보이지 "
                "않습니다 (버튼은 키보드·마우스용 레이아웃에만 있습니다)",
                "게임패드로 한다면 컨트롤러 레이아웃이 들어 있는 이 모드의 릴리스로 다시 설치하세요"};
    return {Standing::Fine, label, "이 모드의 버튼이 키보드·마우스용에도 컨트롤러용에도 설치되어 있지 않습니다", ""};
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "\r\n" + l;
    return out;
}

}  // namespace

std::string modNameOf(const std::string& dataRoot) { return paths::baseName(foldersOf(dataRoot).modDir); }

std::string gameFolderOf(const std::string& dataRoot) {
    const ModFolders f = foldersOf(dataRoot);
    const bool underMods = equalFoldUnicode(paths::baseName(f.modsDir), "mods") && f.gameDir != f.modsDir;
    return underMods && validD2RRoot(f.gameDir) ? f.gameDir : std::string();
}

std::string gameVersionText(const std::string& gameDir, std::string* version) {
    const std::string exe = paths::join(gameDir, kGameExe);
    auto v = fileVersion(exe);
    if (!v.isOk()) return "알 수 없음 (" + exe + ": " + v.error().text + ")";
    if (version) *version = v.value();
    return shownVersion(v.value()) + " (" + exe + ")";
}

std::string foundGameDir(const GameCheck& check) {
    return check.gameDir.empty() ? check.detectedGameDir : check.gameDir;
}

GameCheck checkGameLoad(const std::string& dataRoot) {
    const ModFolders f = foldersOf(dataRoot);
    GameCheck c;
    c.modDir = f.modDir;
    c.modName = modNameOf(dataRoot);
    c.gameDir = gameFolderOf(dataRoot);
    c.detectedGameDir = detectD2RInstallDir();
    c.gameRunning = processRunning(kGameExe);

    c.lines.push_back(gameFolderLine(c));
    const std::string game = foundGameDir(c);
    if (!game.empty()) {
        const std::string version = gameVersionText(game, &c.gameVersion);
        // Not knowing the version costs the player nothing now; only a later
        // update goes unnoticed.
        c.lines.push_back({c.gameVersion.empty() ? Standing::Look : Standing::Fine, "게임 버전", version, ""});
        // After a patch the game's build moves on and a mod's stamp of it
        // stays behind: the game then asks about its data at every start.
        if (auto stamp = dataVersionLine(dataRoot, insideMod(f, c.modName, "data\\global\\dataversionbuild.txt"),
                                         c.gameVersion))
            c.lines.push_back(std::move(*stamp));
    }
    c.lines.push_back(namesLine(c.modName, f));
    c.lines.push_back(modInfoLine(f, c.modName, c.savePath));
    if (!c.savePath.empty()) c.lines.push_back(savesLine(c.savePath, c.modName));
    if (!game.empty()) {
        for (auto& line : gameLogLines(game, dataRoot, c.modName, c.missingModFiles)) c.lines.push_back(std::move(line));
    }
    // Nothing is refused while the game runs; the player only has to restart it.
    c.lines.push_back(c.gameRunning ? CheckLine{Standing::Look, "게임 실행", "D2R.exe가 실행 중입니다",
                                                "바뀐 내용은 게임을 다시 시작하면 적용됩니다"}
                                    : CheckLine{Standing::Fine, "게임 실행", "D2R.exe가 실행 중이 아닙니다", ""});
    c.lines.push_back(controllerLine(dataRoot));
    return c;
}

std::string quotedArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    return quotedCommandLineArgument(arg);
}

std::string launchArguments(const std::string& modName) { return "-mod " + quotedArgument(modName) + " -txt"; }

std::string launchWarning(const std::string& modName) {
    if (modName.empty() || modName[0] != '-') return "";
    return "주의: 모드 폴더 이름 \"" + printable(modName) +
           "\"이 -로 시작해 게임은 이것을 모드 이름이 아닌 다른 인수로 읽습니다. 모드 폴더(와 그 안의 .mpq 폴더)의 "
           "이름을 -로 시작하지 않게 바꾸세요";
}

std::vector<std::string> launchLines(const std::string& modName) {
    if (modName.empty()) return {};
    std::vector<std::string> lines{"게임 실행 인수: " + launchArguments(modName)};
    if (const std::string warning = launchWarning(modName); !warning.empty()) lines.push_back(warning);
    lines.push_back("- Battle.net 앱: 디아블로 II: 레저렉션 → 톱니바퀴 → 게임 설정 → 추가 명령줄 인수");
    lines.push_back("- Steam: 라이브러리 → 속성 → 시작 옵션");
    return lines;
}

std::string launchText(const std::string& modName) { return joinLines(launchLines(modName)); }

std::string gameCheckText(const GameCheck& check) {
    std::string out = launchText(check.modName) + "\r\n게임에서 불러오는지 확인 (참고용, 모드 폴더: " + check.modDir + "):";
    for (const auto& l : check.lines) out += "\r\n" + markedLine(l);
    return out;
}

std::string gameCheckNotice(const GameCheck& check) {
    return anyToSee(check.lines) ? "\r\n게임 검사: " + standingCount(check.lines) : std::string();
}

}  // namespace d2r
