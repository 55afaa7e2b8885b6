// The command line's dispatch: each command calls the same entry points as the
// window's workers and shows the window's own texts on the console.
#include "ui/cli_main.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions/clean_backups.h"
#include "installer/actions/import.h"
#include "installer/actions/inspect.h"
#include "installer/actions/install.h"
#include "installer/actions/list_backups.h"
#include "installer/actions/report.h"
#include "installer/actions/restore.h"
#include "installer/actions/run_action.h"
#include "installer/actions/status.h"
#include "installer/store/backup_validate.h"
#include "platform/case_fold.h"
#include "platform/console_events.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/session_end.h"
#include "platform/wide.h"
#include "ui/app.h"
#include "ui/command_line.h"
#include "ui/console.h"
#include "ui/controls.h"
#include "ui/next_step.h"
#include "ui/test_seams.h"

namespace d2r::ui {

namespace {

using cli::Verb;
using cli::Command;

std::vector<std::string> arguments() {
    std::vector<std::string> out;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return out;
    for (int i = 1; i < argc; ++i) out.push_back(narrow(argv[i]));
    LocalFree(argv);
    return out;
}

// A failed action as the window's status box shows it: "오류: ", the error and
// then msg (the call stack after an unexpected fault).
int failed(const Console& con, const workResult& r) {
    con.err("오류: " + r.err.text());
    if (!r.msg.empty()) con.err(r.msg);
    return cli::kExitFailed;
}

// A target that did not resolve: the failure, then which folder and the fix.
int refusedTarget(const Console& con, const workResult& r, const std::string& text, bool firstInstall) {
    con.err("오류: " + r.err.text());
    if (r.err.error().kind != ErrorKind::Fault) {
        if (std::string fix = targetFix(text, firstInstall, true); !fix.empty()) con.err(fix);
    }
    if (!r.msg.empty()) con.err(r.msg);
    return cli::kExitFailed;
}

// Shows the question and reads the answer; --yes answers it without asking.
// The end of the input, or no input at all, answers no. The question and its
// exchange go to standard error: a prompt is not part of the output.
bool ask(Console& con, const std::string& question, const char* caption, bool yes) {
    if (yes) {
        con.out(question);
        con.out("예 (--yes)");
        return true;
    }
    con.prompt(question + "\n");
    if (con.interactive()) {
        // cmd.exe does not wait for a window program: its prompt and ours
        // would take turns at one keyboard. The window's own question box has
        // no such rival.
        const bool answer = msgbox(nullptr, question, caption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
        con.prompt(std::string(answer ? "예" : "아니오") + "\n");
        return answer;
    }
    for (;;) {
        con.prompt("예(y) / 아니오(n): ");
        auto line = con.readLine();
        if (!line) {
            con.prompt("\n");
            return false;
        }
        // An answer from a file or pipe shows as if typed.
        con.prompt(*line + "\n");
        if (auto answer = cli::parseAnswer(*line)) return *answer;
        con.prompt("y 또는 n으로 답하세요.\n");
    }
}

// The inspection that every install starts from: the fingerprint the install
// rechecks comes from here.
workResult inspect(const Console& con, const std::string& dir) {
    con.out("설치 원본을 검사하고 있습니다...");
    workResult r = performInspect(dir);
    if (r.err.ok()) con.out(r.msg);
    return r;
}

int runInspect(const Console& con, const std::string& dir) {
    workResult r = inspect(con, dir);
    return r.err.failed() ? failed(con, r) : cli::kExitOk;
}

// The question of an install or a removal. A close at the question ends the
// process before anything is written, so it answers no. A yes is where the
// writing begins: from there on the session's end is held off too.
ConfirmFn question(Console& con, ConsoleEvents& events, SessionEndWatch* sessionEnd, const char* caption, bool yes) {
    return [&con, &events, sessionEnd, caption, yes](const std::string& text) {
        bool answer;
        {
            QuestionPause pause(events);
            answer = ask(con, text, caption, yes);
            if (answer && sessionEnd) sessionEnd->waitUntilWatching();
        }
        if (events.closing()) answer = false;
        return answer;
    };
}

// A no to the question is told apart from a failure by its exit code.
int finished(Console& con, const workResult& r) {
    if (r.err.failed()) {
        failed(con, r);
        return r.err.error().kind == ErrorKind::Cancelled ? cli::kExitCancelled : cli::kExitFailed;
    }
    con.out(r.msg);
    return cli::kExitOk;
}

// The inspected source, then the action with the console's close held off
// until it ends; preparing is told as the action starts.
template <class RunOnSource>
int runHeld(Console& con, ConsoleEvents& events, const std::string& dir, const char* preparing, RunOnSource action) {
    workResult inspected = inspect(con, dir);
    if (inspected.err.failed()) return failed(con, inspected);
    HeldAction held(events);
    if (!held.held()) return cli::kExitCancelled;  // the console is going away: start nothing
    con.out(preparing);
    return action(*inspected.source);
}

// sessionEnd is null for a dry run, which writes nothing, and where no
// session ends by asking windows.
int runInstall(Console& con, ConsoleEvents& events, SessionEndWatch* sessionEnd, const std::string& dir,
               const Command& cmd) {
    return runHeld(con, events, dir, "대상을 검사하고 설치 계획을 생성하고 있습니다...", [&](const SourceContext& src) {
        auto target = resolveActionTarget(cmd.dryRun ? Action::DryRun : Action::Install, dir, cmd.target,
                                          cmd.firstInstall);
        if (!target.session) return refusedTarget(con, target.failure, cmd.target, cmd.firstInstall);
        InstallRequest request{dir, src.Fingerprint, src, cmd.options, std::move(*target.session), {}, {}, {}};
        if (cmd.dryRun) {
            workResult r = performDryRun(std::move(request));
            if (r.err.failed()) return failed(con, r);
            con.out(r.msg);
            return cli::kExitOk;
        }
        request.confirm = question(con, events, sessionEnd, "설치 확인", cmd.yes);
        return finished(con, performInstall(std::move(request)));
    });
}

int runBackups(const Console& con, const std::string& dir) {
    workResult r = performListBackups(dir);
    if (r.err.failed()) {
        con.err("백업 목록 검사 오류: " + r.err.text());
        if (!r.msg.empty()) con.err(r.msg);
        return cli::kExitFailed;
    }
    for (const auto& path : r.backups) con.out(path);
    if (r.backups.empty()) con.err("검증된 백업이 없습니다.");
    return cli::kExitOk;
}

// The listed backup that the argument names, as the listing spells it: a bare
// folder name among the listed folders' names, anything else as a path equal
// to a listed one. Only a listed backup ever reaches the restore, so no
// argument can point it anywhere else.
std::optional<std::string> pickListedBackup(const std::vector<std::string>& listed, const std::string& arg) {
    std::string wanted(trimPathText(arg));
    const bool bareName = wanted.find_first_of("\\/:") == std::string::npos;
    if (!bareName) {
        auto full = fs::fullPath(wanted);
        if (!full.isOk()) return std::nullopt;
        wanted = paths::clean(full.value());
    }
    for (const auto& path : listed) {
        if (equalFoldUnicode(bareName ? paths::baseName(path) : paths::clean(path), wanted)) return path;
    }
    return std::nullopt;
}

int runRestore(Console& con, ConsoleEvents& events, SessionEndWatch* sessionEnd, const std::string& dir,
               const Command& cmd) {
    // Only the named backup is verified, in full, and only if the listing
    // would look at it: the others are none of this restore's business.
    auto folders = listingCandidates(dir);
    if (!folders.isOk()) {
        con.err("백업 목록 검사 오류: " + folders.error().text);
        return cli::kExitFailed;
    }
    auto backup = pickListedBackup(folders.value(), cmd.backup);
    if (backup && !validateManifest(*backup, "", std::nullopt).isOk()) backup.reset();
    if (!backup) {
        con.err("오류: 검증된 백업 목록에 없는 백업입니다: " + cmd.backup);
        con.err("backups 명령으로 검증된 백업을 확인하세요.");
        return cli::kExitFailed;
    }
    // As in the window: a target that does not resolve is refused before the
    // question, and the one resolved is the one restored into.
    auto target = resolveActionTarget(Action::Restore, dir, cmd.target, false);
    if (!target.session) return refusedTarget(con, target.failure, cmd.target, false);
    if (!ask(con, restoreConfirmationText(), "백업 복구", cmd.yes)) {
        con.err("복구를 취소했습니다.");
        return cli::kExitCancelled;
    }
    HeldAction held(events);
    if (!held.held()) return cli::kExitCancelled;  // the console is going away: start nothing
    if (sessionEnd) sessionEnd->waitUntilWatching();
    con.out("백업을 검증하고 복구하고 있습니다...");
    workResult r = performRestore({dir, *backup, std::move(*target.session)});
    if (r.err.failed()) return failed(con, r);
    con.out(r.msg);
    return cli::kExitOk;
}

// Reads only; the exit code tells intact or not installed (0) from missing
// or changed parts (4).
int runStatus(const Console& con, const std::string& dir, const Command& cmd) {
    auto target = resolveActionTarget(Action::Status, dir, cmd.target, false);
    if (!target.session) return refusedTarget(con, target.failure, cmd.target, false);
    StatusOutcome s = performStatus({dir, std::move(*target.session), ShownIn::CommandLine});
    if (s.result.err.failed()) return failed(con, s.result);
    con.out(s.result.msg);
    return s.health == InstallHealth::Partial ? cli::kExitPartial : cli::kExitOk;
}

int runUninstall(Console& con, ConsoleEvents& events, SessionEndWatch* sessionEnd, const std::string& dir,
                 const Command& cmd) {
    return runHeld(con, events, dir, "대상을 검사하고 제거 계획을 생성하고 있습니다...", [&](const SourceContext& src) {
        auto target = resolveActionTarget(Action::Uninstall, dir, cmd.target, false);
        if (!target.session) return refusedTarget(con, target.failure, cmd.target, false);
        workResult r = performUninstall({dir, src.Fingerprint, src, std::move(*target.session),
                                         question(con, events, sessionEnd, "제거 확인", cmd.yes),
                                         [&](const std::string& preview) { con.out(preview); }, {}});
        return finished(con, r);
    });
}

// The list of what goes, then the question (--yes answers it); --dry-run
// prints the list only.
int runCleanBackups(Console& con, ConsoleEvents& events, SessionEndWatch* sessionEnd, const std::string& dir,
                    const Command& cmd) {
    con.out("검증된 백업을 확인하고 있습니다...");
    CleanBackupsRequest request{dir, cmd.keep, cmd.dryRun, {}, [&](const std::string& list) { con.out(list); }};
    if (cmd.dryRun) return finished(con, performCleanBackups(std::move(request)));
    HeldAction held(events);
    if (!held.held()) return cli::kExitCancelled;  // the console is going away: start nothing
    if (sessionEnd) sessionEnd->waitUntilWatching();
    request.confirm = question(con, events, sessionEnd, "오래된 백업 정리", cmd.yes);
    return finished(con, performCleanBackups(std::move(request)));
}

int runImport(const Console& con, const std::string& dir, const Command& cmd) {
    con.out("이전 설치기의 기록을 가져오고 있습니다...");
    workResult r = performImport({dir, cmd.olderInstaller});
    if (r.err.failed()) return failed(con, r);
    con.out(r.msg);
    return cli::kExitOk;
}

// The report's text, then where it was saved. The text comes out even when
// the file could not be written: it is what the player needs to send.
int runReport(const Console& con, const std::string& dir, const Command& cmd) {
    workResult r = performReport(dir, cmd.target, ShownIn::CommandLine);
    if (!r.msg.empty()) con.out(r.msg);
    if (r.err.failed()) {
        con.err("오류: " + r.err.text());
        return cli::kExitFailed;
    }
    con.out("진단 정보를 저장했습니다: " + r.file);
    return cli::kExitOk;
}

}  // namespace

bool hasCommandLineArguments() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv) LocalFree(argv);
    return argc > 1;
}

std::optional<int> runCommandLine(const std::string& installerDir, WindowStart& start) {
    Console con;
    auto parsed = cli::parseCommandLine(arguments(), [](const std::string& text) {
        auto full = fs::fullPath(text);
        return full.isOk() && fs::isDir(full.value());
    });
    if (!parsed.isOk()) {
        const std::string message = "명령줄 오류: " + parsed.error().text + "\n";
        // Started from Explorer or a shortcut: the message would go nowhere.
        if (con.unseen()) {
            msgbox(nullptr, message + "\n" + cli::usageText(), "명령줄 오류", MB_OK | MB_ICONERROR);
        } else {
            con.err(message);
            con.err(cli::usageText());
        }
        return cli::kExitUsage;
    }
    const Command& cmd = parsed.value();
    if (cmd.action == Verb::Window) {
        start.target = std::string(trimPathText(cmd.target));
        start.firstInstall = cmd.firstInstall;
        start.options = cmd.options;
        // The window must not go with the console it was started from: a
        // closed console ends every process attached to it.
        FreeConsole();
        return std::nullopt;
    }
    if (cmd.action == Verb::Help) {
        con.out(cli::usageText());
        return cli::kExitOk;
    }
    // The commands that only read (the report writes only its own file) run
    // beside an open window, where a player asking for help usually is; a
    // target's records are read under that target's own lock, never the
    // program-wide one.
    if (!cli::verbRow(cmd.action).programLock) {
        switch (cmd.action) {
            case Verb::Report: return runReport(con, installerDir, cmd);
            case Verb::Status: return runStatus(con, installerDir, cmd);
            case Verb::Backups: return runBackups(con, installerDir);
            default: return cli::kExitOk;
        }
    }
    // The same program-wide lock as the window: one copy works at a time.
    auto instanceLock = AcquireNamedMutex(kInstanceLockName);
    if (!instanceLock.isOk()) {
        con.err("중복 실행: " + instanceLock.error().text);
        return cli::kExitFailed;
    }
    ConsoleEvents events;
    // Only a command that writes holds off the session's end: one that only
    // reads may be ended at any moment, and spares Wine its window system.
    std::optional<SessionEndWatch> sessionEnd;
    // Wine never ends a session by asking windows, and there the hidden window
    // would only start its window system (the larger part of an install's
    // time under Wine); the tests, which send the messages themselves, still
    // get it.
    if (cli::writes(cmd) && (sessionEndAsksWindows() || testSeamsOn())) sessionEnd.emplace(events);
    SessionEndWatch* watch = sessionEnd ? &*sessionEnd : nullptr;
    switch (cmd.action) {
        case Verb::Inspect: return runInspect(con, installerDir);
        case Verb::Install:
            return runInstall(con, events, watch, installerDir, cmd);
        case Verb::Restore: return runRestore(con, events, watch, installerDir, cmd);
        case Verb::Import: {
            // It copies records into this installer's folder: not cut off halfway either.
            HeldAction held(events);
            if (!held.held()) return cli::kExitCancelled;
            if (watch) watch->waitUntilWatching();
            return runImport(con, installerDir, cmd);
        }
        case Verb::Uninstall: return runUninstall(con, events, watch, installerDir, cmd);
        case Verb::CleanBackups: return runCleanBackups(con, events, watch, installerDir, cmd);
        case Verb::Help:
        case Verb::Report:
        case Verb::Status:
        case Verb::Backups:
        case Verb::Window: break;
    }
    return cli::kExitOk;
}

}  // namespace d2r::ui
