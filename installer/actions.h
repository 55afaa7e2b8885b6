// What every action hands back, the one guard that turns an unexpected fault
// into a result instead of ending the program, and the locked target the
// actions that work on an existing target share.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/source.h"
#include "installer/target.h"
#include "platform/guards.h"

namespace d2r {

// What produced a workResult.
inline constexpr const char* kKindInspect = "inspect";
inline constexpr const char* kKindInstall = "install";
inline constexpr const char* kKindSourceChanged = "source_changed";  // an install stopped by a changed source
inline constexpr const char* kKindRestore = "restore";
inline constexpr const char* kKindBackupRefresh = "backup_refresh";
inline constexpr const char* kKindImport = "import";
inline constexpr const char* kKindStatus = "status";
inline constexpr const char* kKindUninstall = "uninstall";
inline constexpr const char* kKindReport = "report";

// The one record a worker hands back to the window.
struct workResult {
    std::string kind;  // one of the kKind constants above
    Status err;
    std::string msg;
    std::string dataRoot;
    std::shared_ptr<SourceContext> source;
    std::vector<std::string> backups;
    std::string file;  // a file the action wrote for the player to open (the report)
    // The installed mod a successful install, restore or status reports on:
    // its folder's name, and the game folder it lies under when that is known
    // (empty otherwise). The window's launch buttons use them.
    std::string modName;
    std::string gameDir;
};

// The result of an unexpected fault: "panic: " and its text, with the call
// stack at that point as msg.
workResult panicResult(const std::string& kind, const std::string& what);

// Runs body; an exception that escapes it becomes panicResult. Every action's
// entry point runs its work through this once, so its callers need no guard.
template <class Body>
workResult guarded(const std::string& kind, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return panicResult(kind, e.what());
    } catch (...) {
        return panicResult(kind, "unknown exception");
    }
}

// An existing target (first install off) and its lock, held while the caller
// works on it.
struct LockedTarget {
    TargetResolution target;
    NamedMutex lock;
};
// Resolves and locks into out; res gets the data root once it is known, and
// the failure when there is one (then false).
bool lockTargetFor(workResult& res, const std::string& targetText, LockedTarget& out);

}  // namespace d2r
