// What the window's workers and the command line both wrap around the actions:
// the backup list as a result record, and the guard that turns an unexpected
// fault into the "panic: %v" result instead of ending the program.
#pragma once

#include <exception>
#include <string>

#include "installer/install.h"
#include "platform/hash.h"

namespace d2r {

// The verified backups of every target, newest first, as a "backup_refresh"
// result. A set stop abandons the listing (a failure).
workResult performListBackups(const std::string& installerDir, const StopFlag* stop = nullptr);

// The result of an unexpected fault: "panic: " and its text, with the call
// stack at that point as msg.
workResult panicResult(const std::string& kind, const std::string& what);

// Runs body; an exception that escapes it becomes panicResult.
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

}  // namespace d2r
