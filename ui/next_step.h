// The one line after a result that tells the player what comes next, in
// plain words: after an inspection, the target and 설치; after an install,
// how to start the game with the mod; after a refused target, the fix.
#pragma once

#include <string>

#include "installer/actions/actions.h"

namespace d2r::ui {

std::string nextStepAfterInspect();

// After an install or a restore that reported on an installed mod; "" when
// the result names none.
std::string nextStepAfterInstall(const workResult& r);

// After an action on the target that text names was refused because the text
// does not resolve: what is wrong with which folder, and what to do instead.
// "" when the text resolves (the refusal was something else).
// forCommandLine: the fix names the command line's option and leaves out
// the window's list and 찾기.
std::string targetFix(const std::string& text, bool firstInstall, bool forCommandLine = false);

// text with line put in after its first lines lines (at its end when it has
// fewer): the new line follows the result's own first lines and stays in view.
std::string withLineAfter(const std::string& text, size_t lines, const std::string& line);

}  // namespace d2r::ui
