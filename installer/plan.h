// The plan of one install, built entirely in memory before anything is written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/jsonc.h"
#include "installer/result.h"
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
};

// Sorted relative paths an install with these options may touch (18 or 20).
std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded);

// Runs every patcher and ValidatePlan; reads the target and the source, writes
// nothing. The loaded state is left exactly as loaded.
Result<Plan> BuildPlan(const std::string& dataRoot, const Options& opts, const SourceContext& src,
                       const InstallerState& loaded);

Status ValidatePlan(const Plan& plan);

// The shared HUD panel, edited member by member.
Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src);
// stripJSONC, or an empty text when stripping fails.
std::string stripMust(std::string_view text);

// The two pause layouts of ESC instant leave.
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
