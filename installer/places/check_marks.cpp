/*
 * Turns judged checklist lines into text: a single line gets its mark and optional fix, a whole
 * list gets a count with names.
 */
#include "installer/places/check_marks.h"

namespace d2r {

const char* markOf(Standing standing) {
    switch (standing) {
        case Standing::Fine: return "[정상]";
        case Standing::Look: return "[확인]";
        case Standing::Problem: return "[문제]";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return "";
}

std::string markedLine(Standing standing, std::string_view text, std::string_view fix) {
    std::string out = markOf(standing);
    out += ' ';
    out += text;
    if (!fix.empty()) {
        out += "\r\n    해결: ";
        out += fix;
    }
    return out;
}

std::string markedLine(const CheckLine& line) {
    return markedLine(line.standing, line.label + ": " + line.detail, line.fix);
}

std::string standingCount(const std::vector<CheckLine>& lines) {
    size_t problems = 0, looks = 0;
    std::string names;
    // One pass per standing puts problem names first however the lines are mixed: a Look "A"
    // followed by a Problem "B" gives "문제 1, 확인 1 (B, A)".
    for (Standing wanted : {Standing::Problem, Standing::Look}) {
        for (const auto& l : lines) {
            if (l.standing != wanted) continue;
            (wanted == Standing::Problem ? problems : looks)++;
            names += (names.empty() ? "" : ", ") + l.label;
        }
    }
    std::string out = "문제 " + std::to_string(problems) + ", 확인 " + std::to_string(looks);
    return names.empty() ? out : out + " (" + names + ")";
}

bool anyToSee(const std::vector<CheckLine>& lines) {
    for (const auto& l : lines)
        if (l.standing != Standing::Fine) return true;
    return false;
}

}  // namespace d2r
