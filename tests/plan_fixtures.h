// Helpers of the source and plan tests: the demo install source laid out in a
// temporary folder, plans applied by hand, layout documents looked into.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"
#include "platform/fs.h"
#include "tests/test_support.h"

namespace planfix {

// The absolute path of a relative path under root ("" when refused).
inline std::string under(const std::string& root, const std::string& rel) {
    auto r = d2r::safeJoin(root, rel);
    return r.isOk() ? r.value() : std::string();
}

// Copies the demo source into installerDir and gives its (not yet validated) context.
inline d2r::SourceContext copyDemoSource(const std::string& installerDir) {
    testsupport::copyTree(testsupport::demoSourceDir(), installerDir);
    return d2r::newSourceContext(installerDir);
}

// What ApplyPlan will do, done with plain file writes.
inline void applyByHand(const std::string& dataRoot, const d2r::Plan& plan) {
    for (const auto& w : plan.Writes) testsupport::writeBytes(under(dataRoot, w.Rel), w.Data);
    for (const auto& d : plan.Deletes) (void)d2r::fs::removeFile(under(dataRoot, d.Rel));
}

// Every file of the exit or the restart feature: its layouts, then its sprites.
inline std::vector<std::string> exitFiles() {
    std::vector<std::string> v;
    for (const auto& l : d2r::exitLayoutFiles()) v.push_back(l.rel);
    for (const auto& s : d2r::exitSpriteFiles()) v.push_back(s);
    return v;
}
inline std::vector<std::string> restartFiles() {
    std::vector<std::string> v;
    for (const auto& l : d2r::restartLayoutFiles()) v.push_back(l.rel);
    for (const auto& s : d2r::restartSpriteFiles()) v.push_back(s);
    return v;
}

// The restart feature's files in the order its plan writes or deletes them:
// the layouts, the sprites, and the quick-restart HUD last; skipped left out.
inline std::vector<std::string> restartPlanOrder(const std::string& skipped = "") {
    std::vector<std::string> v;
    for (const auto& l : d2r::restartLayoutFiles()) {
        if (l.rel != d2r::rel::kQuickRestartHud) v.push_back(l.rel);
    }
    for (const auto& s : d2r::restartSpriteFiles()) {
        if (s != skipped) v.push_back(s);
    }
    v.push_back(d2r::rel::kQuickRestartHud);
    return v;
}

inline d2r::JSONValue parseOrNull(const std::string& text) {
    auto r = d2r::parseJSONC(text);
    return r.isOk() ? r.value() : d2r::JSONValue();
}

// The "name" of every element of the top-level "children" ("" for elements
// without a string name).
inline std::vector<std::string> childNames(const d2r::JSONValue& doc) {
    std::vector<std::string> out;
    const d2r::JSONValue* children = d2r::member(doc.asObject(), "children");
    if (!children || !children->asArray()) return out;
    for (const auto& c : *children->asArray()) {
        const std::string* n = d2r::stringMember(c.asObject(), "name");
        out.push_back(n ? *n : std::string());
    }
    return out;
}
inline std::vector<std::string> childNames(const std::string& text) { return childNames(parseOrNull(text)); }

inline const d2r::WriteOp* findWrite(const d2r::Plan& plan, const std::string& rel) {
    for (const auto& w : plan.Writes) {
        if (w.Rel == rel) return &w;
    }
    return nullptr;
}
inline bool hasDelete(const d2r::Plan& plan, const std::string& rel) {
    for (const auto& d : plan.Deletes) {
        if (d.Rel == rel) return true;
    }
    return false;
}

}  // namespace planfix
