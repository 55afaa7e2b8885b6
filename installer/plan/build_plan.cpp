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

std::vector<std::string> AffectedPaths(const Options& opts, const InstallerState& loaded, const SourceContext& src) {
    std::vector<std::string> paths = AffectedPaths(opts, loaded);
    if (!src.Controller) return paths;
    paths.push_back(controllerTwin(rel::kHudPanel));
    if (opts.EscInstant || loaded.EscActive)
        paths.insert(paths.end(), controllerPauseLayoutFiles().begin(), controllerPauseLayoutFiles().end());
    for (const auto& f : src.ControllerLayouts) paths.push_back(f.rel);
    std::sort(paths.begin(), paths.end());
    return paths;
}

namespace {

// A controller file this folder's state records while the source does not
// carry it: a plan from this source could neither keep it up nor take it
// back, and would forget the record (for a pause layout, its original).
Status refuseUncarriedController(const InstallerState& st, const SourceContext& src) {
    std::vector<std::string> uncarried;
    auto carried = [&](const std::string& rel) {
        if (!src.Controller) return false;
        if (rel == controllerTwin(rel::kHudPanel) || isPauseLayout(rel)) return true;
        for (const auto& f : src.ControllerLayouts)
            if (f.rel == rel) return true;
        return false;
    };
    auto note = [&](const std::string& rel) {
        if (isControllerPath(rel) && !carried(rel) &&
            std::find(uncarried.begin(), uncarried.end(), rel) == uncarried.end())
            uncarried.push_back(rel);
    };
    for (const auto& [rel, _] : st.EscBaseline) note(rel);
    for (const auto& [rel, _] : st.EscOwnedHash) note(rel);
    for (const auto& [rel, _] : st.LastOwnedHashes) note(rel);
    if (uncarried.empty()) return Status();
    std::string named;
    for (const auto& rel : uncarried) named += (named.empty() ? "" : ", ") + rel;
    return makeError("이 대상에는 이 모드의 컨트롤러 레이아웃이 설치되어 있지만 이 설치 원본에는 없습니다: " + named +
                     "\r\n컨트롤러 레이아웃이 들어 있는 설치 원본으로 설치하거나 제거하세요");
}

}  // namespace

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

    if (auto s = refuseUncarriedController(loaded, src); !s.isOk()) return s.error();
    for (const auto& hud : hudPanelFilesOf(src)) {
        if (auto s = buildHudPatch(plan, dataRoot, eff, src, hud); !s.isOk()) return s.error();
    }
    if (auto s = buildPausePatches(plan, dataRoot, eff, src); !s.isOk()) return s.error();
    if (auto s = planDedicatedFeature(plan, dataRoot, eff.ExitButton, withControllerTwins(src, exitLayoutFiles()), src,
                                      exitSpriteFiles());
        !s.isOk()) {
        return s.error();
    }
    if (auto s = planRestartFeature(plan, dataRoot, eff, src); !s.isOk()) return s.error();
    // Each write's hash once, here: the writer and the verification take it.
    for (auto& w : plan.Writes)
        if (w.SHA256.empty()) w.SHA256 = hashBytes(w.Data);
    plan.Affected = AffectedPaths(eff, loaded, src);
    if (auto s = ValidatePlan(plan); !s.isOk()) return s.error();
    return plan;
}

}  // namespace d2r
