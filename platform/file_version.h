// The version an executable carries in its version resource.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r {

// The file version of the executable at path ("1.6.84219.0": the four parts of
// its fixed version information), read through the system's version functions.
// A file without a version resource, or with one that does not hold the fixed
// part, is a failure saying so; a missing file is one whose notFound() is true.
Result<std::string> fileVersion(const std::string& path);

}  // namespace d2r
