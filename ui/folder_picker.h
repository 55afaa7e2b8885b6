// The system's folder dialog (the shell's file-open dialog in folder mode).
#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"

namespace d2r::ui {

// Shows the modal folder dialog owned by owner, opened at startDir when that
// names an existing folder. Gives the chosen file-system path, "" when the
// user cancelled, or an error with a Korean text.
Result<std::string> PickFolder(HWND owner, const std::string& title, const std::string& startDir);

}  // namespace d2r::ui
