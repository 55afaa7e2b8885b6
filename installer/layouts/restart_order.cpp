/*
 * Moves the quick-restart buttons of a layout to the places an order asks for, and checks a layout
 * for those places. Writing and checking both take their heights from positionsFor, so the two
 * agree on what an order means. Buttons are found by the "name" of each entry in "children", so
 * their index in the array does not matter and other entries are left alone. The check compares
 * "y" only; "x" is written but not compared.
 */
#include "installer/layouts/restart_order.h"

#include <array>

namespace d2r {

namespace {

constexpr int64_t kButtonX = 2850;

struct ButtonPos {
    const char* name;
    int64_t y;
};

// The three buttons and their "y" for an order.
std::array<ButtonPos, 3> positionsFor(RestartOrderKind order) {
    // The nightmare button sits at 260 in both orders; only the normal and hell buttons trade 335
    // and 185.
    if (order == RestartOrderKind::HellToNormal)
        return {{{"quickRestartNormalBtn", 335}, {"quickRestartNightmareBtn", 260}, {"quickRestartHellBtn", 185}}};
    return {{{"quickRestartNormalBtn", 185}, {"quickRestartNightmareBtn", 260}, {"quickRestartHellBtn", 335}}};
}

const std::string* childName(const JSONValue& child) { return stringMember(child.asObject(), "name"); }

// The value's text as the copy check compares it: a number's source text or a
// string's characters. Other kinds never match; they get a readable stand-in.
std::string textForm(const JSONValue* v, bool& comparable) {
    // Source text is compared, not numeric value: the number 335 and the string "335" both match
    // 335, while 335.0 does not.
    comparable = false;
    if (v == nullptr) return "<missing>";
    if (const JSONNumber* n = v->asNumber()) {
        comparable = true;
        return n->text;
    }
    if (const std::string* s = v->asString()) {
        comparable = true;
        return *s;
    }
    if (const bool* b = v->asBool()) return *b ? "true" : "false";
    if (v->isNull()) return "null";
    if (v->asArray()) return "<array>";
    return "<object>";
}

}  // namespace

// Edits doc in place, so an error can come back after earlier buttons were already moved. Unlike
// the copy check, it moves every child that bears a button's name, duplicates included.
Status applyRestartOrder(JSONObject& doc, RestartOrderKind order) {
    auto children = doc.find("children");
    JSONArray* arr = children == doc.end() ? nullptr : children->second.asArray();
    if (arr == nullptr) return makeError("QuickRestartHud children missing");
    auto table = positionsFor(order);
    std::array<bool, 3> seen{};
    for (JSONValue& child : *arr) {
        const std::string* name = childName(child);
        if (name == nullptr) continue;
        for (size_t b = 0; b < table.size(); ++b) {
            if (*name != table[b].name) continue;
            JSONObject* obj = child.asObject();
            auto fields = obj->find("fields");
            JSONObject* fieldsObj = fields == obj->end() ? nullptr : fields->second.asObject();
            JSONObject* rect = nullptr;
            if (fieldsObj != nullptr) {
                auto r = fieldsObj->find("rect");
                if (r != fieldsObj->end()) rect = r->second.asObject();
            }
            // Nothing is created here: a button whose "fields" or "rect" is absent or not an
            // object ends the whole call.
            if (rect == nullptr) return makeError(std::string(table[b].name) + " rect missing");
            (*rect)["x"] = jsonNumber(kButtonX);
            (*rect)["y"] = jsonNumber(table[b].y);
            seen[b] = true;
        }
    }
    // Names the first absent button in table order: normal, nightmare, hell.
    for (size_t b = 0; b < table.size(); ++b)
        if (!seen[b]) return makeError(std::string("restart button missing: ") + table[b].name);
    return Status();
}

Status applyRestartOrderCopyCheck(const JSONObject* doc, RestartOrderKind order) {
    const JSONValue* children = member(doc, "children");
    const JSONArray* arr = children == nullptr ? nullptr : children->asArray();
    if (arr == nullptr) return makeError("children missing");
    auto table = positionsFor(order);
    std::array<bool, 3> pending{true, true, true};
    for (const JSONValue& child : *arr) {
        const std::string* name = childName(child);
        if (name == nullptr) continue;
        for (size_t b = 0; b < table.size(); ++b) {
            // Only the first child of each name counts.
            if (!pending[b] || *name != table[b].name) continue;
            const JSONValue* fields = member(child.asObject(), "fields");
            const JSONValue* rect = fields == nullptr ? nullptr : member(fields->asObject(), "rect");
            const JSONValue* y = rect == nullptr ? nullptr : member(rect->asObject(), "y");
            bool comparable;
            std::string text = textForm(y, comparable);
            // With HellToNormal, a normal button still at 185 gives "quickRestartNormalBtn y=185
            // want 335"; one without "y" gives "y=<missing>".
            if (!comparable || text != std::to_string(table[b].y))
                return makeError(std::string(table[b].name) + " y=" + text + " want " + std::to_string(table[b].y));
            // Cleared only after a match, so a later child of the same name is skipped whatever
            // its "y".
            pending[b] = false;
        }
    }
    for (bool p : pending)
        if (p) return makeError("missing buttons");
    return Status();
}

Status validateRestartOrder(const JSONObject* doc, RestartOrderKind order) {
    return applyRestartOrderCopyCheck(doc, order);
}

}  // namespace d2r
