// Linked into every test, test tool and benchmark executable: one that crashes,
// on any thread, ends at once with the crash exit code and a line on standard
// error, as the installer does, rather than hang in Wine's debugger or end
// with a code a script could take for success.
#include "platform/crash_exit.h"

namespace {

const bool installed = (d2r::endProcessOnUnhandledException(), true);

}  // namespace
