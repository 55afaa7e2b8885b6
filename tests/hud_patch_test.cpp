/*
 * Checks how buildHudPatch plans the change to a mod's HUD panel file: the wanted timer entries
 * are copied from the installer's source panel and put at the end of the children, unwanted ones
 * are taken out, and everything else must survive. HudFixture lays out source, vanilla and target
 * files, and its run method turns the resulting plan into either the text to write or nothing. The
 * base document is the target's own file, or the vanilla panel when the target has none. Tests
 * feed a planned text back in as the next target to show that a repeated run settles.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/plan/hud_patch.h"
#include "tests/plan_fixtures.h"
#include "tests/test_support.h"

using namespace d2r;
using planfix::childNames;
using planfix::parseOrNull;
using planfix::under;
using testsupport::TempDir;

namespace {

const std::string kHud = rel::kHudPanel;
// These two names alone decide which children count as ours. When both entries are wanted, R comes
// before E in the output.
const std::string R = "OpenQuickRestartHud";
const std::string E = "OpenQuickExitHud";

// The source's copy holds the exit entry twice (the first one counts).
const char* kSourceHud = R"({
    // source HUD
    "name": "HUDPanel",
    "children": [
        { "name": "Clock" },
        { "type": "TimerWidget", "name": "OpenQuickRestartHud", "fields": { "interval": 0.25, "panel": "QuickRestartHud" } },
        { "type": "TimerWidget", "name": "OpenQuickExitHud", "fields": { "interval": 0.25, "panel": "QuickExitHud" } },
        { "type": "TimerWidget", "name": "OpenQuickExitHud", "fields": { "interval": 9 } },
    ],
})";

// Serves as the base when the target has no panel, so HealthBall and ManaBall lead the expected
// children in those cases.
const char* kVanillaHud = R"({
    "type": "HUDPanelHD", "name": "HUDPanel",
    "fields": { "priority": 100, "rect": { "x": -1175, "y": -280 } },
    "children": [ { "name": "HealthBall" }, { "name": "ManaBall" } ]
})";

// The member order matters to the brace lists in the tables below: {true, false} asks for the exit
// entry only, {false, true} for the restart entry only, and a third value sets ESC.
struct Options2 {
    bool exit = false, restart = false, esc = false;
    // Goes through Effective() so that the builder sees options with their dependencies applied;
    // the case with ESC alone expects the exit entry although exit is false.
    Options eff() const {
        Options o;
        o.ExitButton = exit;
        o.RestartButtons = restart;
        o.EscInstant = esc;
        return o.Effective();
    }
};

// A source folder with the HUD panel in data and vanilla, and an empty target.
struct HudFixture {
    // dir has to stay the first member: members are initialized in order of declaration, and both
    // ctx and root are built from its path.
    TempDir dir{"허드"};
    SourceContext ctx = newSourceContext(dir / "설치기");
    std::string root = dir / "모드\\모드.mpq\\data";

    // With false neither the source nor the vanilla panel exists, so a test can tell from the
    // result whether the builder tried to read them.
    explicit HudFixture(bool withSource = true) {
        testsupport::makeDirs(root);
        if (withSource) {
            testsupport::writeBytes(under(ctx.DataDir, kHud), kSourceHud);
            testsupport::writeBytes(under(ctx.VanillaDir, kHud), kVanillaHud);
        }
    }
    // Replaces the file as a whole, so one fixture can run against several targets in turn.
    void setTarget(const std::string& text) { testsupport::writeBytes(under(root, kHud), text); }
    // The written text, nullopt when no write was planned.
    Result<std::optional<std::string>> run(const Options2& o) {
        Plan plan;
        // The plan is only inspected here, not carried out. A test that wants the result as the
        // next target has to store it with setTarget.
        auto st = buildHudPatch(plan, root, o.eff(), ctx);
        if (!st.isOk()) return st.error();
        // Whatever the options are, the patch may touch one file at most and never deletes;
        // removing our entries is a rewrite too.
        EXPECT_LE(plan.Writes.size(), 1u);
        EXPECT_TRUE(plan.Deletes.empty());
        if (plan.Writes.empty()) return std::optional<std::string>();
        EXPECT_EQ(plan.Writes[0].Rel, kHud);
        return std::optional<std::string>(plan.Writes[0].Data);
    }
};

// Looks at the name only, so an entry with our name but other fields still counts as ours. A child
// that is no object, or whose name is missing or not a string, does not.
bool isManaged(const JSONValue& v) {
    const std::string* n = stringMember(v.asObject(), "name");
    return n && (*n == R || *n == E);
}

// Everything of the base document except our entries, in its order.
JSONValue withoutManaged(const JSONValue& doc) {
    // Works on a copy, so the caller's document stays whole. A document with no children, or with
    // children that are not an array, comes back unchanged.
    JSONValue out = doc;
    JSONObject* o = out.asObject();
    if (!o) return out;
    auto it = o->find("children");
    if (it == o->end()) return out;
    if (JSONArray* a = it->second.asArray()) {
        JSONArray kept;
        for (const auto& c : *a) {
            if (!isManaged(c)) kept.push_back(c);
        }
        *a = kept;
    }
    return out;
}

struct HudCase {
    const char* name;
    std::optional<std::string> target;  // nullopt: no file in the target
    Options2 opts;
    std::optional<std::vector<std::string>> children;  // nullopt: no write expected
};

}  // namespace

TEST(BuildHudPatch, CaseTable_EntriesAddedRemovedRestIntact) {
    // In the children lists an empty string stands for an element without a string name. The case
    // with non-object children therefore expects five of them, for 1, "text", [2], the nameless
    // object and the name 5, followed by the exit entry. An expected list of one name still means
    // a write, while nullopt means that the file is left as it is.
    const std::vector<HudCase> cases = {
        {"no target, nothing wanted", std::nullopt, {}, std::nullopt},
        {"no target, exit", std::nullopt, {true, false}, std::vector<std::string>{"HealthBall", "ManaBall", E}},
        {"no target, restart", std::nullopt, {false, true}, std::vector<std::string>{"HealthBall", "ManaBall", R}},
        {"no target, both", std::nullopt, {true, true}, std::vector<std::string>{"HealthBall", "ManaBall", R, E}},
        {"ESC alone brings the exit entry", std::nullopt, {false, false, true},
         std::vector<std::string>{"HealthBall", "ManaBall", E}},
        {"other mod's entries stay first",
         R"({"name": "HUDPanel", "fields": {"scale": 1.50}, "children": [{"name": "A"}, {"name": "B"}]})", {true, true},
         std::vector<std::string>{"A", "B", R, E}},
        {"entries in the middle move to the end",
         R"({"name": "HUDPanel", "children": [{"name": "A"}, {"name": "OpenQuickExitHud"}, {"name": "B"},
             {"name": "OpenQuickRestartHud", "fields": {"old": true}}, {"name": "C"}]})",
         {true, true}, std::vector<std::string>{"A", "B", "C", R, E}},
        {"duplicates removed, one added",
         R"({"children": [{"name": "OpenQuickExitHud"}, {"name": "A"}, {"name": "OpenQuickExitHud"}]})", {true, false},
         std::vector<std::string>{"A", E}},
        {"both off removes our entry",
         R"({"name": "HUDPanel", "children": [{"name": "A"}, {"name": "OpenQuickRestartHud"}]})", {},
         std::vector<std::string>{"A"}},
        {"both off, none of ours, odd form: untouched",
         "// other mod\n{ \"name\": \"HUDPanel\",\n\t\"children\": [ {\"name\": \"A\"}, ], /* x */ }", {}, std::nullopt},
        {"no children member", R"({"name": "HUDPanel", "type": "HUDPanelHD"})", {true, false},
         std::vector<std::string>{E}},
        {"children not an array", R"({"name": "HUDPanel", "children": {"name": "A"}})", {true, true},
         std::vector<std::string>{R, E}},
        {"non-object children kept",
         R"({"children": [1, "text", [2], {"type": "nameless"}, {"name": 5}, {"name": "OpenQuickRestartHud"}]})",
         {true, false}, std::vector<std::string>{"", "", "", "", "", E}},
        {"restart entry removed, exit kept wanted",
         R"({"children": [{"name": "OpenQuickRestartHud"}, {"name": "OpenQuickExitHud"}]})", {true, false},
         std::vector<std::string>{E}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HudFixture f;
        if (c.target) f.setTarget(*c.target);
        auto r = f.run(c.opts);
        ASSERT_TRUE(r.isOk()) << r.error().text;
        // No write expected: there is no output to parse, so the checks below are skipped.
        if (!c.children) {
            EXPECT_FALSE(r.value().has_value());
            continue;
        }
        ASSERT_TRUE(r.value().has_value());
        const std::string& out = *r.value();
        JSONValue outDoc = parseOrNull(out);
        EXPECT_EQ(childNames(outDoc), *c.children);

        // The output is in the writer's form, and nothing but our entries changed.
        auto again = marshalJSON(outDoc);
        ASSERT_TRUE(again.isOk());
        EXPECT_EQ(again.value(), out);
        // The comparison starts from the same base the builder should have picked: the target's
        // text if there is one, else the vanilla panel.
        JSONValue base = parseOrNull(c.target ? *c.target : std::string(kVanillaHud));
        JSONValue expectRest = withoutManaged(base);
        if (JSONObject* o = expectRest.asObject()) {
            const JSONValue* ch = member(o, "children");
            // A missing or non-array children member is expected to be replaced by an array. With
            // {"name": "A"} as children the output holds only R and E, and without those an empty
            // array remains, so the expectation gets one too.
            if (!ch || !ch->asArray()) (*o)["children"] = JSONArray{};
        }
        EXPECT_EQ(withoutManaged(outDoc), expectRest);

        // Our entries are the source's first ones, unchanged.
        JSONValue srcDoc = parseOrNull(kSourceHud);
        // Index 1 is the restart entry and index 2 the first exit entry, with interval 0.25. The
        // second exit entry at index 3, with interval 9, must not be the one copied.
        const JSONArray& srcChildren = *member(srcDoc.asObject(), "children")->asArray();
        for (const auto& ch : *member(outDoc.asObject(), "children")->asArray()) {
            const std::string* n = stringMember(ch.asObject(), "name");
            if (n && *n == R) {
                // Also proves that an entry already in the target is replaced and not just moved:
                // the one with "old": true has to end up equal to the source's.
                EXPECT_EQ(ch, srcChildren[1]);
            }
            if (n && *n == E) {
                EXPECT_EQ(ch, srcChildren[2]);
            }
        }
    }
}

// An edit that vanishes once comments, trailing commas, the byte order mark and outer blank space
// are taken away causes no write. An edit that leaves different white space inside the document
// does, and the rewrite restores the builder's own text.
TEST(BuildHudPatch, OwnOutputWithSameOptions_NoWrite_FormattingDecides) {
    struct Edit {
        const char* name;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        std::string (*apply)(std::string);
        bool rewritten;
    };
    // The edits rely on the layout of the output. The 13 replaced characters are the text
    // "children": [ with its quotes, and removing the glued comment gives exactly that text again.
    // Position 2 lies behind the opening brace and its line end; there the comment leaves a line
    // of spaces behind, so that case is rewritten.
    const std::vector<Edit> edits = {
        {"untouched", [](std::string t) { return t; }, false},
        {"trailing comma before closing brace", [](std::string t) { return t.insert(t.rfind("\n}"), 1, ','); }, false},
        {"comment line above opening brace", [](std::string t) { return "// 손으로 고침\n" + t; }, false},
        {"comment after closing brace", [](std::string t) { return t + "/* 끝 */\n"; }, false},
        {"byte order mark", [](std::string t) { return "\xEF\xBB\xBF" + t; }, false},
        {"extra blank lines around", [](std::string t) { return "\n\n" + t + "\n\t\n"; }, false},
        {"comment glued between tokens",
         [](std::string t) { return t.replace(t.find("\"children\": ["), 13, "\"children\": /*c*/["); }, false},
        {"comment line between members", [](std::string t) { return t.insert(2, "    // 메모\n"); }, true},
        {"comment after a member with a space",
         [](std::string t) { return t.insert(t.find("\n", t.find("\"name\"")), " // hud"); }, true},
        {"two-space indentation",
         [](std::string t) {
             std::string out;
             for (size_t i = 0; i < t.size(); ++i) {
                 if (t.compare(i, 4, "    ") == 0) {
                     out += "  ";
                     // Together with the loop's own step this skips all four spaces, so an
                     // indentation of eight becomes four.
                     i += 3;
                 } else {
                     out += t[i];
                 }
             }
             return out;
         },
         true},
        {"CRLF line ends",
         [](std::string t) {
             std::string out;
             for (char ch : t) {
                 if (ch == '\n') out += '\r';
                 out += ch;
             }
             return out;
         },
         true},
    };
    // All options off is left out: the target below holds none of our entries, so no text would be
    // planned that could be edited.
    for (const Options2 opts : {Options2{true, false}, Options2{false, true}, Options2{true, true}}) {
        HudFixture f;
        f.setTarget(R"({"name": "HUDPanel", "type": "HUDPanelHD", "children": [{"name": "A"}]})");
        auto first = f.run(opts);
        ASSERT_TRUE(first.isOk() && first.value().has_value());
        for (const auto& e : edits) {
            SCOPED_TRACE(e.name);
            // Each edit starts from the first output again, so the edits do not pile up.
            f.setTarget(e.apply(*first.value()));
            auto second = f.run(opts);
            ASSERT_TRUE(second.isOk()) << second.error().text;
            EXPECT_EQ(second.value().has_value(), e.rewritten);
            if (second.value()) {
                // A rewrite has to give the first output byte for byte; otherwise repeated runs
                // would keep changing the file.
                EXPECT_EQ(*second.value(), *first.value());
            }
        }
    }
}

// Reading either missing copy would come back as an error, so the success shows that the builder
// stops before it opens them.
TEST(BuildHudPatch, NoTargetNothingWanted_SourceAndVanillaNotRead) {
    HudFixture f(false);  // neither source nor vanilla copy exists
    auto r = f.run({});
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_FALSE(r.value().has_value());
}

// Counterpart of the test above: once the target has a panel, the source is needed even with all
// options off and none of our entries present, and its absence is reported as not found.
TEST(BuildHudPatch, TargetPresentNothingWanted_SourceStillRead) {
    HudFixture f(false);
    f.setTarget(R"({"children": []})");
    auto r = f.run({});
    ASSERT_FALSE(r.isOk());
    EXPECT_TRUE(r.error().notFound()) << r.error().text;
}

TEST(BuildHudPatch, Failures_ReportedAndNoWrite) {
    // Takes the expected wording from the parser itself, so the table does not depend on its
    // messages. The "<parsed>" text makes a case fail visibly should the input turn out to be
    // valid.
    auto parseError = [](const std::string& t) {
        auto r = parseJSONC(t);
        return r.isOk() ? std::string("<parsed>") : r.error().text;
    };
    struct FailCase {
        const char* name;
        std::optional<std::string> target;
        std::optional<std::string> source;  // replaces the source's copy
        bool removeVanilla;
        Options2 opts;
        std::string want;  // "" = any error with notFound()
    };
    const std::string broken = "{\"children\": [";
    // Errors in the target carry the prefix "target hud JSON 파싱 실패: ", while those in the source
    // come through as the parser gives them. Two cases have all options off and must fail all the
    // same, since both documents are parsed before the options matter. A missing timer is reported
    // by the name of the entry that was wanted.
    const std::vector<FailCase> cases = {
        {"target does not parse", broken, std::nullopt, false, {true, false},
         "target hud JSON 파싱 실패: " + parseError(broken)},
        {"target open comment", std::string("{} /*"), std::nullopt, false, {},
         "target hud JSON 파싱 실패: unterminated block comment"},
        {"target is an array", std::string("[]"), std::nullopt, false, {true, false},
         "target hud JSON 파싱 실패: " + parseError("[]")},
        {"exit entry missing in source", std::nullopt, std::string(R"({"children": [{"name": "OpenQuickRestartHud"}]})"),
         false, {true, true}, "source hud timer missing: OpenQuickExitHud"},
        {"restart entry missing in source", std::string("{}"), std::string(R"({"children": {"name": "x"}})"), false,
         {false, true}, "source hud timer missing: OpenQuickRestartHud"},
        {"source does not parse", std::string("{}"), broken, false, {}, parseError(broken)},
        {"no target and no vanilla copy", std::nullopt, std::nullopt, true, {false, true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HudFixture f;
        if (c.target) f.setTarget(*c.target);
        // Overwrites the panel the fixture has already written, so this has to follow its
        // construction and precede run.
        if (c.source) testsupport::writeBytes(under(f.ctx.DataDir, kHud), *c.source);
        if (c.removeVanilla) testsupport::removeTree(under(f.ctx.VanillaDir, kHud));
        auto r = f.run(c.opts);
        ASSERT_FALSE(r.isOk());
        if (c.want.empty()) {
            EXPECT_TRUE(r.error().notFound()) << r.error().text;
        } else {
            EXPECT_EQ(r.error().text, c.want);
        }
    }
}

// A file holding just null is valid JSON but no panel. It has to be refused with the target's
// prefix, whether entries are wanted or not, instead of being treated as an empty document.
TEST(BuildHudPatch, TargetTopLevelNull_PlanFails) {
    for (const Options2 opts : {Options2{}, Options2{true, true}}) {
        HudFixture f;
        f.setTarget("null");
        auto r = f.run(opts);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.error().text.rfind("target hud JSON 파싱 실패: ", 0), 0u) << r.error().text;
    }
}

// An unreadable target must not pass for a missing one: the builder would then start from the
// vanilla panel and plan a write over what is there.
TEST(BuildHudPatch, TargetUnreadable_ErrorNotAbsence) {
    HudFixture f;
    testsupport::makeDirs(under(f.root, kHud));  // a folder where the file should be
    auto r = f.run({true, true});
    ASSERT_FALSE(r.isOk());
    EXPECT_FALSE(r.error().notFound()) << r.error().text;
}

TEST(StripMust, StripsOrGivesEmpty) {
    // The comment goes but its line end stays, and the comma before the closing brace is dropped.
    // Text left in place like this is why white space around a comment can decide about a rewrite.
    EXPECT_EQ(stripMust("// a\n{\"a\": 1,}"), "\n{\"a\": 1}");
    // An unterminated comment gives an empty string, so the caller gets no separate error from
    // this function.
    EXPECT_EQ(stripMust("{ /* open"), "");
}

// Real HUD panels of public mods: adding our entries and taking them out again
// gives back every member of the file.
TEST(BuildHudPatch, CorpusHudPanels_AddThenRemove_RestIntact) {
    auto files = testsupport::corpusFiles();
    if (files.empty()) GTEST_SKIP() << "corpus not present";
    // Counts the files that match, so that a corpus without a single HUD panel fails at the end
    // instead of passing with nothing checked.
    int seen = 0;
    for (const auto& [name, text] : files) {
        if (name.find("hudpanel") == std::string::npos) continue;
        SCOPED_TRACE(name);
        ++seen;
        HudFixture f;
        f.setTarget(text);
        JSONValue original = parseOrNull(text);
        ASSERT_TRUE(original.asObject()) << "corpus file does not parse";

        auto added = f.run({true, true});
        ASSERT_TRUE(added.isOk()) << added.error().text;
        ASSERT_TRUE(added.value().has_value());
        auto names = childNames(*added.value());
        // Needed before the index below: with fewer than two names, size() - 2 would wrap around.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], R);
        EXPECT_EQ(names.back(), E);
        EXPECT_EQ(withoutManaged(parseOrNull(*added.value())), withoutManaged(original));

        // The target now holds our own output. The same options must plan nothing, and the removal
        // that follows works on this text and not on the mod's original.
        f.setTarget(*added.value());
        auto same = f.run({true, true});
        ASSERT_TRUE(same.isOk());
        EXPECT_FALSE(same.value().has_value());

        auto removed = f.run({});
        ASSERT_TRUE(removed.isOk()) << removed.error().text;
        ASSERT_TRUE(removed.value().has_value());
        JSONValue back = parseOrNull(*removed.value());
        for (const auto& n : childNames(back)) {
            EXPECT_NE(n, R);
            EXPECT_NE(n, E);
        }
        // Compared with the original minus our entries, because a public mod's panel may already
        // contain entries with these names.
        EXPECT_EQ(back, withoutManaged(original));
    }
    EXPECT_GT(seen, 0);
}
