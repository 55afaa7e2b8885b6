// From the user's folder text to the target data root.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r {

struct TargetResolution {
    std::string DataRoot;
    std::string TargetMode;
    bool FirstInstall = false;
};

Result<TargetResolution> ResolveTarget(const std::string& text, bool firstInstall);
Status ensureNotSameSourceTarget(const std::string& sourceDataDir, const std::string& dataRoot);
std::string canonicalTargetMode(const std::string& mode);

}  // namespace d2r
