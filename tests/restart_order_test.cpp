/*
 * Checks how restart buttons are placed by the chosen order, and how a document is then checked
 * against that order. hud() builds the JSONC text, parse() turns it into an object,
 * applyRestartOrder changes that object in place, and rectOf() with numberText() read the result
 * back. The copy check and validateRestartOrder run over one shared table and must agree. The last
 * test joins both halves by applying an order and then checking the same document.
 */
#include "installer/layouts/restart_order.h"

#include <gtest/gtest.h>

#include <string>

namespace d2r {
namespace {

// A quick-restart HUD with the three buttons in normal-to-hell order; each
// button's "rect" text can be replaced.
std::string hud(const std::string& normalRect = R"({"x": 100, "y": 185, "width": 120, "height": 40})",
                const std::string& nightmareRect = R"({"x": 100, "y": 260})",
                const std::string& hellRect = R"({"x": 100, "y": 335})", const std::string& extraChildren = "") {
    // The text holds a comment and trailing commas, so it needs the JSONC parser. extraChildren
    // goes in after the hell button, which makes its first element child 3.
    return R"({
        "type": "QuickRestartHud", "name": "QuickRestartHud", // kept as is
        "children": [
            {"name": "quickRestartNormalBtn", "fields": {"rect": )" + normalRect + R"(, "sound": "click"}},
            {"name": "quickRestartNightmareBtn", "fields": {"rect": )" + nightmareRect + R"(}},
            {"name": "quickRestartHellBtn", "fields": {"rect": )" + hellRect + R"(}},)" + extraChildren + R"(
        ],
    })";
}

// A parse error is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value. The caller then goes on with an empty object. The result is a copy, independent of the
// parser's result.
JSONObject parse(const std::string& text) {
    auto r = parseJSONC(text);
    EXPECT_TRUE(r.isOk()) << r.error().text;
    if (!r.isOk() || r.value().asObject() == nullptr) return {};
    return *r.value().asObject();
}

// fields.rect of the index-th child.
const JSONObject* rectOf(const JSONObject& doc, size_t index) {
    // Nothing in this chain is checked for null, so call it only for a child known to have fields
    // and an object as rect. The returned pointer refers into doc and must not outlive it.
    const JSONValue* child = &member(&doc, "children")->asArray()->at(index);
    const JSONValue* fields = member(child->asObject(), "fields");
    return member(fields->asObject(), "rect")->asObject();
}

// Returns the number as written, not its value, so "185" and "185.0" compare as different.
std::string numberText(const JSONObject* obj, const std::string& key) {
    const JSONValue* v = member(obj, key);
    return v && v->asNumber() ? v->asNumber()->text : "<not a number>";
}

// Only the exact text "hell_to_normal" reverses the order; an empty string, another letter case or
// a trailing blank gives normal first. Reversing swaps 185 and 335 between normal and hell, while
// nightmare stays at 260.
TEST(ApplyRestartOrder, Table_PositionsPerOrder) {
    struct Case {
        std::string order;
        std::string normal, nightmare, hell;
    };
    const Case cases[] = {
        {"hell_to_normal", "335", "260", "185"},
        {"normal_to_hell", "185", "260", "335"},
        {"", "185", "260", "335"},
        {"Hell_to_normal", "185", "260", "335"},
        {"hell_to_normal ", "185", "260", "335"},
    };
    for (const auto& c : cases) {
        // Starting from x 1 and y 185.0 shows that x is replaced and that y is rewritten even
        // where its value is already right.
        JSONObject doc = parse(hud(R"({"x": 1, "y": 185.0, "width": 120, "height": 40})"));
        ASSERT_TRUE(applyRestartOrder(doc, parseRestartOrder(c.order)).isOk()) << c.order;
        const std::string want[] = {c.normal, c.nightmare, c.hell};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(numberText(rectOf(doc, i), "x"), "2850") << c.order;
            EXPECT_EQ(numberText(rectOf(doc, i), "y"), want[i]) << c.order << " button " << i;
        }
        // Other members of rect and fields are untouched.
        EXPECT_EQ(numberText(rectOf(doc, 0), "width"), "120");
        EXPECT_EQ(numberText(rectOf(doc, 0), "height"), "40");
        EXPECT_EQ(*stringMember(&doc, "name"), "QuickRestartHud");
    }
}

TEST(ApplyRestartOrder, FloatY_WrittenAsInteger) {
    JSONObject doc = parse(hud(R"({"x": 2850.0, "y": 185.0})"));
    ASSERT_TRUE(applyRestartOrder(doc, parseRestartOrder("normal_to_hell")).isOk());
    auto out = marshalJSON(JSONValue(doc));
    ASSERT_TRUE(out.isOk());
    // The line breaks in the searched text pin the whole number: x is followed by a comma and y,
    // as the last member, by none. A leftover "2850.0" wouldn't match.
    EXPECT_NE(out.value().find("\"x\": 2850,\n"), std::string::npos);
    EXPECT_NE(out.value().find("\"y\": 185\n"), std::string::npos);
    EXPECT_EQ(out.value().find("185.0"), std::string::npos);
}

TEST(ApplyRestartOrder, Table_Failures) {
    struct Case {
        const char* name;
        std::string doc;
        std::string want;
    };
    // A button's rect must be an object, but it may be empty: the "nightmare missing" case gets
    // past {} and fails only for the absent button. A second hell button without fields is an
    // error even though the first is complete. A child whose name is not a string is skipped, so
    // the error there names the hell button that was never found.
    const Case cases[] = {
        {"no children", R"({"name": "QuickRestartHud"})", "QuickRestartHud children missing"},
        {"children not array", R"({"children": {"a": 1}})", "QuickRestartHud children missing"},
        {"hell without fields", hud(R"({"y": 185})", R"({"y": 260})", R"({"y": 335})",
                                    R"({"name": "quickRestartHellBtn"},)"),
         "quickRestartHellBtn rect missing"},
        {"fields not object", R"({"children": [{"name": "quickRestartNormalBtn", "fields": [1]}]})",
         "quickRestartNormalBtn rect missing"},
        {"rect not object", hud(R"({"y": 185})", R"("rect")"), "quickRestartNightmareBtn rect missing"},
        {"nightmare missing",
         R"({"children": [{"name": "quickRestartNormalBtn", "fields": {"rect": {}}},
                          {"name": "quickRestartHellBtn", "fields": {"rect": {}}}]})",
         "restart button missing: quickRestartNightmareBtn"},
        {"name not a string",
         R"({"children": [{"name": 1, "fields": {"rect": {}}}, {"name": "quickRestartNormalBtn", "fields": {"rect": {}}},
                          {"name": "quickRestartNightmareBtn", "fields": {"rect": {}}}]})",
         "restart button missing: quickRestartHellBtn"},
    };
    for (const auto& c : cases) {
        JSONObject doc = parse(c.doc);
        Status st = applyRestartOrder(doc, parseRestartOrder("normal_to_hell"));
        ASSERT_FALSE(st.isOk()) << c.name;
        EXPECT_EQ(st.text(), c.want) << c.name;
    }
}

TEST(ApplyRestartOrder, DuplicateAndNonObjectChildren_AllMatchesRewritten) {
    // The three standard buttons are children 0 to 2 and the four non-object values 3 to 6, which
    // puts the duplicate normal button at index 7. Its y goes from 1 to 335, and it gains the x it
    // lacked.
    JSONObject doc = parse(hud(R"({"y": 185})", R"({"y": 260})", R"({"y": 335})",
                               R"(7, "text", [1, 2], null, {"name": "quickRestartNormalBtn", "fields": {"rect": {"y": 1}}},)"));
    ASSERT_TRUE(applyRestartOrder(doc, parseRestartOrder("hell_to_normal")).isOk());
    EXPECT_EQ(numberText(rectOf(doc, 0), "y"), "335");
    EXPECT_EQ(numberText(rectOf(doc, 7), "y"), "335");
    EXPECT_EQ(numberText(rectOf(doc, 7), "x"), "2850");
}

TEST(ApplyRestartOrderCopyCheck, Table_Results) {
    struct Case {
        const char* name;
        std::string doc;
        std::string order;
        std::string want;  // "" for success
    };
    // The check compares y as text and ignores x: hud() has x 100 and still passes. So the string
    // "185" passes, while 185.0 and "185 " fail. It reports the first mismatch, which is why the
    // reversed order names normal although hell is wrong too. Unlike applying, it looks only at
    // the first child of each name: a differing second normal button passes, and a broken first
    // hell button fails despite a good second one.
    const Case cases[] = {
        {"default order", hud(), "normal_to_hell", ""},
        {"unknown order means normal first", hud(), "anything", ""},
        {"reverse order wanted", hud(), "hell_to_normal", "quickRestartNormalBtn y=185 want 335"},
        {"reverse order source", hud(R"({"y": 335})", R"({"y": 260})", R"({"y": 185})"), "normal_to_hell",
         "quickRestartNormalBtn y=335 want 185"},
        {"float y", hud(R"({"y": 185.0})"), "normal_to_hell", "quickRestartNormalBtn y=185.0 want 185"},
        {"string y", hud(R"({"y": "185"})"), "normal_to_hell", ""},
        {"string y with blank", hud(R"({"y": "185 "})"), "normal_to_hell", "quickRestartNormalBtn y=185  want 185"},
        {"boolean y", hud(R"({"y": true})"), "normal_to_hell", "quickRestartNormalBtn y=true want 185"},
        {"absent y", hud(R"({"x": 1})"), "normal_to_hell", "quickRestartNormalBtn y=<missing> want 185"},
        {"first hell child without fields",
         R"({"children": [{"name": "quickRestartNormalBtn", "fields": {"rect": {"y": 185}}},
                          {"name": "quickRestartNightmareBtn", "fields": {"rect": {"y": 260}}},
                          {"name": "quickRestartHellBtn"},
                          {"name": "quickRestartHellBtn", "fields": {"rect": {"y": 335}}}]})",
         "normal_to_hell", "quickRestartHellBtn y=<missing> want 335"},
        {"second normal differs", hud(R"({"y": 185})", R"({"y": 260})", R"({"y": 335})",
                                      R"({"name": "quickRestartNormalBtn", "fields": {"rect": {"y": 999}}},)"),
         "normal_to_hell", ""},
        {"non-object children", hud(R"({"y": 185})", R"({"y": 260})", R"({"y": 335})", R"(1, "x", [], null,)"),
         "normal_to_hell", ""},
        {"nightmare missing",
         R"({"children": [{"name": "quickRestartNormalBtn", "fields": {"rect": {"y": 185}}},
                          {"name": "quickRestartHellBtn", "fields": {"rect": {"y": 335}}}]})",
         "normal_to_hell", "missing buttons"},
        {"no children", R"({"name": "QuickRestartHud"})", "normal_to_hell", "children missing"},
        {"children not array", R"({"children": "x"})", "normal_to_hell", "children missing"},
    };
    for (const auto& c : cases) {
        JSONObject doc = parse(c.doc);
        Status st = applyRestartOrderCopyCheck(&doc, parseRestartOrder(c.order));
        if (c.want.empty()) {
            EXPECT_TRUE(st.isOk()) << c.name << ": " << st.text();
        } else {
            ASSERT_FALSE(st.isOk()) << c.name;
            EXPECT_EQ(st.text(), c.want) << c.name;
        }
        // validateRestartOrder has to give the same verdict as the copy check for every row, and
        // the same text when it fails.
        Status v = validateRestartOrder(&doc, parseRestartOrder(c.order));
        EXPECT_EQ(v.isOk(), st.isOk()) << c.name;
        if (!v.isOk()) {
            EXPECT_EQ(v.text(), st.text()) << c.name;
        }
    }
}

// A null document is accepted as input and reported like one without children.
TEST(ApplyRestartOrderCopyCheck, AbsentDocument_ChildrenMissing) {
    Status st = applyRestartOrderCopyCheck(nullptr, parseRestartOrder("normal_to_hell"));
    ASSERT_FALSE(st.isOk());
    EXPECT_EQ(st.text(), "children missing");
}

TEST(ApplyRestartOrder, AppliedDocument_PassesCopyCheckForSameOrder) {
    // The loop variable is a std::string, so the comparison with the literal below compares text,
    // not pointers.
    for (const std::string order : {"normal_to_hell", "hell_to_normal"}) {
        JSONObject doc = parse(hud());
        ASSERT_TRUE(applyRestartOrder(doc, parseRestartOrder(order)).isOk());
        EXPECT_TRUE(applyRestartOrderCopyCheck(&doc, parseRestartOrder(order)).isOk()) << order;
        std::string other = order == "normal_to_hell" ? "hell_to_normal" : "normal_to_hell";
        // The opposite order must fail, which shows that the check tells the two layouts apart:
        // normal and hell hold each other's y.
        EXPECT_FALSE(applyRestartOrderCopyCheck(&doc, parseRestartOrder(other)).isOk()) << order;
    }
}

}  // namespace
}  // namespace d2r
