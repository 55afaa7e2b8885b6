#include "installer/places/game_check.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/json/jsonc.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/processes.h"

namespace d2r {

namespace {

constexpr const char* kGameExe = "D2R.exe";
constexpr const char* kModInfo = "modinfo.json";
constexpr const char* kMayNotLoad = ". 이 파일이 없으면 게임이 모드를 불러오지 못할 수 있습니다";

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
    const std::string path = paths::join(f.mpqDir, kModInfo);
    const std::string shown = insideMod(f, modName, kModInfo);
    const std::string example = "{\"name\": \"" + (modName.empty() ? std::string("<모드 이름>") : modName) +
                                "\", \"savepath\": \"" + (modName.empty() ? std::string("<모드 이름>") : modName) + "/\"}";
    CheckLine line{Standing::Problem, kModInfo, "", ""};
    auto text = fs::readFile(path);
    if (!text.isOk()) {
        if (text.error().notFound()) {
            line.detail = "없습니다 (" + shown + ")" + kMayNotLoad;
            line.fix = shown + " 파일을 " + example + " 내용으로 만드세요";
        } else {
            line.detail = "읽을 수 없습니다 (" + text.error().text + ")" + kMayNotLoad;
            line.fix = "파일을 열고 있는 프로그램을 닫거나 파일의 권한을 확인하세요";
        }
        return line;
    }
    auto doc = parseJSONC(text.value());
    if (!doc.isOk()) {
        line.detail = "JSON으로 읽을 수 없습니다 (" + doc.error().text + ")" + kMayNotLoad;
        line.fix = shown + " 파일을 " + example + " 모양으로 고치세요";
        return line;
    }
    const JSONObject* obj = doc.value().asObject();
    const std::string* name = stringMember(obj, "name");
    const std::string* save = stringMember(obj, "savepath");
    if (save) savePath = *save;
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

CheckLine savesLine(const std::string& savePath) {
    std::string shown = printable(savePath);
    for (char& ch : shown)
        if (ch == '/') ch = '\\';
    return {Standing::Fine, "저장 위치",
            "이 모드의 캐릭터는 %USERPROFILE%\\Saved Games\\Diablo II Resurrected\\mods\\" + shown + " 에 저장됩니다",
            ""};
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

GameCheck checkGameLoad(const std::string& dataRoot) {
    const ModFolders f = foldersOf(dataRoot);
    GameCheck c;
    c.modDir = f.modDir;
    c.modName = modNameOf(dataRoot);
    c.gameDir = gameFolderOf(dataRoot);
    c.detectedGameDir = detectD2RInstallDir();
    c.gameRunning = processRunning(kGameExe);

    c.lines.push_back(gameFolderLine(c));
    c.lines.push_back(namesLine(c.modName, f));
    c.lines.push_back(modInfoLine(f, c.modName, c.savePath));
    if (!c.savePath.empty()) c.lines.push_back(savesLine(c.savePath));
    // Nothing is refused while the game runs; the player only has to restart it.
    c.lines.push_back(c.gameRunning ? CheckLine{Standing::Look, "게임 실행", "D2R.exe가 실행 중입니다",
                                                "바뀐 내용은 게임을 다시 시작하면 적용됩니다"}
                                    : CheckLine{Standing::Fine, "게임 실행", "D2R.exe가 실행 중이 아닙니다", ""});
    c.lines.push_back({Standing::Fine, "컨트롤러",
                       "HUD 버튼과 ESC 즉시 리방은 키보드·마우스용 레이아웃에 있어 컨트롤러 모드에서는 보이지 않습니다",
                       ""});
    return c;
}

std::string launchArguments(const std::string& modName) { return "-mod " + modName + " -txt"; }

std::vector<std::string> launchLines(const std::string& modName) {
    if (modName.empty()) return {};
    return {
        "게임 실행 인수: " + launchArguments(modName),
        "- Battle.net 앱: 디아블로 II: 레저렉션 → 톱니바퀴 → 게임 설정 → 추가 명령줄 인수",
        "- Steam: 라이브러리 → 속성 → 시작 옵션",
    };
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
