// Files that belong to the quick-exit and quick-restart features alone. Another
// mod may use the same names, so a file is only overwritten or removed when
// file_ownership tells it to be ours.
#include "installer/plan/dedicated_files.h"

#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/restart_order.h"
#include "installer/plan/file_ownership.h"
#include "platform/hash.h"

namespace d2r {

namespace {

// Feature on: the target's layout must be absent or carry our signature.
Status checkLayoutOwnership(const std::string& dataRoot, const LayoutFile& f) {
    auto found = findDedicatedLayout(dataRoot, f);
    if (!found.isOk()) return found.error();
    if (found.value().kind == Ownership::Foreign) return makeError("전용 JSON 충돌: " + f.rel);
    return Status();
}

// Feature off: delete the target's layout only when it carries our signature.
void planLayoutRemoval(Plan& plan, const std::string& dataRoot, const LayoutFile& f) {
    auto found = findDedicatedLayout(dataRoot, f);
    if (found.isOk() && found.value().kind == Ownership::Ours) {
        plan.Deletes.push_back(DeleteOp{f.rel});
        plan.NewState.LastOwnedHashes.erase(f.rel);
    }
}

void planWrite(Plan& plan, const std::string& rel, std::string data) {
    std::string hash = hashBytes(data);
    plan.NewState.LastOwnedHashes[rel] = hash;
    plan.Writes.push_back(WriteOp{rel, std::move(data), std::move(hash)});
}

Status planSprite(Plan& plan, const std::string& dataRoot, bool on, const std::string& rel, const SourceContext& src) {
    auto source = readUnder(src.DataDir, rel);
    if (!source.isOk()) return source.error();
    auto found = findDedicatedSprite(dataRoot, rel);
    if (found.isOk()) spriteOwnership(found.value(), lastOwnedHash(plan.NewState, rel), source.value());

    if (on) {
        if (!found.isOk()) return found.error();
        if (found.value().kind == Ownership::Edited) return makeError("전용 에셋이 외부에서 변경되었습니다: " + rel);
        if (found.value().kind == Ownership::Foreign) return makeError("전용 에셋 충돌: " + rel);
        planWrite(plan, rel, std::move(source).value());
        return Status();
    }

    // Ours by its record, or the source's own bytes whatever the record says.
    if (found.isOk() && (found.value().kind == Ownership::Ours || found.value().sourceCopy)) {
        plan.Deletes.push_back(DeleteOp{rel});
        plan.NewState.LastOwnedHashes.erase(rel);
    }
    return Status();
}

// The quick-restart HUD is not copied but rewritten with the chosen order.
Status planQuickRestartHud(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src,
                           const LayoutFile& hud) {
    auto source = readUnder(src.DataDir, hud.rel);
    if (!source.isOk()) return source.error();
    if (eff.RestartButtons) {
        if (auto s = checkLayoutOwnership(dataRoot, hud); !s.isOk()) return s;
        auto parsed = parseJSONC(source.value());
        if (!parsed.isOk()) return parsed.error();
        JSONValue doc = std::move(parsed).value();
        JSONObject* obj = doc.asObject();
        if (!obj) return makeError("QuickRestartHud children missing");
        if (auto s = applyRestartOrder(*obj, eff.RestartOrder); !s.isOk()) return s;
        auto text = marshalJSON(doc);
        if (!text.isOk()) return text.error();
        planWrite(plan, hud.rel, std::move(text).value());
    } else {
        planLayoutRemoval(plan, dataRoot, hud);
    }
    return Status();
}

}  // namespace

Status planDedicatedFeature(Plan& plan, const std::string& dataRoot, bool on, const std::vector<LayoutFile>& layouts,
                            const SourceContext& src, const std::vector<std::string>& sprites) {
    for (const auto& f : layouts) {
        // The source copy is read even when the feature is off: a broken
        // source must not go unnoticed until the feature is turned on.
        auto source = readUnder(src.DataDir, f.rel);
        if (!source.isOk()) return source.error();
        if (on) {
            if (auto s = checkLayoutOwnership(dataRoot, f); !s.isOk()) return s;
            // Copied byte for byte: the source's comments and form stay.
            planWrite(plan, f.rel, std::move(source).value());
        } else {
            planLayoutRemoval(plan, dataRoot, f);
        }
    }
    for (const auto& rel : sprites) {
        if (auto s = planSprite(plan, dataRoot, on, rel, src); !s.isOk()) return s;
    }
    return Status();
}

Status planRestartFeature(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src) {
    std::vector<LayoutFile> others;
    for (const auto& f : restartLayoutFiles()) {
        if (f.rel != rel::kQuickRestartHud) others.push_back(f);
    }
    if (auto s = planDedicatedFeature(plan, dataRoot, eff.RestartButtons, withControllerTwins(src, others), src,
                                      restartSpriteFiles());
        !s.isOk()) {
        return s;
    }

    for (const auto& hud : withControllerTwins(src, {{rel::kQuickRestartHud, kQuickRestartHudSignature}})) {
        if (auto s = planQuickRestartHud(plan, dataRoot, eff, src, hud); !s.isOk()) return s;
    }

    const bool quickCreateOn = eff.RestartButtons || eff.EscInstant;
    const auto quickCreate = withControllerTwins(src, {{rel::kQuickCreateGame, kQuickCreateGameSignature}});
    return planDedicatedFeature(plan, dataRoot, quickCreateOn, quickCreate, src, {});
}

}  // namespace d2r
