// Putting a text on the clipboard, as Notepad and a chat window paste it.
#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"

namespace d2r::ui {

// Replaces the clipboard's content with text (CF_UNICODETEXT), owned by
// owner. Window thread only.
Status copyToClipboard(HWND owner, const std::string& text);

}  // namespace d2r::ui
