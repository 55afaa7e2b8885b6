// "진단 정보": one text a player sends when asking for help, with everything
// the helper would otherwise ask for, saved beside the installer. It only
// reads (apart from its own file); a part that cannot be read becomes one
// line saying why and never stops the rest.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/actions/status.h"
#include "installer/places/private_text.h"
#include "installer/places/game_log.h"

namespace d2r {

// The newest failure logs shown in full, and the most of each that is read.
inline constexpr size_t kFailureLogsShown = 3;
inline constexpr size_t kFailureLogMaxBytes = 64u << 10;

// The report of installerDir, and of the target named by targetText when it
// is not empty, with names masked; lines end in CR LF. shownIn: where a hint
// names the way to a command (the window's button or the command line's verb).
std::string buildReport(const std::string& installerDir, const std::string& targetText, const PrivateNames& names,
                        ShownIn shownIn = ShownIn::Window);

// The report of the current user and machine: built, saved as
// "진단정보_<YYYY-MM-DD_HHMMSS>.txt" in installerDir (UTF-8 with a byte-order
// mark, CR LF), and handed back as a "report" result: msg is the text, file
// the saved file's path; err says why it could not be saved (the text is
// there all the same).
workResult performReport(const std::string& installerDir, const std::string& targetText,
                         ShownIn shownIn = ShownIn::Window);

}  // namespace d2r
