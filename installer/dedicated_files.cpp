// Files that belong to the quick-exit and quick-restart features alone. Another
// mod may use the same names, so a file is only overwritten or removed when it
// can be told to be ours: a layout by its top-level "name", a sprite by the
// hash this installer recorded or by equality with the source sprite.
#include "installer/dedicated_files.h"

#include <optional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/jsonc.h"
#include "installer/restart_order.h"
#include "installer/safe_join.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

namespace {


// The target's content when the feature is on: absent is fine (nullopt),
// any other read failure is an error.
Result<std::optional<std::string>> readTargetIfPresent(const std::string& dataRoot, const std::string& rel) {
    auto r = readUnder(dataRoot, rel);
    if (r.isOk()) return std::optional<std::string>(std::move(r).value());
    if (r.error().notFound()) return std::optional<std::string>();
    return r.error();
}

// Feature on: the target's layout must be absent or carry our signature.
Status checkLayoutOwnership(const std::string& dataRoot, const LayoutFile& f) {
    auto target = readTargetIfPresent(dataRoot, f.rel);
    if (!target.isOk()) return target.error();
    if (!target.value()) return Status::ok();
    auto sig = jsonSignature(*target.value(), f.signature);
    if (!sig.isOk()) return sig.error();
    if (!sig.value()) return makeError("전용 JSON 충돌: " + f.rel);
    return Status::ok();
}

// Feature off: delete the target's layout only when it carries our signature.
void planLayoutRemoval(Plan& plan, const std::string& dataRoot, const LayoutFile& f) {
    auto target = readUnder(dataRoot, f.rel);
    if (!target.isOk()) return;
    auto sig = jsonSignature(target.value(), f.signature);
    if (sig.isOk() && sig.value()) {
        plan.Deletes.push_back(DeleteOp{f.rel});
        plan.NewState.LastOwnedHashes.erase(f.rel);
    }
}

std::string recordedHash(const InstallerState& st, const std::string& rel) {
    auto it = st.LastOwnedHashes.find(rel);
    return it == st.LastOwnedHashes.end() ? std::string() : it->second;
}

void planWrite(Plan& plan, const std::string& rel, std::string data) {
    plan.NewState.LastOwnedHashes[rel] = hashBytes(data);
    plan.Writes.push_back(WriteOp{rel, std::move(data)});
}

Status planSprite(Plan& plan, const std::string& dataRoot, bool on, const std::string& rel, const SourceContext& src) {
    auto source = readUnder(src.DataDir, rel);
    if (!source.isOk()) return source.error();
    const std::string sourceHash = hashBytes(source.value());
    const std::string recorded = recordedHash(plan.NewState, rel);

    if (on) {
        auto target = readTargetIfPresent(dataRoot, rel);
        if (!target.isOk()) return target.error();
        if (target.value()) {
            const std::string h = hashBytes(*target.value());
            if (!recorded.empty() && h != recorded) return makeError("전용 에셋이 외부에서 변경되었습니다: " + rel);
            if (recorded.empty() && h != sourceHash) return makeError("전용 에셋 충돌: " + rel);
        }
        planWrite(plan, rel, std::move(source).value());
        return Status::ok();
    }

    auto target = readUnder(dataRoot, rel);
    if (!target.isOk()) return Status::ok();
    const std::string h = hashBytes(target.value());
    if ((!recorded.empty() && h == recorded) || h == sourceHash) {
        plan.Deletes.push_back(DeleteOp{rel});
        plan.NewState.LastOwnedHashes.erase(rel);
    }
    return Status::ok();
}

}  // namespace

Result<bool> jsonSignature(std::string_view content, const std::string& want) {
    auto parsed = parseJSONC(content);
    if (!parsed.isOk()) return parsed.error();
    const std::string* name = stringMember(parsed.value().asObject(), "name");
    return name != nullptr && *name == want;
}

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
    return Status::ok();
}

Status planRestartFeature(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src) {
    std::vector<LayoutFile> others;
    for (const auto& f : restartLayoutFiles()) {
        if (f.rel != rel::kQuickRestartHud) others.push_back(f);
    }
    if (auto s = planDedicatedFeature(plan, dataRoot, eff.RestartButtons, others, src, restartSpriteFiles());
        !s.isOk()) {
        return s;
    }

    // The quick-restart HUD is not copied but rewritten with the chosen order.
    const LayoutFile hud{rel::kQuickRestartHud, kQuickRestartHudSignature};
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

    const bool quickCreateOn = eff.RestartButtons || eff.EscInstant;
    return planDedicatedFeature(plan, dataRoot, quickCreateOn, {{rel::kQuickCreateGame, kQuickCreateGameSignature}}, src,
                                {});
}

}  // namespace d2r
