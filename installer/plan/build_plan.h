// Building the plan of one install in memory, from the target and the source.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"
#include "installer/store/state.h"

namespace d2r {

// Sorted relative paths an install with these options may touch (18 or 20).
std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded);
// The same for an install from src: with the controller family, its HUD
// panel, its pause layouts alongside the mouse ones, and the twins it carries.
std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded, const SourceContext& src);

// Runs every patcher and ValidatePlan; reads the target and the source, writes
// nothing. The loaded state is left exactly as loaded.
Result<Plan> BuildPlan(const std::string& dataRoot, const Options& opts, const SourceContext& src,
                       const InstallerState& loaded);

}  // namespace d2r
