// Test seam. Wine never ends a session, and an install writes for well under
// a second: with D2R_TEST_HOLD_WRITE naming a folder (and D2R_TEST_SEAMS=1,
// see ui/test_seams.h), the program's first file write makes "held" in that
// folder and then waits until "go" appears there, so that a test can deliver a
// log-off in the middle of a write.
#pragma once

namespace d2r::ui {

#if D2R_TEST_SEAMS
void installWriteHoldSeam();
#else
inline void installWriteHoldSeam() {}
#endif

}  // namespace d2r::ui
