// The command line's grammar: which action, on what, with which options. Text
// only, no system calls, so it builds natively with the sanitizers too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"

namespace d2r::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the action failed; the message says why
inline constexpr int kExitUsage = 2;      // the command line itself is wrong
inline constexpr int kExitCancelled = 3;  // the question was answered no
inline constexpr int kExitPartial = 4;    // status: parts of the mod are missing or changed

enum class Action { Help, Inspect, Install, Backups, Restore, Import, Status, Uninstall };

struct Command {
    Action action = Action::Help;
    std::string target;         // install, restore, status, uninstall: as typed, letter case and all
    std::string backup;         // restore: a backup folder's name or path
    std::string olderInstaller; // import: the older installer folder, as typed
    bool firstInstall = false;  // install: --no-mod-folder
    Options options;            // install: already in their effective form
    bool yes = false;           // install, restore, uninstall: --yes answers the question
    bool dryRun = false;        // install: --dry-run prints the plan instead of asking
};

// The arguments after the program name. Command, option names and option
// values ignore ASCII letter case; folder texts are kept exactly. A failure's
// text says what is wrong, in Korean.
Result<Command> parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

// A typed answer to a yes/no question: true yes, false no (an empty line too),
// nullopt when it is neither.
std::optional<bool> parseAnswer(std::string_view line);

}  // namespace d2r::cli
