// Which programs run now, by the name of their executable file.
#pragma once

#include <string>

namespace d2r {

// True when a process whose executable file is named exeName (letter case
// ignored, no folder) runs now. A process list that cannot be taken counts as
// no such process: the callers only give advice with it.
bool processRunning(const std::string& exeName);

}  // namespace d2r
