/*
 * Turns an escaped exception into a failed result, and resolves an existing target before locking
 * it by its data root.
 */
#include "installer/actions.h"

#include <utility>

#include "platform/stack.h"

namespace d2r {

workResult panicResult(const std::string& kind, const std::string& what) {
    workResult r;
    r.kind = kind;
    r.err = makeError("panic: " + what);
    r.msg = callStackText();
    return r;
}

bool lockTargetFor(workResult& res, const std::string& targetText, LockedTarget& out) {
    auto target = ResolveTarget(targetText, false);
    if (!target.isOk()) {
        res.err = target.error();
        return false;
    }
    out.target = target.value();
    // Set before locking, so a lock failure still reports the data root.
    res.dataRoot = out.target.DataRoot;
    auto lock = AcquireNamedMutex(targetMutexName(out.target.DataRoot));
    if (!lock.isOk()) {
        res.err = lock.error();
        return false;
    }
    // Reached only once the lock is acquired; a failure there leaves out.target filled in without
    // it.
    out.lock = std::move(lock).value();
    return true;
}

}  // namespace d2r
