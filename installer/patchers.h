// The patchers BuildPlan runs, each appending its writes and deletions to the
// plan: the HUD panel, the pause layouts and the mod's own layout files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/jsonc.h"
#include "installer/plan.h"
#include "installer/source.h"

namespace d2r {

// The shared HUD panel, edited member by member.
Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);
// stripJSONC, or an empty text when stripping fails.
std::string stripMust(std::string_view text);

// The two pause layouts of ESC instant leave.
// A pause layout carries this mod's ESC change when its top-level "fields"
// and "children" equal the variant's (an absent member counts as null),
// compared as parsed values; its other members do not matter.
bool carriesEscChange(const JSONValue& layout, const JSONValue& variant);
Status buildPausePatches(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);
// Each pause layout of rels back to its baseline in st, provided it still holds
// exactly what this installer wrote: the writes and deletions of turning ESC
// off, also used by a restore that leaves ESC behind. Changes no state.
Status planPauseRestorations(Plan& plan, const std::string& dataRoot, const InstallerState& st,
                             const std::vector<std::string>& rels);
struct TargetOrBaseline {
    std::string content;
    bool fromTarget = false;
};
Result<TargetOrBaseline> readTargetOrBaseline(const std::string& dataRoot, const std::string& rel,
                                              const SourceContext& src);

// Layout ownership by top-level "name".
Result<bool> jsonSignature(std::string_view content, const std::string& want);
Status planDedicatedFeature(Plan& plan, const std::string& dataRoot, bool on,
                            const std::vector<LayoutFile>& layouts, const SourceContext& src,
                            const std::vector<std::string>& sprites);
Status planRestartFeature(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);

}  // namespace d2r
