// The layout files and sprites that belong to the quick-exit and quick-restart
// features alone, written or removed only where file_ownership finds them ours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/places/source.h"
#include "installer/plan/file_ownership.h"
#include "installer/plan/plan.h"

namespace d2r {

Status planDedicatedFeature(Plan& plan, const std::string& dataRoot, bool on,
                            const std::vector<LayoutFile>& layouts, const SourceContext& src,
                            const std::vector<std::string>& sprites);
Status planRestartFeature(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);

}  // namespace d2r
