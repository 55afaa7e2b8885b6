/*
 * Checks the installer's command line without running any command: argument lists go through
 * parseCommandLine, and the resulting Command or error text is compared with tables of expected
 * rows. Further tests cover the helpers around the parser: usageText, quoteArgument, parseAnswer,
 * windowArguments and writes. The last test walks verbTable() and holds the parser, the usage text
 * and the table to one another, so a new verb or option has to agree in all three. Error messages
 * and parts of the usage are compared as literal text, so rewording one means changing its row
 * here. The tests share no mutable state and can run in any order.
 */
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace d2r::cli {
namespace {

using Args = std::vector<std::string>;

// One command line and what it must parse to. The rows are filled by position, so the order of the
// fields matters, and a row may stop at the last field that differs from its default. The target
// comes before the backup here, although restore takes the backup first on the command line.
struct Accepted {
    Args args;
    Verb action;
    std::string target = "";
    std::string backup = "";
    bool esc = false, exitButton = true, restartButtons = true;
    const char* order = kOrderNormalToHell;
    bool firstInstall = false, yes = false;
    // Last in the struct, so an import row has to spell out every default before it to reach this
    // field. An import leaves the target empty and keeps its folder here.
    std::string older = "";
};

// The brackets make empty arguments and outer blanks visible in a failure trace: {"install", "  "}
// prints as [install] [  ].
std::string show(const Args& args) {
    std::string s;
    for (const auto& a : args) s += "[" + a + "] ";
    return s;
}

TEST(CommandLine, AcceptedCommands_ParsedWithWindowDefaultsAndTextsKept) {
    // Verbs, option names and option values match in any letter case, and a value may follow as
    // the next argument or after an equals sign. In the row with "--ESC", "On", "--Order=Reverse"
    // both forms give esc true and the order kOrderHellToNormal. A help option wins over whatever
    // stands before it, even an unknown verb or a restore that lacks its folder. After "--" an
    // argument that starts with dashes is taken as a folder.
    const Accepted cases[] = {
        {{"inspect"}, Verb::Inspect},
        {{"INSPECT"}, Verb::Inspect},
        {{"backups"}, Verb::Backups},
        {{"--help"}, Verb::Help},
        {{"-H"}, Verb::Help},
        {{"/?"}, Verb::Help},
        {{"Help"}, Verb::Help},
        {{"install", "--help"}, Verb::Help},
        {{"restore", "x", "--HELP"}, Verb::Help},
        {{"frobnicate", "--help"}, Verb::Help},
        // Folder texts keep their Korean letters, letter case and blanks.
        {{"install", "C:\\게임\\Mods\\MyMod"}, Verb::Install, "C:\\게임\\Mods\\MyMod"},
        {{"install", "  C:\\게임 폴더\\  "}, Verb::Install, "  C:\\게임 폴더\\  "},
        {{"Install", "D:\\Games\\D2R\\Mods\\VelmoraDemo", "--ESC", "On", "--Order=Reverse", "--yes"},
         Verb::Install, "D:\\Games\\D2R\\Mods\\VelmoraDemo", "", true, true, true, kOrderHellToNormal, false, true},
        // ESC on forces the exit button on, as in the window.
        {{"install", "X", "--esc=on"}, Verb::Install, "X", "", true, true},
        {{"install", "X", "--esc", "on", "--exit-button", "ON"}, Verb::Install, "X", "", true, true},
        {{"install", "--no-mod-folder", "C:\\새 폴더", "--exit-button", "off", "--restart-buttons", "off", "-y"},
         Verb::Install, "C:\\새 폴더", "", false, false, false, kOrderNormalToHell, true, true},
        {{"install", "X", "--restart-buttons", "off", "--order", "reverse"}, Verb::Install, "X", "", false, true,
         false, kOrderHellToNormal},
        {{"install", "X", "--order", "NORMAL"}, Verb::Install, "X"},
        // Names that look like commands or options are folders where a folder stands.
        {{"install", "install"}, Verb::Install, "install"},
        {{"install", "-"}, Verb::Install, "-"},
        {{"install", "--", "--게임"}, Verb::Install, "--게임"},
        {{"restore", "20250101-120000.000_BeforeInstall", "C:\\게임\\MyMod", "--yes"}, Verb::Restore,
         "C:\\게임\\MyMod", "20250101-120000.000_BeforeInstall", false, true, true, kOrderNormalToHell, false, true},
        {{"RESTORE", "..\\Backups\\X", "c:\\GAME\\Mod"}, Verb::Restore, "c:\\GAME\\Mod", "..\\Backups\\X"},
        // Explorer's "Copy as path" quotes are kept here and dropped where
        // the folder is resolved, as in the window.
        {{"install", "\"C:\\게임\\Mods\\MyMod\""}, Verb::Install, "\"C:\\게임\\Mods\\MyMod\""},
        {{"restore", " \"X\" ", "\"C:\\게임\\MyMod\""}, Verb::Restore, "\"C:\\게임\\MyMod\"", " \"X\" "},
        {{"import", "D:\\옛 설치기\\Velmora"}, Verb::Import, "", "", false, true, true, kOrderNormalToHell, false, false,
         "D:\\옛 설치기\\Velmora"},
        {{"Import", "--", "--옛 설치기"}, Verb::Import, "", "", false, true, true, kOrderNormalToHell, false, false,
         "--옛 설치기"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        auto r = parseCommandLine(c.args);
        // ASSERT leaves the whole test, not just this pass of the loop, so the rows after a
        // refused one are not checked until it parses again.
        ASSERT_TRUE(r.isOk()) << r.error().text;
        const Command& cmd = r.value();
        EXPECT_EQ(cmd.action, c.action);
        // A help row states only the verb. What the parser gathered before it met the help option,
        // such as the x in "restore x --HELP", is left unchecked.
        if (c.action == Verb::Help) continue;
        EXPECT_EQ(cmd.target, c.target);
        EXPECT_EQ(cmd.backup, c.backup);
        EXPECT_EQ(cmd.firstInstall, c.firstInstall);
        EXPECT_EQ(cmd.yes, c.yes);
        EXPECT_EQ(cmd.olderInstaller, c.older);
        // The fields above are compared for the other verbs too, which proves that inspect and
        // backups leave them at their defaults. The window options are compared for install alone.
        if (c.action != Verb::Install) continue;
        EXPECT_EQ(cmd.options.EscInstant, c.esc);
        EXPECT_EQ(cmd.options.ExitButton, c.exitButton);
        EXPECT_EQ(cmd.options.RestartButtons, c.restartButtons);
        // A std::string on one side makes this a comparison of text; two const char pointers would
        // be compared by address.
        EXPECT_EQ(restartOrderText(cmd.options.RestartOrder), std::string(c.order));
    }
}

// status and uninstall take one folder and report one or none, kept as
// typed; --dry-run belongs to install and leaves its options as they are.
TEST(CommandLine, StatusUninstallReportDryRun_Parsed) {
    // No field has a default here, so each row states both flags and a flag that is set by mistake
    // shows up.
    struct Case {
        Args args;
        Verb action;
        std::string target;
        bool yes, dryRun;
    };
    const Case cases[] = {
        {{"status", "C:\\게임\\Mods\\MyMod"}, Verb::Status, "C:\\게임\\Mods\\MyMod", false, false},
        // The report's target is optional.
        {{"report"}, Verb::Report, "", false, false},
        {{"REPORT", "C:\\게임\\Mods\\MyMod"}, Verb::Report, "C:\\게임\\Mods\\MyMod", false, false},
        {{"report", "--", "--모드"}, Verb::Report, "--모드", false, false},
        {{"STATUS", "--", "--모드"}, Verb::Status, "--모드", false, false},
        {{"uninstall", "c:\\GAME\\mod"}, Verb::Uninstall, "c:\\GAME\\mod", false, false},
        {{"Uninstall", "X", "-y"}, Verb::Uninstall, "X", true, false},
        {{"install", "X", "--DRY-RUN", "--esc", "on"}, Verb::Install, "X", false, true},
        {{"install", "X", "--dry-run", "--yes"}, Verb::Install, "X", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        auto r = parseCommandLine(c.args);
        ASSERT_TRUE(r.isOk()) << r.error().text;
        EXPECT_EQ(r.value().action, c.action);
        EXPECT_EQ(r.value().target, c.target);
        EXPECT_EQ(r.value().yes, c.yes);
        EXPECT_EQ(r.value().dryRun, c.dryRun);
    }
    // The table has no column for the window options, so this checks apart from it that --dry-run
    // does not swallow or reset an option given after it.
    EXPECT_TRUE(parseCommandLine({"install", "X", "--dry-run", "--esc", "on"}).value().options.EscInstant);
}

// clean-backups: the newest kept per target (default 10), --yes and --dry-run.
TEST(CommandLine, CleanBackups_Parsed) {
    struct Case {
        std::vector<std::string> args;
        size_t keep;
        bool yes;
        bool dryRun;
    };
    // The first row writes the default as a plain 10, while the usage checks below build it from
    // kBackupsKeptByDefault. Changing the constant therefore fails this row until it is changed as
    // well. Leading zeros are accepted: "007" keeps 7.
    const Case cases[] = {
        {{"clean-backups"}, 10, false, false},
        {{"CLEAN-BACKUPS", "--Keep", "3"}, 3, false, false},
        {{"clean-backups", "--keep=25", "--yes"}, 25, true, false},
        {{"clean-backups", "--dry-run", "-y", "--keep", "007"}, 7, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        auto r = parseCommandLine(c.args);
        ASSERT_TRUE(r.isOk()) << r.error().text;
        EXPECT_EQ(r.value().action, Verb::CleanBackups);
        EXPECT_EQ(r.value().keep, c.keep);
        EXPECT_EQ(r.value().yes, c.yes);
        EXPECT_EQ(r.value().dryRun, c.dryRun);
        // clean-backups takes no folder, so the target has to stay empty; a folder given to it is
        // refused as a leftover argument in the next test.
        EXPECT_EQ(r.value().target, "");
    }
    EXPECT_NE(usageText().find("clean-backups [--keep N] [--yes] [--dry-run]"), std::string::npos);
    // The default the usage names is the one a cleanup applies.
    const std::string keep = std::to_string(kBackupsKeptByDefault);
    EXPECT_NE(usageText().find("대상마다 최신 N개(기본 " + keep + ")와"), std::string::npos) << usageText();
    EXPECT_NE(usageText().find("(1 이상, 기본 " + keep + ")"), std::string::npos) << usageText();
    // The usage lines in the verb table hold the placeholder {keep}, which has to be replaced by
    // the number before the text is shown. A brace left in the text means that a placeholder was
    // not filled in.
    EXPECT_EQ(usageText().find('{'), std::string::npos) << usageText();
}

TEST(CommandLine, BadArguments_RefusedWithTheReason) {
    // The error is the complete message, compared character for character, including the argument
    // it quotes.
    struct Refused {
        Args args;
        std::string error;
    };
    // Messages repeat the user's own spelling: "Backups --yes" names Backups, and "--yes -Y" names
    // -Y, the second of the two, since a short and a long form count as the same option. An option
    // is not taken as the value of the one before it, so "--order --yes" reports a missing value,
    // but "--keep=-1" does hand over -1, which is then refused as out of range. The number has an
    // upper limit too, as 9999999 is refused. The clash of --esc on with --exit-button off is
    // reported whichever comes first.
    const Refused cases[] = {
        {{}, "명령을 지정하세요"},
        {{"remove"}, "알 수 없는 명령입니다: remove"},
        {{"uninstall"}, "제거할 대상 폴더를 지정하세요"},
        {{"status"}, "상태를 볼 대상 폴더를 지정하세요"},
        {{"status", "X", "Y"}, "남는 인자가 있습니다: Y"},
        {{"report", "X", "Y"}, "남는 인자가 있습니다: Y"},
        {{"report", "  "}, "진단할 대상 폴더가 비어 있습니다"},
        {{"report", "--yes"}, "report 명령에는 --yes 옵션을 쓸 수 없습니다"},
        {{"status", "X", "--yes"}, "status 명령에는 --yes 옵션을 쓸 수 없습니다"},
        {{"uninstall", "X", "--esc", "on"}, "uninstall 명령에는 --esc 옵션을 쓸 수 없습니다"},
        {{"uninstall", "X", "--dry-run"}, "uninstall 명령에는 --dry-run 옵션을 쓸 수 없습니다"},
        {{"restore", "B", "X", "--dry-run"}, "restore 명령에는 --dry-run 옵션을 쓸 수 없습니다"},
        {{"install", "X", "--dry-run=yes"}, "--dry-run 옵션은 값을 받지 않습니다"},
        {{"--yes"}, "알 수 없는 명령입니다: --yes"},
        {{"C:\\게임\\MyMod"}, "알 수 없는 명령입니다: C:\\게임\\MyMod"},
        {{"install"}, "설치할 대상 폴더를 지정하세요"},
        {{"install", " \t"}, "설치할 대상 폴더를 지정하세요"},
        {{"install", "--yes"}, "설치할 대상 폴더를 지정하세요"},
        {{"install", "X", "--esc"}, "--esc 옵션에 값이 없습니다 (on 또는 off)"},
        {{"install", "X", "--esc="}, "--esc 옵션에 값이 없습니다 (on 또는 off)"},
        {{"install", "X", "--order", "--yes"}, "--order 옵션에 값이 없습니다 (normal 또는 reverse)"},
        {{"install", "X", "--esc", "maybe"}, "--esc 옵션의 값이 올바르지 않습니다: maybe (on 또는 off)"},
        {{"install", "X", "--Order", "sideways"}, "--Order 옵션의 값이 올바르지 않습니다: sideways (normal 또는 reverse)"},
        {{"install", "X", "--exit-button", "켜기"}, "--exit-button 옵션의 값이 올바르지 않습니다: 켜기 (on 또는 off)"},
        {{"install", "X", "--esc", "on", "--esc", "off"}, "옵션이 두 번 지정되었습니다: --esc"},
        {{"install", "X", "--yes", "-Y"}, "옵션이 두 번 지정되었습니다: -Y"},
        {{"install", "X", "--no-mod-folder", "--NO-MOD-FOLDER"}, "옵션이 두 번 지정되었습니다: --NO-MOD-FOLDER"},
        {{"install", "X", "--esc", "on", "--exit-button", "off"},
         "--esc on은 종료버튼을 켭니다: --exit-button off와 함께 쓸 수 없습니다"},
        {{"install", "X", "--exit-button=off", "--esc=ON"},
         "--esc on은 종료버튼을 켭니다: --exit-button off와 함께 쓸 수 없습니다"},
        {{"install", "X", "--force"}, "알 수 없는 옵션입니다: --force"},
        {{"install", "X", "--yes=no"}, "--yes 옵션은 값을 받지 않습니다"},
        {{"install", "C:\\게임", "D:\\Mods"}, "남는 인자가 있습니다: D:\\Mods"},
        {{"install", "C:\\게임\\Mod\" --yes"}, "경로에 따옴표가 들어 있습니다: C:\\게임\\Mod\" --yes (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"inspect", "C:\\게임"}, "남는 인자가 있습니다: C:\\게임"},
        {{"Backups", "--yes"}, "Backups 명령에는 --yes 옵션을 쓸 수 없습니다"},
        {{"inspect", "--esc", "on"}, "inspect 명령에는 --esc 옵션을 쓸 수 없습니다"},
        {{"restore", "X", "C:\\게임", "--esc", "on"}, "restore 명령에는 --esc 옵션을 쓸 수 없습니다"},
        {{"restore", "X", "C:\\게임", "--no-mod-folder"}, "restore 명령에는 --no-mod-folder 옵션을 쓸 수 없습니다"},
        {{"restore"}, "복구할 백업의 폴더 이름이나 경로를 지정하세요"},
        {{"restore", "--yes"}, "복구할 백업의 폴더 이름이나 경로를 지정하세요"},
        {{"restore", "X"}, "복구할 대상 폴더를 지정하세요"},
        {{"restore", "", "C:\\게임"}, "복구할 백업의 폴더 이름이나 경로를 지정하세요"},
        {{"restore", "X", "C:\\게임", "D:\\또"}, "남는 인자가 있습니다: D:\\또"},
        // A backslash before the closing quote: the quote is named before
        // the arguments it swallowed are counted, for every command.
        {{"restore", "D:\\설치기\\backups\\X\" C:\\mods\\Y"},
         "경로에 따옴표가 들어 있습니다: D:\\설치기\\backups\\X\" C:\\mods\\Y (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"restore", "X", "C:\\게임\\\" --yes", "D:\\또"},
         "경로에 따옴표가 들어 있습니다: C:\\게임\\\" --yes (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"inspect", "C:\\게임\\\" x"}, "경로에 따옴표가 들어 있습니다: C:\\게임\\\" x (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"install", "\"C:\\a\" \"D:\\b\""},
         "경로에 따옴표가 들어 있습니다: \"C:\\a\" \"D:\\b\" (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"install", "\"\""}, "설치할 대상 폴더를 지정하세요"},
        {{"import"}, "가져올 이전 설치기 폴더를 지정하세요"},
        {{"import", "  "}, "가져올 이전 설치기 폴더를 지정하세요"},
        {{"import", "D:\\옛", "D:\\또"}, "남는 인자가 있습니다: D:\\또"},
        {{"import", "D:\\옛", "--yes"}, "import 명령에는 --yes 옵션을 쓸 수 없습니다"},
        {{"import", "D:\\옛\" x"}, "경로에 따옴표가 들어 있습니다: D:\\옛\" x (닫는 따옴표 바로 앞의 \\는 빼고 쓰세요)"},
        {{"clean-backups", "X"}, "남는 인자가 있습니다: X"},
        {{"clean-backups", "--keep"}, "--keep 옵션에 값이 없습니다 (1 이상의 수)"},
        {{"clean-backups", "--keep", "0"}, "--keep 옵션의 값이 올바르지 않습니다: 0 (1 이상의 수)"},
        {{"clean-backups", "--keep=-1"}, "--keep 옵션의 값이 올바르지 않습니다: -1 (1 이상의 수)"},
        {{"clean-backups", "--keep", "ten"}, "--keep 옵션의 값이 올바르지 않습니다: ten (1 이상의 수)"},
        {{"clean-backups", "--keep", "9999999"}, "--keep 옵션의 값이 올바르지 않습니다: 9999999 (1 이상의 수)"},
        {{"clean-backups", "--keep", "3", "--keep", "4"}, "옵션이 두 번 지정되었습니다: --keep"},
        {{"clean-backups", "--esc", "on"}, "clean-backups 명령에는 --esc 옵션을 쓸 수 없습니다"},
        {{"install", "X", "--keep", "3"}, "install 명령에는 --keep 옵션을 쓸 수 없습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        auto r = parseCommandLine(c.args);
        ASSERT_FALSE(r.isOk());
        // Comparing the text, and not just the failure, also fixes which error wins when a command
        // line has several, as in "install --yes", where the missing folder is what gets reported.
        EXPECT_EQ(r.error().text, c.error);
    }
}

// A first argument that is no command but an existing folder opens the
// window: a folder dropped onto the executable, "Open with", or the restart as
// administrator with the window's options.
TEST(CommandLine, FolderFirst_OpensTheWindowWithTargetAndOptions) {
    const std::string folder = "C:\\게임\\Mods\\MyMod";
    // Stands in for the look at the disk, so the test needs no real folders. It knows the path
    // only without quotes, yet the quoted row below must open the window, so the parser has to
    // strip the quotes before it asks while keeping them in the target. "inspect" counts as a
    // folder too, which gives the check that command words go first something to decide.
    const FolderTest isFolder = [&](const std::string& t) { return t == folder || t == "inspect"; };
    // Has the same option defaults as Accepted but no verb, because each accepted row has to give
    // Verb::Window.
    struct Case {
        Args args;
        std::string target;
        bool esc = false, exitButton = true, restartButtons = true;
        const char* order = kOrderNormalToHell;
        bool firstInstall = false;
    };
    const Case cases[] = {
        {{folder}, folder},
        {{"\"" + folder + "\""}, "\"" + folder + "\""},
        {{folder, "--esc=on", "--order", "reverse", "--restart-buttons", "off", "--no-mod-folder"}, folder, true, true,
         false, kOrderHellToNormal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.args));
        // The folder test is the second argument. The calls in the tests above leave it out, and
        // there a bare path in first place is refused as an unknown command.
        auto r = parseCommandLine(c.args, isFolder);
        ASSERT_TRUE(r.isOk()) << r.error().text;
        const Command& cmd = r.value();
        EXPECT_EQ(cmd.action, Verb::Window);
        EXPECT_EQ(cmd.target, c.target);
        EXPECT_EQ(cmd.firstInstall, c.firstInstall);
        EXPECT_EQ(cmd.options.EscInstant, c.esc);
        EXPECT_EQ(cmd.options.ExitButton, c.exitButton);
        EXPECT_EQ(cmd.options.RestartButtons, c.restartButtons);
        EXPECT_EQ(restartOrderText(cmd.options.RestartOrder), std::string(c.order));
    }
    // A command word stays a command even where a folder of that name exists.
    EXPECT_EQ(parseCommandLine({"inspect"}, isFolder).value().action, Verb::Inspect);

    // The first path is unknown to isFolder, so it falls back to the unknown command message. The
    // window takes a single folder, and it refuses --yes with a wording of its own, since no
    // command word was typed that the message could name.
    const struct {
        Args args;
        std::string error;
    } refused[] = {
        {{"C:\\없는 폴더"}, "알 수 없는 명령입니다: C:\\없는 폴더"},
        {{folder, folder}, "남는 인자가 있습니다: " + folder},
        {{folder, "--yes"}, "폴더로 창을 열 때는 --yes 옵션을 쓸 수 없습니다"},
        {{folder, "--esc", "maybe"}, "--esc 옵션의 값이 올바르지 않습니다: maybe (on 또는 off)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(show(c.args));
        auto r = parseCommandLine(c.args, isFolder);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.error().text, c.error);
    }

    // What the window passes on when it restarts itself reads back as it was.
    for (bool first : {false, true}) {
        // Three sets of options, each with and without firstInstall, make six round trips. The
        // values stand in the order EscInstant, ExitButton, RestartButtons, RestartOrder. No set
        // has EscInstant on with ExitButton off, because the parser refuses that pair and it could
        // not be read back.
        for (const Options& o : {Options{false, true, true, RestartOrderKind::NormalToHell},
                                 Options{true, true, false, RestartOrderKind::HellToNormal},
                                 Options{false, false, true, RestartOrderKind::HellToNormal}}) {
            // windowArguments and the parser have to change together: an option that one writes
            // and the other does not know would break the restart of the window.
            auto r = parseCommandLine(windowArguments(folder, first, o), isFolder);
            ASSERT_TRUE(r.isOk()) << r.error().text;
            EXPECT_EQ(r.value().action, Verb::Window);
            EXPECT_EQ(r.value().target, folder);
            EXPECT_EQ(r.value().firstInstall, first);
            EXPECT_EQ(r.value().options.EscInstant, o.EscInstant);
            EXPECT_EQ(r.value().options.ExitButton, o.ExitButton);
            EXPECT_EQ(r.value().options.RestartButtons, o.RestartButtons);
            // Compares the enum values themselves, where the tables above go through
            // restartOrderText.
            EXPECT_EQ(r.value().options.RestartOrder, o.RestartOrder);
        }
    }
}

// Follows the Windows rules for splitting a command line: backslashes are literal unless a double
// quote follows them, and then each pair stands for one backslash and an odd one left over makes
// the quote literal.
TEST(CommandLine, QuoteArgument_BackslashesDoubledOnlyBeforeAQuote) {
    // The closing quote counts as a quote as well: a path ending in one backslash gets two, or the
    // end of the argument would be read as a literal quote and run on into the next one. For a\"b
    // the backslash is doubled and one more is added to escape the quote, which makes three before
    // it. An empty argument becomes a pair of quotes, since without them it would vanish from the
    // command line.
    const struct {
        std::string in, want;
    } cases[] = {
        {"C:\\게임\\Mods", "\"C:\\게임\\Mods\""},
        {"C:\\게임 폴더\\", "\"C:\\게임 폴더\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.in), c.want) << c.in;
}

TEST(CommandLine, Usage_NamesEveryCommandOptionAndExitCode) {
    const std::string usage = usageText();
    // Each entry is looked up as a substring anywhere in the text, so this proves presence and
    // exact wording but not order. The order of the commands is checked against the verb table
    // further down.
    for (const char* word : {"inspect", "install <대상 폴더>", "backups", "restore <백업 폴더 이름 또는 경로> <대상 폴더>",
                             "import <이전 설치기 폴더>",
                             "--help", "--no-mod-folder", "--esc on|off", "--exit-button on|off",
                             "--restart-buttons on|off", "--order normal|reverse", "--yes", "0 성공", "1 작업 실패",
                             "2 잘못된 명령줄", "3 확인 질문에서 취소", "status <대상 폴더>",
                             "uninstall <대상 폴더> [--yes]", "--dry-run", "report [<대상 폴더>]",
                             "4 status에서 일부가 없거나 바뀜"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

TEST(CommandLine, Answers_YesNoOrAskAgain) {
    struct Case {
        std::string line;
        // Three outcomes: true, false, and no value for a line that is neither yes nor no.
        // Comparing optionals keeps false apart from no value, so a plain no cannot pass for an
        // unclear answer.
        std::optional<bool> answer;
    };
    // An empty or blank line counts as no, so pressing Enter alone never confirms. Blanks around
    // the answer and a trailing carriage return are ignored, and letter case does not matter. The
    // whole line has to match, not just its first letter: "yess" and "y n" give no value.
    const Case cases[] = {
        {"y", true},       {"Y", true},         {"yes", true},      {" YES \r", true},    {"예", true},
        {"네", true},      {"", false},   {"   ", false},       {"n", false},
        {"No", false},     {"아니오", false},   {"아니요", false},  {"maybe", std::nullopt}, {"yess", std::nullopt},
        {"y n", std::nullopt}, {"1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAnswer(c.line), c.answer) << "[" << c.line << "]";
    }
}

}  // namespace
}  // namespace d2r::cli

// The command line's page shows the usage text as the program prints it, so
// that a change of a command or an option shows there too.
TEST(Usage, TheCommandLinePageShowsItWhole) {
    const std::string dir = testsupport::projectDir();
    // Without a project folder there is no page to compare, so the test is skipped and not failed.
    if (dir.empty()) GTEST_SKIP() << "D2R_SOURCE_DIR is not set";
#ifdef _WIN32
    const std::string page = testsupport::readBytes(dir + "\\docs\\command-line.md");
#else
    const std::string page = testsupport::readBytes(dir + "/docs/command-line.md");
#endif
    // Stops here with a clear message, as the comparison below would otherwise print the complete
    // usage text for a page that could not be read.
    ASSERT_FALSE(page.empty()) << "docs/command-line.md is missing or empty";
    // The text has to fill its code block exactly: the opening backticks are followed at once by a
    // line break, so a language name after them would fail the test, as would an extra line before
    // or after the text.
    EXPECT_NE(page.find("```\n" + d2r::cli::usageText() + "\n```"), std::string::npos)
        << "docs/command-line.md does not show the usage text:\n" << d2r::cli::usageText();
}

// The table of verbs against the parser and the usage: every verb's word
// parses to its verb, with as many folders as its row says (one more is
// refused); its usage lines are in the usage text and name its word; each
// option parses for exactly the verbs whose row takes it, and their usage
// lines name it.
TEST(VerbTable, RowsAgreeWithTheParserAndTheUsage) {
    using namespace d2r::cli;
    const std::string usage = usageText();
    // Where the search for the next row's usage lines begins. It only moves forward, so the usage
    // has to list the rows in the table's order.
    size_t at = 0;
    for (const VerbRow& row : verbTable()) {
        std::string lines(row.usage);
        // Fills in the number as the usage text does. The loop ends because the digits put in
        // never contain the placeholder again; 6 is the length of "{keep}".
        for (size_t k; (k = lines.find("{keep}")) != std::string::npos;)
            lines.replace(k, 6, std::to_string(d2r::kBackupsKeptByDefault));
        // In the usage, in the table's order.
        const size_t found = usage.find(lines, at);
        ASSERT_NE(found, std::string::npos) << lines;
        // Moves past the lines just found, so two rows cannot be satisfied by the same piece of
        // text, and a row printed too early is not found.
        at = found + lines.size();
        // A row without a word has usage lines but nothing to type as a command, so the parser
        // checks below do not apply to it.
        if (row.word.empty()) continue;
        const std::string word(row.word);
        SCOPED_TRACE(word);
        EXPECT_NE(lines.find("VelmoraInstaller.exe " + word), std::string::npos) << lines;
        std::vector<std::string> args{word};
        // Builds as many folders as the row asks for: with positionals at 2 the arguments are the
        // word, C:\folder0 and C:\folder1.
        for (size_t i = 0; i < row.positionals; ++i) args.push_back("C:\\folder" + std::to_string(i));
        auto parsed = parseCommandLine(args);
        ASSERT_TRUE(parsed.isOk()) << parsed.error().text;
        EXPECT_EQ(parsed.value().action, row.verb);
        args.push_back("C:\\one-too-many");
        EXPECT_FALSE(parseCommandLine(args).isOk());
        // Takes the extra folder off again, since the option checks below need a command line that
        // parses; with it left in, every option would seem to be refused.
        args.pop_back();
        for (std::string_view name : optionNames()) {
            const bool takes = (row.options & optionBit(name)) != 0;
            // A fresh copy for each option, so that options are tried one at a time and cannot
            // clash or count as given twice.
            std::vector<std::string> with = args;
            // Options that need a value get a valid one after an equals sign, and the others stand
            // alone. A new option that takes a value has to be added here, or it would be refused
            // for the missing value even by the verbs that take it.
            with.push_back(std::string(name) + (name == "--keep"    ? "=3"
                                                : name == "--order" ? "=normal"
                                                : name == "--esc" || name == "--exit-button" ||
                                                        name == "--restart-buttons"
                                                    ? "=on"
                                                    : ""));
            auto r = parseCommandLine(with);
            // Checks both directions: an option the row lists must parse, and one it does not list
            // must be refused. The error text is added only when there is an error to read.
            EXPECT_EQ(r.isOk(), takes) << name << (r.isOk() ? std::string() : ": " + r.error().text);
            EXPECT_EQ(lines.find(std::string(name)) != std::string::npos, takes) << name << " in " << lines;
        }
    }
    // Whether each verb writes: a dry run never does.
    for (const VerbRow& row : verbTable()) {
        // Built by hand and not parsed, so that dryRun can also be set for verbs whose command
        // line refuses --dry-run. Rows without a word are covered here as well.
        Command c;
        c.action = row.verb;
        EXPECT_EQ(writes(c), row.writes != Writes::Nothing) << static_cast<int>(row.verb);
        c.dryRun = true;
        // With dryRun set, only a row marked Always still counts as writing. A row marked neither
        // Nothing nor Always has to give true above and false here.
        EXPECT_EQ(writes(c), row.writes == Writes::Always) << static_cast<int>(row.verb);
    }
}
