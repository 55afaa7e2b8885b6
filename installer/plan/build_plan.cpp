// The whole install planned in memory: the patchers in a fixed order, then
// validation. Nothing here writes to the target.
#include "installer/plan/build_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/plan/patchers.h"
#include "installer/plan/plan_validate.h"
#include "platform/hash.h"

namespace d2r {

std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded) {
    // Every dedicated file, whatever the options: a feature that is off may
    // delete its files. The pause layouts only with ESC on, or where ESC is
    // active: such a target may have them restored even with the option off.
    const bool pause = opts.EscInstant || loaded.EscActive;
    const auto& pauseFiles = pauseLayoutFiles();
    std::vector<std::string> paths;
    for (const auto& p : managedPaths()) {
        if (pause || std::find(pauseFiles.begin(), pauseFiles.end(), p) == pauseFiles.end()) paths.push_back(p);
    }
    return paths;
}

Result<Plan> BuildPlan(const std::string& dataRoot, const Options& opts, const SourceContext& src,
                       const InstallerState& loaded) {
    const Options eff = opts.Effective();

    // NewState is a copy: the patchers change it freely while the loaded state
    // stays the record of what the target held before this install.
    Plan plan;
    plan.NewState = loaded;
    plan.NewState.InstallerFamilyID = kInstallerFamilyID;
    plan.NewState.DataRoot = dataRoot;
    plan.EffectiveOptions = eff;

    if (auto s = buildHudPatch(plan, dataRoot, eff, src); !s.isOk()) return s.error();
    if (auto s = buildPausePatches(plan, dataRoot, eff, src); !s.isOk()) return s.error();
    if (auto s = planDedicatedFeature(plan, dataRoot, eff.ExitButton, exitLayoutFiles(), src, exitSpriteFiles());
        !s.isOk()) {
        return s.error();
    }
    if (auto s = planRestartFeature(plan, dataRoot, eff, src); !s.isOk()) return s.error();
    // Each write's hash once, here: the writer and the verification take it.
    for (auto& w : plan.Writes)
        if (w.SHA256.empty()) w.SHA256 = hashBytes(w.Data);
    plan.Affected = AffectedPaths(eff, loaded);
    if (auto s = ValidatePlan(plan); !s.isOk()) return s.error();
    return plan;
}

}  // namespace d2r
