// What other tools do to a pause layout after ESC instant leave was written
// into it, for the tests that cross those edits with the actions: the real
// pause layouts of the corpus as originals, and each edit made on the text
// the installer wrote.
#pragma once

#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "tests/test_support.h"

namespace escedits {

// A real pause layout of the corpus and the path it stands at in a mod.
struct CorpusLayout {
    std::string name, rel, bytes;
};

// Every pause layout of the corpus (either of the two the ESC change sets),
// by file name; empty when the corpus is absent.
inline std::vector<CorpusLayout> corpusPauseLayouts() {
    std::vector<CorpusLayout> out;
    for (const auto& [name, bytes] : testsupport::corpusFiles()) {
        for (const auto& rel : d2r::pauseLayoutFiles()) {
            const std::string base = rel.substr(rel.rfind('/') + 1);
            if (name.size() > base.size() + 2 && name.compare(name.size() - base.size() - 2, std::string::npos,
                                                              "__" + base) == 0)
                out.push_back({name, rel, bytes});
        }
    }
    return out;
}

// The first of them for each of the two paths.
inline std::vector<CorpusLayout> onePerPath(const std::vector<CorpusLayout>& all) {
    std::vector<CorpusLayout> out;
    for (const auto& rel : d2r::pauseLayoutFiles()) {
        for (const auto& l : all) {
            if (l.rel != rel) continue;
            out.push_back(l);
            break;
        }
    }
    return out;
}

// Another layout of the same path: what a base mod's update puts in place.
inline std::string replacementFor(const CorpusLayout& layout, const std::vector<CorpusLayout>& all) {
    for (const auto& other : all)
        if (other.rel == layout.rel && other.bytes != layout.bytes) return other.bytes;
    return "";
}

enum class Edit {
    ChildAppended,    // another widget added into our "children"
    IntervalChanged,  // our instant-leave timer given another interval
    FieldsKeyAdded,   // another key added into our "fields"
    Replaced,         // the whole file replaced (control: nothing of ours left)
    TopLevelMember,   // another top-level member (control: every member still ours)
};

inline d2r::JSONValue literal(const std::string& text) { return d2r::parseJSONCAny(text).value(); }

// The written layout with the edit made, in output form; Replaced gives replacement.
inline std::string edited(Edit edit, const std::string& written, const std::string& replacement) {
    if (edit == Edit::Replaced) return replacement;
    d2r::JSONValue doc = d2r::parseJSONC(written).value();
    d2r::JSONObject& obj = *doc.asObject();
    switch (edit) {
        case Edit::ChildAppended:
            obj["children"].asArray()->push_back(literal("{\"type\": \"ButtonWidget\", \"name\": \"TheirButton\"}"));
            break;
        case Edit::IntervalChanged:
            for (auto& child : *obj["children"].asArray()) {
                const std::string* name = d2r::stringMember(child.asObject(), "name");
                if (name && *name == "InstantLeave") (*(*child.asObject())["fields"].asObject())["interval"] = literal("5");
            }
            break;
        case Edit::FieldsKeyAdded: (*obj["fields"].asObject())["anchor"] = literal("\"center\""); break;
        case Edit::TopLevelMember: obj["basedOn"] = literal("\"TheirMod\""); break;
        case Edit::Replaced: break;
    }
    return d2r::marshalJSON(doc).value();
}

// The layout after the ESC change was put back over the edited one: the
// original's members where ours still stood, everything else as edited.
// Only for the edits that can be put back (not the mixed ones).
inline d2r::JSONValue putBack(Edit edit, const std::string& original, const std::string& editedText) {
    d2r::JSONValue doc = d2r::parseJSONC(original).value();
    const d2r::JSONValue now = d2r::parseJSONC(editedText).value();
    switch (edit) {
        case Edit::IntervalChanged: (*doc.asObject())["children"] = *d2r::member(now.asObject(), "children"); break;
        case Edit::TopLevelMember: (*doc.asObject())["basedOn"] = *d2r::member(now.asObject(), "basedOn"); break;
        case Edit::Replaced: return now;
        default: break;
    }
    return doc;
}

}  // namespace escedits
