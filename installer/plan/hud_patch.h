// The shared HUD panel, edited member by member: only this mod's two entries
// are added or removed.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"

namespace d2r {

// hud is the HUD panel of one family (rel::kHudPanel, or its controller
// twin): the same path in the target, the source and the vanilla folder.
Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src,
                     const std::string& hud = rel::kHudPanel);

// The children of the source's own HUD panel hud, where the patch takes the
// entries it writes from (none when it has no "children" list).
Result<JSONArray> sourceHudChildren(const SourceContext& src, const std::string& hud = rel::kHudPanel);

// The entry the patch writes for name: the first object of the source's
// children named so; "source hud timer missing: <name>" when there is none.
Result<const JSONValue*> hudEntryToWrite(const JSONArray& sourceChildren, const char* name);

// stripJSONC, or an empty text when stripping fails.
std::string stripMust(std::string_view text);

}  // namespace d2r
