// The shared HUD panel: only the two entries of this mod are added or removed;
// every other member of the target's file stays as it was.
#include "installer/plan/hud_patch.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"

namespace d2r {

namespace {

bool isManagedEntry(const JSONValue& v) {
    const std::string* name = stringMember(v.asObject(), "name");
    return name && (*name == kHudRestartEntry || *name == kHudExitEntry);
}

}  // namespace

Result<JSONArray> sourceHudChildren(const SourceContext& src, const std::string& hud) {
    auto srcText = readUnder(src.DataDir, hud);
    if (!srcText.isOk()) return srcText.error();
    auto srcDoc = parseJSONC(srcText.value());
    if (!srcDoc.isOk()) return srcDoc.error();
    JSONObject* obj = srcDoc.value().asObject();
    if (!obj) return JSONArray{};
    auto children = obj->find("children");
    if (children == obj->end() || !children->second.asArray()) return JSONArray{};
    return std::move(*children->second.asArray());
}

Result<const JSONValue*> hudEntryToWrite(const JSONArray& sourceChildren, const char* name) {
    for (const auto& c : sourceChildren) {
        const std::string* n = stringMember(c.asObject(), "name");
        if (n && *n == name) return &c;
    }
    return makeError(std::string("source hud timer missing: ") + name);
}

std::string stripMust(std::string_view text) {
    auto r = stripJSONC(text);
    return r.isOk() ? std::move(r).value() : std::string();
}

Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src,
                     const std::string& hud) {
    const std::string& relPath = hud;
    const bool wanted = eff.ExitButton || eff.RestartButtons;

    auto target = readUnder(dataRoot, relPath);
    std::string base;
    bool targetExisted = true;
    if (target.isOk()) {
        base = std::move(target).value();
    } else {
        if (!target.error().notFound()) return target.error();
        if (!wanted) return Status();
        // A target without a HUD panel gets the game's own one with our entries.
        auto vanilla = readUnder(src.VanillaDir, relPath);
        if (!vanilla.isOk()) return vanilla.error();
        base = std::move(vanilla).value();
        targetExisted = false;
    }

    auto parsed = parseJSONC(base);
    if (!parsed.isOk()) return makeError("target hud JSON 파싱 실패: " + parsed.error().text);
    JSONValue doc = std::move(parsed).value();

    JSONArray children;
    bool removed = false;
    const JSONValue* oldChildren = member(doc.asObject(), "children");
    if (const JSONArray* old = oldChildren ? oldChildren->asArray() : nullptr) {
        children.reserve(old->size() + 2);
        for (const auto& c : *old) {
            if (isManagedEntry(c)) {
                removed = true;
                continue;
            }
            children.push_back(c);
        }
    }

    // The entries are taken from the source's own copy, even when none is
    // wanted, so that a broken source is noticed on every install.
    auto srcChildren = sourceHudChildren(src, relPath);
    if (!srcChildren.isOk()) return srcChildren.error();
    for (auto [on, name] : {std::pair<bool, const char*>{eff.RestartButtons, kHudRestartEntry},
                            std::pair<bool, const char*>{eff.ExitButton, kHudExitEntry}}) {
        if (!on) continue;
        auto entry = hudEntryToWrite(srcChildren.value(), name);
        if (!entry.isOk()) return entry.error();
        children.push_back(*entry.value());
    }

    JSONObject* obj = doc.asObject();
    if (!obj) return makeError("target hud JSON 파싱 실패: top-level value is null, not an object");
    (*obj)["children"] = JSONValue(std::move(children));
    auto text = marshalLayout(doc, base.size());
    if (!text.isOk()) return makeError(relPath + ": " + text.error().text);

    if (targetExisted) {
        // A file that holds none of our entries is never reformatted.
        if (!removed && !wanted) return Status();
        const std::string before = stripMust(base);
        const std::string after = stripMust(text.value());
        if (trimSpace(before) == trimSpace(after)) return Status();
    }
    plan.Writes.push_back(WriteOp{relPath, std::move(text).value()});
    return Status();
}

}  // namespace d2r
