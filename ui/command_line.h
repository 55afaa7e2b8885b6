// The command line's grammar: which action, on what, with which options. Text
// only, no system calls, so it builds natively with the sanitizers too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/contract.h"
#include "installer/store/backup_retention.h"

namespace d2r::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the action failed; the message says why
inline constexpr int kExitUsage = 2;      // the command line itself is wrong
inline constexpr int kExitCancelled = 3;  // the question was answered no
inline constexpr int kExitPartial = 4;    // status: parts of the mod are missing or changed

// Window: the program started with a folder (dropped onto the executable,
// "Open with", or the restart as administrator): the window opens with that
// target and those options filled in.
enum class Verb { Help, Inspect, Install, Backups, Restore, Import, Status, Uninstall, Report, Window, CleanBackups };

struct Command {
    Verb action = Verb::Help;
    std::string target;         // install, restore, status, uninstall, window, report (may be empty): as typed
    std::string backup;         // restore: a backup folder's name or path
    std::string olderInstaller; // import: the older installer folder, as typed
    bool firstInstall = false;  // install: --no-mod-folder
    Options options;            // install, window: as given; the install takes their effective form
    bool yes = false;           // install, restore, uninstall, clean-backups: --yes answers the question
    bool dryRun = false;        // install, clean-backups: --dry-run prints the plan instead of asking
    size_t keep = kBackupsKeptByDefault;  // clean-backups: --keep N, the newest backups each target keeps
};

// The arguments after the program name. Command, option names and option
// values ignore ASCII letter case; folder texts are kept exactly. A failure's
// text says what is wrong, in Korean. isFolder says whether a text names an
// existing folder: a first argument that is no command but a folder starts the
// window (without it, such an argument is an unknown command).
using FolderTest = std::function<bool(const std::string&)>;
Result<Command> parseCommandLine(const std::vector<std::string>& args, const FolderTest& isFolder = {});

// The arguments that start the window on target with options (and the first
// install box): what parseCommandLine reads back as Verb::Window.
std::vector<std::string> windowArguments(const std::string& target, bool firstInstall, const Options& options);

std::string usageText();

// What a verb may write: it decides the hold-off of the session's end.
enum class Writes { Nothing, Always, UnlessDryRun };

// One row of the table of verbs: everything the command line knows of a verb
// but how it runs (cli_main's dispatch). Parsing, the options a verb takes,
// the usage text, whether it writes, the program-wide lock and whether it
// changes a target all read it; a new verb is a new row.
struct VerbRow {
    Verb verb;
    std::string_view word;   // the command word; empty for the window and --help
    bool runsAction;         // whether it runs an action of the installer
    Action action;           // that action (an install with --dry-run runs DryRun)
    size_t positionals;      // how many positional arguments it takes, at most
    unsigned options;        // the options it takes, one bit each (optionBit)
    Writes writes;
    bool programLock;        // takes the program-wide lock, as the window does
    bool changesTarget;      // its action changes a target (agrees with d2r::changesTarget)
    std::string_view usage;  // its lines of the usage text, in the usage's order
};

// The table, in the usage's order.
const std::vector<VerbRow>& verbTable();
const VerbRow& verbRow(Verb verb);
// The options by name, and each one's bit in VerbRow::options.
const std::vector<std::string_view>& optionNames();
unsigned optionBit(std::string_view name);  // 0 for no option
// Whether the command may change a target or this installer's records.
bool writes(const Command& cmd);

// One argument written for a command line so that the system's splitting
// (CommandLineToArgvW) gives it back unchanged: quoted, with the backslashes
// before a quote, and before the closing quote, doubled.
std::string quoteArgument(std::string_view arg);

// A typed answer to a yes/no question: true yes, false no (an empty line too),
// nullopt when it is neither.
std::optional<bool> parseAnswer(std::string_view line);

}  // namespace d2r::cli
