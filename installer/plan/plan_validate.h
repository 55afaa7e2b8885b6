// The last check of a plan before anything is written.
#pragma once

#include "base/result.h"
#include "installer/plan/plan.h"

namespace d2r {

Status ValidatePlan(const Plan& plan);

}  // namespace d2r
