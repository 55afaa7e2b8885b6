/*
 * Turns the program's arguments into a checked Command and holds the tables that parsing, the help
 * text and the write check read. parseCommandLine settles help first, then runs readVerb,
 * readOptions, placePositionals and chosenOptions in that order over one shared Parsed; the verb
 * has to come first because its row decides which options and how many folders are accepted. The
 * first failure ends the parse with its message. In the other direction, windowArguments writes a
 * target and its options in a form the parser can read. The verb table is checked at compile time,
 * so a row that breaks its rules stops the build.
 */
#include "ui/command_line.h"

#include <array>

#include "base/text.h"

namespace d2r::cli {

namespace {

// The numeric value of an enumerator is its bit position in VerbRow::options, so a value must stay
// below the width of unsigned.
enum class Opt { NoModFolder, Esc, ExitButton, RestartButtons, Order, Yes, DryRun, Keep };

// Order has the value 4, so its mask is 1u << 4 = 16; kInstallOptions joins the five lowest bits
// into 31.
constexpr unsigned bit(Opt o) { return 1u << static_cast<unsigned>(o); }

// One accepted option. valueHelp does two jobs: being non-null makes readOptions demand a value,
// and its text is shown in the messages about a missing or wrong one.
struct OptionRule {
    Opt id;
    const char* name;
    const char* valueHelp;  // nullptr: the option takes no value
};

// Names are stored in lower case because readOptions lowers what was typed before it looks here.
// The short form "-y" has no row; readOptions turns it into "--yes" first.
constexpr std::array<OptionRule, 8> kOptions = {{
    {Opt::NoModFolder, "--no-mod-folder", nullptr},
    {Opt::Esc, "--esc", "on 또는 off"},
    {Opt::ExitButton, "--exit-button", "on 또는 off"},
    {Opt::RestartButtons, "--restart-buttons", "on 또는 off"},
    {Opt::Order, "--order", "normal 또는 reverse"},
    {Opt::Yes, "--yes", nullptr},
    {Opt::DryRun, "--dry-run", nullptr},
    {Opt::Keep, "--keep", "1 이상의 수"},
}};

// The install options, which the window started with a folder takes too.
constexpr unsigned kInstallOptions =
    bit(Opt::NoModFolder) | bit(Opt::Esc) | bit(Opt::ExitButton) | bit(Opt::RestartButtons) | bit(Opt::Order);

// The table of verbs, in the usage's order. "{keep}" in a usage stands for
// the number of backups a cleanup keeps unless told.
constexpr std::array<VerbRow, 11> kVerbs = {{
    {Verb::Window, "", false, Action::Install, 1, kInstallOptions, Writes::Nothing, false, false,
     "  VelmoraInstaller.exe                 창을 엽니다\n"
     "  VelmoraInstaller.exe <대상 폴더> [install 옵션]\n"
     "                                       대상 폴더와 옵션을 채운 창을 엽니다 (--yes 제외)\n"},
    {Verb::Inspect, "inspect", true, Action::Inspect, 0, 0, Writes::Nothing, true, false,
     "  VelmoraInstaller.exe inspect         EXE 옆 설치 원본을 검사합니다\n"},
    {Verb::Install, "install", true, Action::Install, 1, kInstallOptions | bit(Opt::Yes) | bit(Opt::DryRun),
     Writes::UnlessDryRun, true, true,
     "  VelmoraInstaller.exe install <대상 폴더> [--no-mod-folder] [--esc on|off] [--exit-button on|off]\n"
     "                       [--restart-buttons on|off] [--order normal|reverse] [--yes] [--dry-run]\n"
     "                                       설치 원본을 검사한 뒤 대상에 설치합니다\n"},
    {Verb::Status, "status", true, Action::Status, 1, 0, Writes::Nothing, false, false,
     "  VelmoraInstaller.exe status <대상 폴더>\n"
     "                                       대상에 이 모드가 무엇이 설치되어 있는지 보여줍니다 (읽기만 합니다)\n"},
    {Verb::Uninstall, "uninstall", true, Action::Uninstall, 1, bit(Opt::Yes), Writes::Always, true, true,
     "  VelmoraInstaller.exe uninstall <대상 폴더> [--yes]\n"
     "                                       이 모드의 항목과 파일을 제거하고 다른 모드의 내용은 그대로 둡니다\n"},
    {Verb::Backups, "backups", true, Action::BackupRefresh, 0, 0, Writes::Nothing, false, false,
     "  VelmoraInstaller.exe backups         검증된 백업을 최신순으로 한 줄에 하나씩 보여줍니다\n"},
    {Verb::Restore, "restore", true, Action::Restore, 2, bit(Opt::Yes), Writes::Always, true, true,
     "  VelmoraInstaller.exe restore <백업 폴더 이름 또는 경로> <대상 폴더> [--yes]\n"
     "                                       검증된 백업을 대상에 복구합니다\n"},
    {Verb::Import, "import", true, Action::Import, 1, 0, Writes::Always, true, false,
     "  VelmoraInstaller.exe import <이전 설치기 폴더>\n"
     "                                       이전 설치기 폴더의 상태 파일과 검증된 백업을 이 설치기로 가져옵니다\n"},
    {Verb::CleanBackups, "clean-backups", true, Action::CleanBackups, 0,
     bit(Opt::Keep) | bit(Opt::Yes) | bit(Opt::DryRun), Writes::UnlessDryRun, true, false,
     "  VelmoraInstaller.exe clean-backups [--keep N] [--yes] [--dry-run]\n"
     "                                       대상마다 최신 N개(기본 {keep})와 모드를 처음 설치하기 전의 백업만 남기고\n"
     "                                       오래된 검증된 백업을 지웁니다 (지울 목록을 보여주고 묻습니다)\n"},
    // The target is optional.
    {Verb::Report, "report", true, Action::Report, 1, 0, Writes::Nothing, false, false,
     "  VelmoraInstaller.exe report [<대상 폴더>]\n"
     "                                       도움을 요청할 때 보낼 진단 정보를 보여주고 EXE 옆에 파일로 저장합니다\n"},
    {Verb::Help, "", false, Action::Inspect, 0, 0, Writes::Nothing, false, false,
     "  VelmoraInstaller.exe --help          이 도움말을 보여줍니다\n"},
}};

// Every verb has one row; a verb's action and the installer agree on whether
// it changes a target; a verb that writes takes the program-wide lock.
constexpr bool tableHolds() {
    // Relies on CleanBackups being the last enumerator: its value 10 gives 11 verbs. A verb added
    // behind it has to be named here instead, or the loop below does not look for its row.
    constexpr size_t kVerbCount = static_cast<size_t>(Verb::CleanBackups) + 1;
    for (size_t v = 0; v < kVerbCount; ++v) {
        size_t rows = 0;
        for (const VerbRow& r : kVerbs)
            if (static_cast<size_t>(r.verb) == v) ++rows;
        // No row would make verbRow fall back to the last one, and with two rows the second would
        // never be found by it.
        if (rows != 1) return false;
    }
    for (const VerbRow& r : kVerbs) {
        if (r.usage.empty()) return false;
        // The window row names Action::Install but runs no action itself, so its changesTarget
        // must be false whatever the installer says of Install.
        if (r.changesTarget != (r.runsAction && changesTarget(r.action))) return false;
        // The rule goes one way only: inspect takes the lock although it writes nothing.
        if (r.writes != Writes::Nothing && !r.programLock) return false;
    }
    // With one row found for each verb, equal sizes also rule out a row whose verb lies outside
    // the counted range.
    return kVerbs.size() == kVerbCount;
}
static_assert(tableHolds(), "the table of verbs misses a verb, or a row disagrees with itself or the installer");

constexpr std::string_view kUsageHead = "사용법:\n";
// Contains "{keep}" as well, so it must pass through the replacement in usageText before it is
// shown.
constexpr std::string_view kUsageTail =
    "\n"
    "install 옵션:\n"
    "  --no-mod-folder            모드폴더 없음: 대상 폴더 아래 Velmora\\Velmora.mpq\\data를 만듭니다\n"
    "  --esc on|off               ESC로 즉시 리방 (기본 off, on이면 종료버튼도 켜집니다)\n"
    "  --exit-button on|off       인게임 종료버튼 사용 (기본 on)\n"
    "  --restart-buttons on|off   인게임 재시작버튼 사용 (기본 on)\n"
    "  --order normal|reverse     재시작 버튼 배열: 정배열 (일반-악몽-지옥) 또는 역배열 (지옥-악몽-일반) (기본 normal)\n"
    "  --yes                      확인 질문에 묻지 않고 예로 답합니다 (install, restore, uninstall, clean-backups)\n"
    "  --dry-run                  설치하지 않고, 쓰거나 지울 파일과 바뀌는 내용만 보여줍니다\n"
    "                             (clean-backups: 지우지 않고 지울 백업 목록만 보여줍니다)\n"
    "  --keep N                   clean-backups: 대상마다 남길 최신 백업 수 (1 이상, 기본 {keep})\n"
    "\n"
    "백업 폴더 이름은 EXE 옆 backups 폴더에서 찾습니다. 경로는 backups 명령이 보여주는 검증된 백업이어야 합니다.\n"
    "\n"
    "종료 코드: 0 성공, 1 작업 실패, 2 잘못된 명령줄, 3 확인 질문에서 취소,\n"
    "          4 status에서 일부가 없거나 바뀜 (status는 온전하게 설치되었거나 설치되어 있지 않으면 0)";

// Expects the lowered name without "=value". The pointer leads into the constant table and stays
// valid for the whole run; nullptr means no such option.
const OptionRule* findOption(const std::string& name) {
    for (const auto& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

bool isHelpWord(const std::string& lowered) { return lowered == "--help" || lowered == "-h" || lowered == "/?"; }

// An argument that names an option rather than a folder: "-" alone is a
// (strange but possible) folder name.
bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Returns an Error that converts both to Result and to optional<Error>, so each parsing step can
// return it directly.
Error usage(std::string text) { return makeError(std::move(text)); }

// The values the options can take; nullopt when the text is none of them.
std::optional<bool> onOff(const std::string& v) {
    if (v == "on") return true;
    if (v == "off") return false;
    return std::nullopt;
}

// What the parsing steps collect before it is final. Only cmd leaves parseCommandLine; the other
// fields are copied into it at the end, once defaults are filled in.
struct Parsed {
    Command cmd;
    // Unset means "not given", which differs from off: chosenOptions refuses --esc on with an
    // explicit --exit-button off, but accepts it when the exit button was not mentioned.
    std::optional<bool> esc, exitButton, restartButtons;
    std::optional<RestartOrderKind> order;
    std::optional<size_t> keep;
    bool noModFolder = false, yes = false, dryRun = false;
    // In the order typed. When a folder opens the window, readVerb puts that folder here as the
    // first entry.
    std::vector<std::string> positional;
};

// Applies one option and its value (already lower-cased); a failure text names
// the option as the user wrote it.
std::optional<Error> apply(Parsed& p, const OptionRule& option, const std::string& written, const std::string& value) {
    // Only for options that take a value: valueHelp is appended to a string, which a null pointer
    // must never be.
    auto bad = [&] {
        return usage(written + " 옵션의 값이 올바르지 않습니다: " + value + " (" + option.valueHelp + ")");
    };
    switch (option.id) {
        case Opt::NoModFolder: p.noModFolder = true; break;
        case Opt::Yes: p.yes = true; break;
        case Opt::DryRun: p.dryRun = true; break;
        case Opt::Keep: {
            // Digits only, and few enough that no count overflows.
            if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
                return bad();
            // The check above also keeps out signs and blanks, which stoul would accept. Six
            // digits reach 999999 at most, and leading zeros are harmless: "007" gives 7.
            const size_t n = std::stoul(value);
            // Tested on the number rather than the text, so "000" is refused like "0".
            if (n == 0) return bad();
            p.keep = n;
            break;
        }
        case Opt::Order:
            if (value == "normal") p.order = RestartOrderKind::NormalToHell;
            else if (value == "reverse") p.order = RestartOrderKind::HellToNormal;
            else return bad();
            break;
        case Opt::Esc:
        case Opt::ExitButton:
        case Opt::RestartButtons: {
            // The three switches share one reading of the value; the option's id then selects
            // which field receives it.
            auto v = onOff(value);
            if (!v) return bad();
            (option.id == Opt::Esc ? p.esc : option.id == Opt::ExitButton ? p.exitButton : p.restartButtons) = v;
            break;
        }
    }
    return std::nullopt;
}

// A folder text as given; refused when empty or when a quote is left in it
// once the enclosing pair is gone (a backslash right before the closing quote
// escapes that quote, and the rest of the line runs into the argument).
std::optional<Error> checkFolderText(const std::string& text, const char* missing) {
    // Trimming serves the test only. Callers store the argument as typed, and pass the message
    // that fits their own missing folder.
    if (trimPathText(text).empty()) return usage(missing);
    return std::nullopt;
}

std::optional<Error> strayQuote(const std::string& text) {
    // Example: install "C:\Mod\" --yes arrives as the single argument C:\Mod" --yes, because the
    // backslash escapes the closing quote. The quote left inside the text gives this away.
    if (trimPathText(text).find('"') == std::string_view::npos) return std::nullopt;
    return usage("경로에 따옴표가 들어 있습니다: " + text + " (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)");
}

// Tests the option's bit in the verb's row. For status the mask is 0, so no option passes.
bool allowedFor(Verb action, const OptionRule& option) { return (verbRow(action).options & bit(option.id)) != 0; }

// The command word, or a folder that opens the window: sets the verb and
// gives how many positional arguments it takes.
Result<size_t> readVerb(const std::vector<std::string>& args, const FolderTest& isFolder, Parsed& p) {
    // args must not be empty; parseCommandLine checks that first. The lowered copy is for
    // comparing only, so a folder keeps its letter case.
    const std::string command = asciiLower(args[0]);
    for (const VerbRow& row : kVerbs) {
        // The window and help rows have an empty word. Without the skip, an empty first argument
        // would match the window row.
        if (row.word.empty() || command != row.word) continue;
        p.cmd.action = row.verb;
        return row.positionals;
    }
    // Reached only when no command word matched, so a folder named "install" has to be written as
    // .\install to open the window. isFolder is tested before the call because calling an empty
    // std::function throws.
    if (!looksLikeOption(args[0]) && isFolder && isFolder(std::string(trimPathText(args[0])))) {
        p.cmd.action = Verb::Window;
        // Stored here because readOptions starts at the second argument and would otherwise lose
        // the folder.
        p.positional.push_back(args[0]);
        return size_t{1};
    }
    return usage("알 수 없는 명령입니다: " + args[0]);
}

// The options after the command, each once and allowed for it, with their
// values; everything else (and all after "--") is positional.
std::optional<Error> readOptions(const std::vector<std::string>& args, Parsed& p) {
    // Holds ids rather than spellings, so "--yes -y" counts as the same option given twice.
    std::vector<Opt> seen;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" is dropped; a second one is kept as a positional argument.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !looksLikeOption(arg)) {
            p.positional.push_back(arg);
            continue;
        }
        // For "--esc=on" eq is 5 and written becomes "--esc". Without "=" eq is npos, and substr
        // then takes the whole argument.
        const size_t eq = arg.find('=');
        const std::string written = arg.substr(0, eq);
        std::string name = asciiLower(written);
        // Comes after lowering, so "-Y" works too, and before the lookup, so the checks below see
        // just one name. Messages still show what was typed.
        if (name == "-y") name = "--yes";
        const OptionRule* option = findOption(name);
        if (!option) return usage("알 수 없는 옵션입니다: " + written);
        if (!allowedFor(p.cmd.action, *option)) {
            // A window start has no command word to quote: args[0] is the folder there.
            if (p.cmd.action == Verb::Window) return usage("폴더로 창을 열 때는 " + written + " 옵션을 쓸 수 없습니다");
            return usage(args[0] + " 명령에는 " + written + " 옵션을 쓸 수 없습니다");
        }
        for (Opt s : seen)
            if (s == option->id) return usage("옵션이 두 번 지정되었습니다: " + written);
        seen.push_back(option->id);

        std::string value;
        // A value may follow "=" or be the next argument. "--esc=" fails at once without trying
        // the next argument, and "--keep -5" counts as a missing value because "-5" looks like an
        // option.
        if (!option->valueHelp) {
            if (eq != std::string::npos) return usage(written + " 옵션은 값을 받지 않습니다");
        } else if (eq != std::string::npos && eq + 1 < arg.size()) {
            value = arg.substr(eq + 1);
        } else if (eq == std::string::npos && i + 1 < args.size() && !looksLikeOption(args[i + 1])) {
            // Advancing i consumes the value; otherwise the loop would go on to read it as a
            // positional argument.
            value = args[++i];
        } else {
            return usage(written + " 옵션에 값이 없습니다 (" + option->valueHelp + ")");
        }
        if (auto e = apply(p, *option, written, asciiLower(value))) return *e;
    }
    return std::nullopt;
}

// The positional arguments into the command's folders: as many as the verb
// takes (wanted), none empty, no stray quote.
std::optional<Error> placePositionals(Parsed& p, size_t wanted) {
    // A stray quote first: it swallows the arguments after it, so any count
    // of them would blame the wrong thing.
    for (const auto& arg : p.positional)
        if (auto e = strayQuote(arg)) return *e;
    // Names the first surplus argument: with wanted 1 and two given, that is positional[1]. Too
    // few are handled below, where each verb has its own message.
    if (p.positional.size() > wanted) return usage("남는 인자가 있습니다: " + p.positional[wanted]);
    if (p.cmd.action == Verb::Install || p.cmd.action == Verb::Window) {
        if (p.positional.empty()) return usage("설치할 대상 폴더를 지정하세요");
        if (auto e = checkFolderText(p.positional[0], "설치할 대상 폴더를 지정하세요")) return *e;
        p.cmd.target = p.positional[0];
    } else if (p.cmd.action == Verb::Restore) {
        const char* missingBackup = "복구할 백업의 폴더 이름이나 경로를 지정하세요";
        const char* missingTarget = "복구할 대상 폴더를 지정하세요";
        // Both counts are checked before either entry is read, and the backup is complained about
        // before the target, as in the order typed.
        if (p.positional.empty()) return usage(missingBackup);
        if (p.positional.size() < 2) return usage(missingTarget);
        if (auto e = checkFolderText(p.positional[0], missingBackup)) return *e;
        if (auto e = checkFolderText(p.positional[1], missingTarget)) return *e;
        p.cmd.backup = p.positional[0];
        p.cmd.target = p.positional[1];
    } else if (p.cmd.action == Verb::Status || p.cmd.action == Verb::Uninstall) {
        const char* missing = p.cmd.action == Verb::Status ? "상태를 볼 대상 폴더를 지정하세요"
                                                           : "제거할 대상 폴더를 지정하세요";
        if (p.positional.empty()) return usage(missing);
        if (auto e = checkFolderText(p.positional[0], missing)) return *e;
        p.cmd.target = p.positional[0];
    } else if (p.cmd.action == Verb::Report) {
        // Without a folder the target stays empty and the report still parses, but a folder that
        // was given and is blank is refused.
        if (!p.positional.empty()) {
            if (auto e = checkFolderText(p.positional[0], "진단할 대상 폴더가 비어 있습니다")) return *e;
            p.cmd.target = p.positional[0];
        }
    } else if (p.cmd.action == Verb::Import) {
        const char* missing = "가져올 이전 설치기 폴더를 지정하세요";
        if (p.positional.empty()) return usage(missing);
        if (auto e = checkFolderText(p.positional[0], missing)) return *e;
        p.cmd.olderInstaller = p.positional[0];
    }
    // Verbs that take no folder match no branch; with wanted 0, any argument of theirs was already
    // refused as surplus.
    return std::nullopt;
}

// The install options as given, the window's defaults for the rest.
Result<Options> chosenOptions(const Parsed& p) {
    // ESC instant leave needs the exit button: asked for both ways at once,
    // the command line is contradicting itself.
    if (p.esc.value_or(false) && p.exitButton == false)
        return usage("--esc on은 종료버튼을 켭니다: --exit-button off와 함께 쓸 수 없습니다");
    // Starting from the defaults means any field without a command-line option still gets a value.
    Options o = defaultOptions();
    o.EscInstant = p.esc.value_or(o.EscInstant);
    o.ExitButton = p.exitButton.value_or(o.ExitButton);
    o.RestartButtons = p.restartButtons.value_or(o.RestartButtons);
    o.RestartOrder = p.order.value_or(o.RestartOrder);
    return o;
}

}  // namespace

Result<Command> parseCommandLine(const std::vector<std::string>& args, const FolderTest& isFolder) {
    // Also guards the later steps, which read args[0] without checking.
    if (args.empty()) return usage("명령을 지정하세요");
    // Help wins wherever it stands among the options: "install --help" asks
    // how install works, it does not install.
    for (const auto& a : args) {
        // After "--" a text such as "-h" is a folder name, not a request for help.
        if (a == "--") break;
        // A default Command has the action Help, so nothing more needs to be set.
        if (isHelpWord(asciiLower(a))) return Command{};
    }
    // The bare word counts only in first place; elsewhere "help" may be a folder name.
    if (asciiLower(args[0]) == "help") return Command{};
    Parsed p;
    auto wanted = readVerb(args, isFolder, p);
    if (!wanted.isOk()) return wanted.error();
    // Must follow readVerb, which sets the verb whose mask is tested, and precede
    // placePositionals, which needs the full list of positional arguments.
    if (auto e = readOptions(args, p)) return *e;
    if (auto e = placePositionals(p, wanted.value())) return *e;
    // Runs for every verb. Where the verb's mask forbids the install options, none of them is set
    // and the result is the plain defaults.
    auto options = chosenOptions(p);
    if (!options.isOk()) return options.error();
    p.cmd.options = options.value();
    p.cmd.firstInstall = p.noModFolder;
    p.cmd.yes = p.yes;
    p.cmd.dryRun = p.dryRun;
    p.cmd.keep = p.keep.value_or(kBackupsKeptByDefault);
    return p.cmd;
}

const std::vector<VerbRow>& verbTable() {
    // Copied once, on the first call. The texts in the copied rows are views of string literals,
    // so they stay valid.
    static const std::vector<VerbRow> rows(kVerbs.begin(), kVerbs.end());
    return rows;
}

// The reference leads into the constant table, so callers may keep it.
const VerbRow& verbRow(Verb verb) {
    for (const VerbRow& r : kVerbs)
        if (r.verb == verb) return r;
    return kVerbs.back();  // not reached: every verb has a row (tableHolds)
}

const std::vector<std::string_view>& optionNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& o : kOptions) out.push_back(o.name);
        return out;
    }();
    return names;
}

// Compares exactly, without lowering: "--ESC" and the alias "-y" both give 0.
unsigned optionBit(std::string_view name) {
    for (const auto& o : kOptions)
        if (name == o.name) return bit(o.id);
    return 0;
}

// dryRun matters only to rows marked UnlessDryRun: install counts as writing unless --dry-run was
// given, while uninstall always does.
bool writes(const Command& cmd) {
    switch (verbRow(cmd.action).writes) {
        case Writes::Nothing: return false;
        case Writes::Always: return true;
        case Writes::UnlessDryRun: return !cmd.dryRun;
    }
    return false;
}

std::string usageText() {
    std::string text(kUsageHead);
    for (const VerbRow& r : kVerbs) text += r.usage;
    text += kUsageTail;
    const std::string keep = std::to_string(kBackupsKeptByDefault);
    // Replacing after the text is joined covers the verb rows and the tail alike. The 6 is the
    // length of "{keep}"; the loop ends because the digits put in never form that mark again.
    for (size_t at; (at = text.find("{keep}")) != std::string::npos;) text.replace(at, 6, keep);
    return text;
}

std::string quoteArgument(std::string_view arg) { return quotedCommandLineArgument(arg); }

std::vector<std::string> windowArguments(const std::string& target, bool firstInstall, const Options& options) {
    // The target goes first because readVerb takes only the first argument as a folder that opens
    // the window. It is left unquoted here: these are separate arguments, not yet one line.
    std::vector<std::string> out{target};
    if (firstInstall) out.push_back("--no-mod-folder");
    // Each switch is written out even at its default, so the started window does not depend on
    // defaults. The "=" form keeps name and value in one argument.
    out.push_back(std::string("--esc=") + (options.EscInstant ? "on" : "off"));
    out.push_back(std::string("--exit-button=") + (options.ExitButton ? "on" : "off"));
    out.push_back(std::string("--restart-buttons=") + (options.RestartButtons ? "on" : "off"));
    const bool reverse = options.RestartOrder == RestartOrderKind::HellToNormal;
    out.push_back(std::string("--order=") + (reverse ? "reverse" : "normal"));
    return out;
}

std::optional<bool> parseAnswer(std::string_view line) {
    // Lowering touches ASCII letters only; the Korean answers are compared as they stand.
    const std::string a = asciiLower(trimSpace(line));
    for (const char* yes : {"y", "yes", "예", "네", "ㅇ"})
        if (a == yes) return true;
    // The empty string makes a bare Enter, or a line of blanks, count as no.
    for (const char* no : {"", "n", "no", "아니오", "아니요", "아니", "ㄴ"})
        if (a == no) return false;
    return std::nullopt;
}

}  // namespace d2r::cli
