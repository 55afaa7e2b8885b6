/*
 * Builds the Korean hint lines that go with a result and places such a line inside the result's
 * text. The hint after an install offers the shortcut only when the result has a game folder.
 * targetFix resolves the typed text again and, when that fails, picks its sentence by first
 * install or not, command line or window, and whether the folder exists. Nothing here keeps state.
 */
#include "ui/next_step.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/places/target.h"
#include "platform/fs.h"
#include "ui/window_layout.h"

namespace d2r::ui {

namespace {

constexpr const char* kNext = "다음 단계: ";

std::string box() { return std::string("[") + kNoModFolderLabel + "]"; }

}  // namespace

std::string nextStepAfterInspect() {
    return std::string(kNext) + "대상 폴더에서 설치할 모드 폴더를 고르고 [설치]를 누르세요.";
}

std::string nextStepAfterInstall(const workResult& r) {
    if (r.modName.empty()) return "";
    std::string line = std::string(kNext) + "게임을 이 모드로 시작하려면 ";
    if (!r.gameDir.empty()) line += "[바로가기 만들기]로 만든 바탕화면 바로가기로 시작하거나, ";
    return line + "[실행 인수 복사]로 복사한 실행 인수를 Battle.net 게임 설정의 추가 명령줄 인수에 넣으세요.";
}

std::string targetFix(const std::string& text, bool firstInstall, bool forCommandLine) {
    const std::string box = forCommandLine ? std::string("--no-mod-folder") : ui::box();
    const std::string typed(trimPathText(text));
    if (typed.empty() || ResolveTarget(typed, firstInstall).isOk()) return "";
    auto full = fs::fullPath(typed);
    // The message names the full path, so relative text shows which folder it really meant; when
    // no full path can be had, the typed text stands in.
    const std::string a = full.isOk() ? paths::clean(full.value()) : typed;
    if (firstInstall) {
        if (!fs::isDir(a))
            return "없는 폴더입니다: " + a + ". 새 모드 폴더를 만들 곳으로 이미 있는 폴더(게임의 mods 폴더)를 지정하세요.";
        const std::string made = paths::join(a, "Velmora");
        if (forCommandLine) return "이미 있는 모드 폴더: " + made + ". 이 폴더를 대상으로 --no-mod-folder 없이 다시 설치하세요.";
        return "이미 있는 모드 폴더: " + made + ". 대상 폴더에 이 폴더를 지정하고 " + box +
               " 체크를 해제한 뒤 다시 설치하세요.";
    }
    if (forCommandLine) {
        if (!fs::isDir(a))
            return "없는 폴더입니다: " + a + ". 경로를 확인하세요. 새로 만들려면 --no-mod-folder와 함께 그 위 폴더를 지정하세요.";
        return "지정한 폴더: " + a + ". 모드 폴더(그 안에 이름.mpq 폴더가 있는 폴더)를 지정하거나, 처음 설치라면 "
               "--no-mod-folder를 붙이세요.";
    }
    if (!fs::isDir(a))
        return "없는 폴더입니다: " + a + ". 경로를 확인하거나 대상 폴더 목록·[찾기]로 고르세요. 새로 만들려면 " + box +
               "를 체크하고 그 위 폴더를 지정하세요.";
    return "지정한 폴더: " + a + ". 모드 폴더(그 안에 이름.mpq 폴더가 있는 폴더)를 지정하거나, 처음 설치라면 " + box +
           "를 체크하세요.";
}

std::string withLineAfter(const std::string& text, size_t lines, const std::string& line) {
    if (line.empty()) return text;
    size_t at = 0;
    for (size_t i = 0; i < lines; ++i) {
        size_t next = text.find("\r\n", at);
        if (next == std::string::npos) {
            at = std::string::npos;
            break;
        }
        at = next + 2;
    }
    if (at == std::string::npos || at >= text.size()) {
        std::string out = text;
        if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
        return out + line;
    }
    return text.substr(0, at) + line + "\r\n" + text.substr(at);
}

}  // namespace d2r::ui
