#include "installer/plan/plan_validate.h"

#include <map>

#include "installer/json/jsonc.h"
#include "installer/plan/plan.h"

namespace d2r {

namespace {

// The text from the last "." of the last element ("" when it has none).
std::string_view extension(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') return path.substr(i - 1);
    }
    return {};
}

}  // namespace

Status ValidatePlan(const Plan& plan) {
    // Paths compare as exact text: the planner only makes lower-case,
    // forward-slash paths.
    std::map<std::string, const char*> seen;
    for (const WriteOp& w : plan.Writes) {
        if (w.Data.empty()) return makeError("0-byte output: " + w.Rel);
        auto [it, inserted] = seen.emplace(w.Rel, "write");
        if (!inserted) return makeError("duplicate plan path " + w.Rel + " (" + it->second + "/write)");
        if (extension(w.Rel) == ".json") {
            auto parsed = parseJSONCAny(w.Data);
            if (!parsed.isOk()) return makeError("output JSON invalid " + w.Rel + ": " + parsed.error().text);
        }
    }
    for (const DeleteOp& d : plan.Deletes) {
        auto [it, inserted] = seen.emplace(d.Rel, "delete");
        if (!inserted) return makeError("duplicate plan path " + d.Rel + " (" + it->second + "/delete)");
    }
    return Status();
}

}  // namespace d2r
