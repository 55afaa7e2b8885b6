// Test seams: environment variables that stand in for what Wine cannot show
// (a session that ends in the middle of a write, a standard user and the
// consent prompt of a restart as administrator). A player's environment may
// hold any variable, so a seam's own variable counts only while
// D2R_TEST_SEAMS is "1" as well; the tests set both.
//
// The seams build only where the macro D2R_TEST_SEAMS is 1 (CMake's option
// of that name, on in the build the tests use). Elsewhere, as in a release,
// none of their code and none of their variables' names is in the program:
// each use stands behind #if D2R_TEST_SEAMS, and the starters below do nothing.
#pragma once

#include <optional>
#include <string>

namespace d2r::ui {

#if D2R_TEST_SEAMS

inline constexpr const wchar_t* kTestSeamsSwitch = L"D2R_TEST_SEAMS";

// The value of the seam variable name, when it is set and seams are on.
std::optional<std::wstring> testSeam(const wchar_t* name);

// Whether the seams are switched on.
inline bool testSeamsOn() { return testSeam(kTestSeamsSwitch).has_value(); }

// With D2R_TEST_RESOLVE_FAULT set, every resolution of a target text throws
// its value: a fault in resolution, which no real folder gives, so that a
// test can see it come back as the action's fault result.
void installResolveFaultSeam();

// With D2R_TEST_CRASH set to "fault" (an access violation) or "throw" (a C++
// exception that leaves its thread), a thread of its own crashes that way
// while the main thread waits for it: a crash that no sound build gives, so
// that a test can see how the process ends.
void runCrashSeam();

#else

inline bool testSeamsOn() { return false; }
inline void installResolveFaultSeam() {}
inline void runCrashSeam() {}

#endif

}  // namespace d2r::ui
