// Targets in each standing of each part that status and the game check
// report, with the marked lines (and the fix below a problem) that the report
// must hold, and the count below its summary. The command line and the
// window's status box are held to the same table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

namespace statusmarks {

// A mod folder "Velmod" in a game's mods folder (D2R.exe beside it), with
// the other mod's files and a modinfo.json the game loads, so that a case
// changes only what it is about.
struct Stage {
    std::string gameDir;
    std::string modDir;    // <game>\mods\Velmod
    std::string dataRoot;  // <mod>\Velmod.mpq\data
    std::function<void(const d2r::Options&)> install;

    explicit Stage(const std::string& root)
        : gameDir(root + "\\게임"), modDir(gameDir + "\\mods\\Velmod"), dataRoot(modDir + "\\Velmod.mpq\\data") {}
    std::string at(const std::string& rel) const { return d2r::safeJoin(dataRoot, rel).value(); }
    std::string modInfo() const { return modDir + "\\Velmod.mpq\\modinfo.json"; }
    // The mod as the player has it before the case: nothing of ours in it.
    void layOut() const {
        testsupport::removeTree(modDir);
        testscene::layOutOtherMod(modDir);
        // A game whose version reads, so that only what a case changes needs a look.
        testsupport::writeBytes(gameDir + "\\D2R.exe",
                                testsupport::readBytes(testsupport::siblingExe("fixtures\\d2r_1_6_80273_0\\D2R.exe")));
        testsupport::writeBytes(modInfo(), "{\"name\": \"Velmod\", \"savepath\": \"Velmod/\"}");
    }
};

// Every case that installs does so from a source without the controller
// layouts, so its game check has the controller line's look among its counts.
struct Case {
    const char* name;
    std::function<void(const Stage&)> arrange;
    std::string count;               // the line below the summary
    std::vector<std::string> lines;  // each a marked line, with its fix line where it has one
};

// The target as the case has it, with no record of an earlier case in the
// installer's folder.
inline void arrange(const Stage& stage, const Case& c, const std::string& installerDir) {
    testsupport::removeTree(installerDir + "\\installer_state");
    stage.layOut();
    c.arrange(stage);
}

inline const std::string kFixForeign =
    "\r\n    해결: 이 모드의 파일이 아닌 파일은 [설치]가 덮어쓰지 않으니 직접 옮긴 뒤 [설치]하거나, [제거]로 이 모드를 빼세요";
inline const std::string kHudBoth = "[정상] HUD 항목: 종료(OpenQuickExitHud) 있음, 재시작(OpenQuickRestartHud) 있음";
inline const std::string kEscOffLine = "[정상] ESC 즉시 리방: 꺼져 있음 (두 일시정지 레이아웃에 이 모드의 변경 없음)";

// The HUD panel without the entry called name.
inline void dropHudEntry(const Stage& s, const std::string& name) {
    auto doc = d2r::parseJSONC(testsupport::readBytes(s.at(d2r::rel::kHudPanel)));
    ASSERT_TRUE(doc.isOk());
    d2r::JSONArray* children = (*doc.value().asObject())["children"].asArray();
    ASSERT_NE(children, nullptr);
    std::erase_if(*children, [&](const d2r::JSONValue& c) {
        const std::string* n = d2r::stringMember(c.asObject(), "name");
        return n && *n == name;
    });
    testsupport::writeBytes(s.at(d2r::rel::kHudPanel), d2r::marshalJSON(doc.value()).value());
}

// The restart feature's files but its HUD layout, as status lists them.
inline std::string othersOfRestart() {
    std::string out;
    auto add = [&](const std::string& rel) {
        if (rel != d2r::rel::kQuickRestartHud) out += (out.empty() ? "" : ", ") + rel;
    };
    for (const auto& l : d2r::restartLayoutFiles()) add(l.rel);
    for (const auto& rel : d2r::restartSpriteFiles()) add(rel);
    return out;
}

inline std::vector<Case> cases() {
    using d2r::rel::kQuickRestartHud;
    const auto installed = [](const Stage& s) { s.install(testscene::kEscOff); };
    const std::string exitLayout = d2r::exitLayoutFiles()[0].rel;
    const std::string exitSprite = d2r::exitSpriteFiles()[0];
    return {
        {"nothing installed", [](const Stage&) {}, "문제 0, 확인 0",
         {"[정상] HUD 항목: 종료(OpenQuickExitHud) 없음, 재시작(OpenQuickRestartHud) 없음",
          "[정상] 종료버튼 파일: 4개 중 0개 있음", "[정상] 재시작 버튼 배열: 파일 없음", kEscOffLine,
          "[정상] 게임 폴더: 정상 (", "[정상] modinfo.json: 정상 (name \"Velmod\", savepath \"Velmod/\")"}},
        {"installed with the window's options", installed, "문제 0, 확인 1 (컨트롤러)",
         {kHudBoth, "[정상] 종료버튼 파일: 4개 중 4개 있음, 있는 파일은 모두 이 모드의 파일",
          "[정상] 재시작버튼 파일: 12개 중 12개 있음, 있는 파일은 모두 이 모드의 파일",
          "[정상] 빠른 게임 생성 파일: 1개 중 1개 있음, 있는 파일은 모두 이 모드의 파일",
          "[정상] 재시작 버튼 배열: 정배열 (일반-악몽-지옥)", kEscOffLine}},
        {"an exit sprite replaced by someone else",
         [=](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::writeBytes(s.at(exitSprite), "someone else's sprite");
         },
         "문제 1, 확인 1 (종료버튼 파일, 컨트롤러)",
         {"[문제] 종료버튼 파일: 4개 중 4개 있음; 이 모드의 파일이 아님(다른 모드나 사용자가 바꿈): " + exitSprite +
          kFixForeign}},
        {"an exit layout deleted",
         [=](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::removeTree(s.at(exitLayout));
         },
         "문제 1, 확인 1 (종료버튼 파일, 컨트롤러)",
         {"[문제] 종료버튼 파일: 4개 중 3개 있음, 있는 파일은 모두 이 모드의 파일; 없음: " + exitLayout +
          "\r\n    해결: [설치]를 다시 실행하면 없거나 바뀐 파일을 되돌립니다"}},
        {"the exit entry taken out of the HUD panel",
         [](const Stage& s) {
             s.install(testscene::kEscOff);
             dropHudEntry(s, d2r::kHudExitEntry);
         },
         "문제 1, 확인 1 (HUD 항목, 컨트롤러)",
         {"[문제] HUD 항목: 종료(OpenQuickExitHud) 없음, 재시작(OpenQuickRestartHud) 있음\r\n    해결: [설치]를 다시 "
          "실행하면 없는 HUD 항목을 넣습니다"}},
        {"a HUD panel that is no JSON, nothing installed",
         [](const Stage& s) { testsupport::writeBytes(s.at(d2r::rel::kHudPanel), "{ \"children\": [ broken"); },
         "문제 0, 확인 1 (HUD 항목)",
         {"[확인] HUD 항목: 종료(OpenQuickExitHud) 없음, 재시작(OpenQuickRestartHud) 없음 (HUD 파일을 JSON으로 읽을 수 "
          "없습니다)\r\n    해결: global/ui/layouts/hudpanelhd.json 파일을 준 모드를 다시 설치하거나 JSON 오류를 고치세요"}},
        {"the restart HUD deleted",
         [](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::removeTree(s.at(kQuickRestartHud));
         },
         "문제 2, 확인 1 (재시작버튼 파일, 재시작 버튼 배열, 컨트롤러)",
         {"[문제] 재시작 버튼 배열: 파일 없음\r\n    해결: [설치]를 다시 실행하면 재시작 버튼 파일과 배열을 되돌립니다"}},
        {"another mod's restart HUD, nothing installed",
         [](const Stage& s) { testsupport::writeBytes(s.at(kQuickRestartHud), "{\"name\": \"OtherModRestart\"}"); },
         "문제 0, 확인 2 (재시작버튼 파일, 재시작 버튼 배열)",
         {"[확인] 재시작버튼 파일: 12개 중 1개 있음; 없음: " + othersOfRestart() +
              "; 이 모드의 파일이 아님(다른 모드나 사용자가 바꿈): " + std::string(kQuickRestartHud),
          "[확인] 재시작 버튼 배열: 알 수 없음"}},
        {"the ESC change replaced in a pause layout",
         [](const Stage& s) {
             s.install(testscene::kEscOn);
             testsupport::writeBytes(s.at(d2r::rel::kPauseLayout),
                                     testsupport::readBytes(d2r::safeJoin(testsupport::otherModDataDir(),
                                                                          d2r::rel::kPauseLayout)
                                                                .value()));
         },
         "문제 1, 확인 1 (ESC 즉시 리방, 컨트롤러)",
         {"[문제] ESC 즉시 리방: 켜져 있지만 온전하지 않음 (global/ui/layouts/pauselayouthd.json ESC 변경 없음)\r\n"
          "    해결: [설치]를 "
          "ESC로 즉시 리방을 켜고 다시 실행하면 ESC 변경을 다시 적용합니다"}},
        {"modinfo.json missing",
         [=](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::removeTree(s.modInfo());
         },
         "문제 1, 확인 1 (modinfo.json, 컨트롤러)",
         {kHudBoth,
          "[문제] modinfo.json: 없습니다 (Velmod.mpq\\modinfo.json). 이 파일이 없으면 게임이 모드를 불러오지 못할 수 "
          "있습니다\r\n    해결: Velmod.mpq\\modinfo.json 파일을 {\"name\": \"Velmod\", \"savepath\": \"Velmod/\"} 내용으로 "
          "만드세요"}},
        {"the mod outside the game's folder",
         [=](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::removeTree(s.gameDir + "\\D2R.exe");
         },
         "문제 1, 확인 2 (게임 폴더, 게임 버전 기록, 컨트롤러)",
         {"[확인] 게임 버전 기록: 설치할 때 1.6.80273.0 (게임 폴더를 찾지 못해 지금 게임 버전과 비교할 수 없습니다)",
          "[문제] 게임 폴더: 이 모드 폴더는 D2R.exe가 있는 게임 폴더의 mods 폴더 안에 있지 않습니다. 게임은 <게임 "
          "폴더>\\mods\\Velmod 에서 모드를 찾습니다. 게임 폴더를 찾지 못했습니다\r\n    해결: 모드 폴더를 게임 "
          "폴더(D2R.exe가 있는 폴더)의 mods 폴더로 옮기세요"}},
        {"the mod's data version stamp of another build than the game's",
         [=](const Stage& s) {
             s.install(testscene::kEscOff);
             testsupport::writeBytes(s.at("global/dataversionbuild.txt"), "84219\r\n");
         },
         "문제 0, 확인 2 (데이터 버전, 컨트롤러)",
         {"[확인] 데이터 버전: 모드 데이터 버전 84219, 게임 빌드 80273 (Velmod.mpq\\data\\global\\dataversionbuild.txt): "
          "서로 달라 게임을 시작할 때 데이터 버전이 맞지 않는다는 창(Data version mismatch detected)이 뜰 수 있습니다\r\n"
          "    해결: 모드의 최신 릴리스를 받아 설치하세요. 그 창은 닫으면 그대로 플레이할 수 있습니다"}},
    };
}

// Whether the report holds line as a whole line (a line that ends in "(" is
// the start of one).
inline bool holdsLine(const std::string& report, const std::string& line) {
    const std::string text = "\r\n" + report + "\r\n";
    return text.find("\r\n" + line + (line.back() == '(' ? "" : "\r\n")) != std::string::npos;
}

}  // namespace statusmarks
