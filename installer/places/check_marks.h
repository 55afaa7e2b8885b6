// The marks of a checklist line: every line of a report that judges a part
// (the install status, the game check) says first whether the part is fine,
// needs a look, or is a problem, so that a player sees at a glance which part
// needs them. A problem line carries its fix on the line below.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace d2r {

enum class Standing { Fine, Look, Problem };

// "[정상]", "[확인]", "[문제]": Korean words in brackets, which every font the
// window and the console use on Windows and under Wine can draw.
const char* markOf(Standing standing);

// One judged part: its short name (what the count names), the rest of its
// line, and for a problem the one sentence that mends it.
struct CheckLine {
    Standing standing = Standing::Fine;
    std::string label;   // "modinfo.json", "게임 폴더"
    std::string detail;  // what was found
    std::string fix;     // "" when there is nothing to do
};

// "[문제] label: detail", then, when fix is given, a CR LF and the fix
// indented below it. The one form every marked line takes.
std::string markedLine(Standing standing, std::string_view text, std::string_view fix = {});
std::string markedLine(const CheckLine& line);

// "문제 1, 확인 2 (modinfo.json, 게임 실행, 게임 폴더)": how many lines are
// problems and how many need a look, and their names, problems first, each
// group in the order given. "문제 0, 확인 0" when every line is fine.
std::string standingCount(const std::vector<CheckLine>& lines);

// Whether any line is a problem or needs a look.
bool anyToSee(const std::vector<CheckLine>& lines);

}  // namespace d2r
