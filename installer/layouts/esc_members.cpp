/*
 * Judges whether a layout holds a variant's "fields" and "children" unchanged, mixed with
 * additions, or neither. judgeEscMembers compares the two members key by key and records a state
 * for each; whole, any and keys then answer questions from those records.
 */
#include "installer/layouts/esc_members.h"

namespace d2r {

namespace {

// Every element of ours matched to an element of its own in theirs, in any
// order: another tool may have added or moved elements around ours.
bool arrayHoldsAll(const JSONArray& theirs, const JSONArray& ours) {
    // Each element of theirs can be matched once, so duplicates count: ours [1, 1] is not held by
    // [1, 2, 3], because the second 1 finds its only equal already used.
    std::vector<bool> used(theirs.size(), false);
    for (const auto& want : ours) {
        bool found = false;
        for (size_t i = 0; i < theirs.size() && !found; ++i) {
            if (!used[i] && sameJSONValue(theirs[i], want)) used[i] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

bool objectHoldsAll(const JSONObject& theirs, const JSONObject& ours) {
    for (const auto& [key, want] : ours) {
        const JSONValue* have = member(&theirs, key);
        if (!have || !sameJSONValue(*have, want)) return false;
    }
    return true;
}

// Our whole non-empty value inside a larger one of the same kind. Putting
// the original back would drop what was added; keeping it would keep ours.
bool mixedInto(const JSONValue& found, const JSONValue& ours) {
    if (const JSONArray* o = ours.asArray()) {
        const JSONArray* f = found.asArray();
        // The strict size test demands at least one added element: for ours [A, B], a found [B, C,
        // A] is mixed, but a mere reorder [B, A] is not.
        return f && !o->empty() && f->size() > o->size() && arrayHoldsAll(*f, *o);
    }
    if (const JSONObject* o = ours.asObject()) {
        const JSONObject* f = found.asObject();
        return f && !o->empty() && f->size() > o->size() && objectHoldsAll(*f, *o);
    }
    return false;
}

}  // namespace

// An absent member, an explicit null and a doc that is no object all read as null. The static
// gives that null a lasting address; otherwise the reference points into doc and lives no longer
// than it.
const JSONValue& escMemberOf(const JSONValue& doc, const std::string& key) {
    static const JSONValue null;
    const JSONValue* m = member(doc.asObject(), key);
    return m ? *m : null;
}

const std::vector<std::string>& escMemberKeys() {
    static const std::vector<std::string> keys = {"fields", "children"};
    return keys;
}

bool EscMembers::whole() const {
    for (const auto& m : members)
        if (m.state != EscMemberState::Ours) return false;
    return true;
}

// Members that are null in the variant are skipped, since a layout merely lacking them would match
// too and prove nothing.
bool EscMembers::any() const {
    for (const auto& m : members)
        if (m.telling && m.state != EscMemberState::Theirs) return true;
    return false;
}

std::vector<std::string> EscMembers::keys(EscMemberState s) const {
    std::vector<std::string> out;
    for (const auto& m : members)
        if (m.state == s) out.push_back(m.key);
    return out;
}

EscMembers judgeEscMembers(const JSONValue& layout, const JSONValue& variant) {
    EscMembers out;
    for (const auto& key : escMemberKeys()) {
        EscMember m{key};
        const JSONValue& ours = escMemberOf(variant, key);
        m.telling = !ours.isNull();
        // Without this test a layout that is no object would read as null for both keys and count
        // as Ours wherever the variant lacks the member.
        if (layout.asObject()) {
            const JSONValue& found = escMemberOf(layout, key);
            if (sameJSONValue(found, ours)) {
                m.state = EscMemberState::Ours;
            } else if (mixedInto(found, ours)) {
                m.state = EscMemberState::Mixed;
            }
        }
        out.members.push_back(std::move(m));
    }
    return out;
}

std::string quotedKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "\"" : ", \"") + k + "\"";
    return out;
}

}  // namespace d2r
