// From the user's folder text to the target data root.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r {

struct TargetResolution {
    std::string DataRoot;  // in its long, on-disk spelling
    std::string TargetMode;
    bool FirstInstall = false;
    // The data root spelled as the user typed it: where installer states made
    // before roots took their on-disk spelling are kept.
    std::string TypedDataRoot;
};

Result<TargetResolution> ResolveTarget(const std::string& text, bool firstInstall);
// Refuses a target that is the source's data folder itself, under any spelling.
Status ensureNotSameSourceTarget(const std::string& sourceDataDir, const std::string& dataRoot);
// Whether two spellings of a data root name one folder, the way Windows
// compares paths: letter case ignored, short names and prefixes resolved.
bool sameDataRoot(const std::string& a, const std::string& b);
std::string canonicalTargetMode(const std::string& mode);

}  // namespace d2r
