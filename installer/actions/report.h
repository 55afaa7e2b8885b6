// "진단 정보": one text a player sends when asking for help, with everything
// the helper would otherwise ask for, saved beside the installer. It only
// reads (apart from its own file); a part that cannot be read becomes one
// line saying why and never stops the rest.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/actions/private_text.h"

namespace d2r {

// How much of the game's log is read, from its end, and how many of its
// "File not found" lines are shown.
inline constexpr size_t kGameLogTailBytes = 4u << 20;
inline constexpr size_t kGameLogLines = 20;
// The newest failure logs shown in full, and the most of each that is read.
inline constexpr size_t kFailureLogsShown = 3;
inline constexpr size_t kFailureLogMaxBytes = 64u << 10;

// The report of installerDir, and of the target named by targetText when it
// is not empty, with names masked; lines end in CR LF.
std::string buildReport(const std::string& installerDir, const std::string& targetText, const PrivateNames& names);

// The last `count` lines of a log's bytes that contain "File not found",
// made safe to show (control characters escaped, invalid UTF-8 replaced,
// each line masked with names, then cut to a sane length). A first line cut
// by the bound is skipped when partialStart is set.
std::vector<std::string> fileNotFoundLines(const std::string& logBytes, bool partialStart, size_t count,
                                           const PrivateNames& names = {});

// The report of the current user and machine: built, saved as
// "진단정보_<YYYY-MM-DD_HHMMSS>.txt" in installerDir (UTF-8 with a byte-order
// mark, CR LF), and handed back as a "report" result: msg is the text, file
// the saved file's path; err says why it could not be saved (the text is
// there all the same).
workResult performReport(const std::string& installerDir, const std::string& targetText);

}  // namespace d2r
