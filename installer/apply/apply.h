// A plan carried out on the disk, and checked there afterwards.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/plan/plan.h"

namespace d2r {

// Every write of the plan through atomicWrite, then every deletion; the first
// failure stops the rest.
Status ApplyPlan(const std::string& dataRoot, const Plan& plan);
// Every written file holds its planned bytes and every deleted file is gone.
Status VerifyPlan(const std::string& dataRoot, const Plan& plan);

// The paths a plan writes or deletes, the only ones it can trip over.
std::vector<std::string> changedPaths(const Plan& plan);

}  // namespace d2r
