/*
 * Builds the results of failed actions; the fault form extends the plain one, which leaves msg
 * empty.
 */
#include "installer/actions/actions.h"

#include <utility>

#include "platform/stack.h"

namespace d2r {

workResult failedResult(Action kind, Error failure) {
    workResult r;
    r.kind = kind;
    r.err = std::move(failure);
    return r;
}

// The stack text is taken during this call, not when the fault arose.
workResult panicResult(Action kind, const std::string& what) {
    workResult r = failedResult(kind, makeError("panic: " + what, ErrorKind::Fault));
    r.msg = callStackText();
    return r;
}

}  // namespace d2r
