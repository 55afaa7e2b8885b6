// The shared HUD panel, edited member by member: only this mod's two entries
// are added or removed.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/plan.h"
#include "installer/source.h"

namespace d2r {

Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);

// stripJSONC, or an empty text when stripping fails.
std::string stripMust(std::string_view text);

}  // namespace d2r
