/*
 * Checks which plans ValidatePlan accepts and the exact text it gives for those it refuses. Each
 * case is a Plan built in memory by planOf, so no file is read or written. The table covers three
 * kinds of refusal: writes without bytes, a path used twice across writes and deletes, and .json
 * output that does not parse. A last test fixes which plan fields play no part in the verdict.
 */
#include <gtest/gtest.h>

#include <string>

#include "installer/plan/plan.h"
#include "installer/plan/plan_validate.h"

namespace d2r {
namespace {

// Leaves NewState and Affected at their defaults, so a case's result rests on its writes and
// deletes alone.
Plan planOf(std::vector<WriteOp> writes, std::vector<DeleteOp> deletes = {}) {
    Plan p;
    p.Writes = std::move(writes);
    p.Deletes = std::move(deletes);
    return p;
}

const std::string kHud = "global/ui/layouts/hudpanelhd.json";
const std::string kSprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";

TEST(ValidatePlan, EmptyPlan_Passes) { EXPECT_TRUE(ValidatePlan(Plan{}).isOk()); }

TEST(ValidatePlan, Table_Results) {
    struct Case {
        const char* name;
        Plan plan;
        std::string want;  // "" for success
    };
    // Paths are compared as plain text, so a change of case or slash makes another path. Only a
    // name ending in lowercase .json is parsed: "a/.json" is, "a.json/sprite" is not. In "not
    // json" the n starts a null, so the error falls on the o at offset 1.
    const Case cases[] = {
        {"valid writes and deletes",
         planOf({{kHud, "{\"a\": 1}\n"}, {kSprite, "\x01"}}, {{"global/ui/layouts/quickexithudhd.json"}}), ""},
        {"json with comments and trailing commas", planOf({{kHud, "// c\n{\"a\": [1,], /* x */}"}}), ""},
        {"any top-level json value", planOf({{kHud, "[1, 2]"}, {"a/b.json", "7"}}), ""},
        {"empty write", planOf({{kSprite, ""}}), "0-byte output: " + kSprite},
        {"empty write reported before its duplicate", planOf({{kSprite, "x"}, {kSprite, ""}}),
         "0-byte output: " + kSprite},
        {"write twice", planOf({{kHud, "{}"}, {kHud, "{}"}}), "duplicate plan path " + kHud + " (write/write)"},
        {"write then delete", planOf({{kHud, "{}"}}, {{kHud}}), "duplicate plan path " + kHud + " (write/delete)"},
        {"delete before write in plan order", planOf({{kSprite, "x"}}, {{"a"}, {kSprite}}),
         "duplicate plan path " + kSprite + " (write/delete)"},
        {"delete twice", planOf({}, {{kSprite}, {kSprite}}), "duplicate plan path " + kSprite + " (delete/delete)"},
        {"paths differing in case are distinct", planOf({{kHud, "{}"}, {"GLOBAL/ui/layouts/hudpanelhd.json", "{}"}}),
         ""},
        {"slash forms are distinct", planOf({{"a/b.sprite", "x"}}, {{"a\\b.sprite"}}), ""},
        {"json cut short", planOf({{kHud, "{\"a\": [1, 2"}}),
         "output JSON invalid " + kHud + ": unexpected end of JSON input"},
        {"json unterminated comment", planOf({{kHud, "{} /*"}}),
         "output JSON invalid " + kHud + ": unterminated block comment"},
        {"capital extension not parsed", planOf({{"global/ui/layouts/x.JSON", "not json"}}), ""},
        {"sprite not parsed", planOf({{kSprite, "not json"}}), ""},
        {"dot in folder only", planOf({{"a.json/sprite", "not json"}}), ""},
        {"dot in folder with backslash", planOf({{"a.json\\sprite", "not json"}}), ""},
        {"json after backslash folder", planOf({{"a\\b.json", "not json"}}),
         "output JSON invalid a\\b.json: invalid character 'o' in literal null (expecting 'u') at offset 1"},
        {"name that is only the extension", planOf({{"a/.json", "{"}}),
         "output JSON invalid a/.json: unexpected end of JSON input"},
    };
    for (const auto& c : cases) {
        Status st = ValidatePlan(c.plan);
        if (c.want.empty()) {
            EXPECT_TRUE(st.isOk()) << c.name << ": " << st.text();
        } else {
            // Ends the whole test on a wrongly accepted plan, so the cases after it do not run.
            ASSERT_FALSE(st.isOk()) << c.name;
            EXPECT_EQ(st.text(), c.want) << c.name;
        }
    }
}

// The same path twice in Affected and an empty DataRoot both pass; the duplicate rule covers
// writes and deletes only.
TEST(ValidatePlan, NewStateAndAffected_NotExamined) {
    Plan p = planOf({{kHud, "{}"}});
    p.Affected = {"whatever", "whatever"};
    p.NewState.DataRoot = "";
    EXPECT_TRUE(ValidatePlan(p).isOk());
}

}  // namespace
}  // namespace d2r
