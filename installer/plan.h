// The plan of one install, built entirely in memory before anything is written.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/source.h"
#include "installer/state.h"

namespace d2r {

struct WriteOp {
    std::string Rel;
    std::string Data;
};

struct DeleteOp {
    std::string Rel;
};

struct Plan {
    std::vector<WriteOp> Writes;
    std::vector<DeleteOp> Deletes;
    InstallerState NewState;
    std::vector<std::string> Affected;
    // What the player must hear with the success: each shared file that was
    // handled other than on the plain path, one line each.
    std::vector<std::string> Notices;
};

// Sorted relative paths an install with these options may touch (18 or 20).
std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded);

// Runs every patcher and ValidatePlan; reads the target and the source, writes
// nothing. The loaded state is left exactly as loaded.
Result<Plan> BuildPlan(const std::string& dataRoot, const Options& opts, const SourceContext& src,
                       const InstallerState& loaded);

Status ValidatePlan(const Plan& plan);

}  // namespace d2r
