// The two pause layouts of ESC instant leave, owned member by member.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/esc_members.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"
#include "installer/store/state.h"

namespace d2r {

Status buildPausePatches(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);

// Each pause layout of rels back to its baseline in st, provided it still holds
// exactly what this installer wrote: the writes and deletions of turning ESC
// off, also used by a restore that leaves ESC behind. Changes no state.
Status planPauseRestorations(Plan& plan, const std::string& dataRoot, const InstallerState& st,
                             const std::vector<std::string>& rels);

// The target's file, or the vanilla copy where the target has none.
struct TargetOrBaseline {
    std::string content;
    bool fromTarget = false;
};
Result<TargetOrBaseline> readTargetOrBaseline(const std::string& dataRoot, const std::string& rel,
                                              const SourceContext& src);

}  // namespace d2r
