// What every action hands back: which action it was, its failure with the
// failure's kind, and its message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/source.h"

namespace d2r {

// The actions a caller starts. A caller decides by these and by the kind of a
// failure (ErrorKind), never by a message's text.
enum class Action {
    Inspect,
    Install,
    DryRun,
    Uninstall,
    Restore,
    BackupRefresh,
    Import,
    Status,
    Report,
    CleanBackups,
};

// Whether an action changes a target: its faults always leave a failure log.
// The command line's table of verbs says the same of each verb's action.
constexpr bool changesTarget(Action kind) {
    return kind == Action::Install || kind == Action::Uninstall || kind == Action::Restore;
}

// What a backup refresh tells of each listed backup besides its path, for
// the list the player reads. Taken from the verified manifests; nothing on
// disk is named or stored differently for it.
struct BackupSummary {
    std::string dataRoot;   // the target it was made for
    std::string createdAt;  // as the manifest records it
    // What it was taken before: "설치", "제거", "복구" or "ESC 변경".
    std::string before;
    // The oldest backup of its target taken while the target held nothing
    // of this installer: what the player had before the first install.
    bool original = false;
};

// The one record an action hands back to the window or the command line.
struct workResult {
    Action kind = Action::Inspect;
    Status err;
    std::string msg;
    std::string dataRoot;
    std::shared_ptr<SourceContext> source;
    std::vector<std::string> backups;
    std::vector<BackupSummary> backupSummaries;  // a backup refresh: one per entry of backups
    std::string file;  // a file the action wrote for the player to open (the report)
    // The installed mod a successful install, restore or status reports on:
    // its folder's name, and the game folder it lies under when that is known
    // (empty otherwise). The window's launch buttons use them.
    std::string modName;
    std::string gameDir;
};

// The result of an action that ends with failure before it begins.
workResult failedResult(Action kind, Error failure);

// The result of an unexpected fault: "panic: " and its text, of kind Fault,
// with the call stack at that point as msg.
workResult panicResult(Action kind, const std::string& what);

}  // namespace d2r
