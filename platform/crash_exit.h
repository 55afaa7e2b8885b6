// A process that meets an exception nobody handles ends at once with one fixed
// exit code and one line on standard error, on whichever thread it happened.
// Left to the system, such a process may hang in a debugger, or end with a code
// that a caller takes for success after printing nothing.
#pragma once

namespace d2r {

// The exit code of a process ended by an unhandled exception. Its low byte is
// not zero either, so a Unix parent of a Wine process sees a failure too.
inline constexpr unsigned long kCrashExitCode = 70;

// Installs the process-wide last-chance filter; call first thing in main.
void endProcessOnUnhandledException();

}  // namespace d2r
