#pragma once

#include <string>

namespace d2r {

// A description of the calling thread's stack: one line per frame with the
// module name and offset.
std::string callStackText();

}  // namespace d2r
