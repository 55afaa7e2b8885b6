/*
 * Tests how AffectedPaths and BuildPlan turn a target folder, the chosen options and the loaded
 * state into a list of writes, deletes and a new state. BuildPlan itself must touch nothing, so
 * the tests carry out a plan with applyByHand and then take over its NewState before planning
 * again. Both steps belong together: the next plan reads the files and the recorded state side by
 * side. Folder listings and state copies taken before a plan are compared afterwards to prove that
 * planning had no side effects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/plan/build_plan.h"
#include "installer/plan/patchers.h"
#include "installer/plan/plan_validate.h"
#include "installer/store/state.h"
#include "platform/hash.h"
#include "tests/plan_fixtures.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using planfix::childNames;
using planfix::exitFiles;
using planfix::parseOrNull;
using planfix::restartFiles;
using planfix::under;
using testsupport::TempDir;

namespace {

// The order goes through parseRestartOrder, so tests can pass spellings that are not valid orders
// and see what they turn into.
Options makeOptions(bool esc, bool exit, bool restart, const std::string& order) {
    Options o;
    o.EscInstant = esc;
    o.ExitButton = exit;
    o.RestartButtons = restart;
    o.RestartOrder = parseRestartOrder(order);
    return o;
}

// Used in trace messages, so that a failure inside the nested loops names its combination, such as
// "esc=1 exit=0 restart=1" and the order.
std::string describe(const Options& o) {
    return std::string("esc=") + (o.EscInstant ? "1" : "0") + " exit=" + (o.ExitButton ? "1" : "0") +
           " restart=" + (o.RestartButtons ? "1" : "0") + " order=" + restartOrderText(o.RestartOrder);
}

// The demo source and one target folder, both under a Korean-named folder.
// With a shared source, the fixture's folder holds only the target.
struct PlanFixture {
    // Must stay the first member: ctx, root and state are initialised in declaration order, and
    // the paths they use are built from this folder.
    TempDir dir{"계획"};
    SourceContext ctx;
    std::string root = dir / "모드\\모드.mpq\\data";
    InstallerState state = newState(root);

    explicit PlanFixture(const SourceContext* shared = nullptr)
        : ctx(shared ? *shared : planfix::copyDemoSource(dir / "설치기")) {
        testsupport::makeDirs(root);
    }
    std::string target(const std::string& rel) const { return under(root, rel); }
    void copyOtherMod() { testsupport::copyTree(testsupport::otherModDataDir(), root); }
    // Plans, applies by hand and keeps the new state, as an install would.
    Plan install(const Options& o) {
        // A failed plan is recorded as a test failure and gives back an empty Plan, with files and
        // state left alone. EXPECT is used because the ASSERT macros cannot be used in a function
        // that returns a value.
        auto p = BuildPlan(root, o, ctx, state);
        EXPECT_TRUE(p.isOk()) << p.error().text;
        if (!p.isOk()) return Plan{};
        planfix::applyByHand(root, p.value());
        state = p.value().NewState;
        return p.value();
    }
    // Lists the whole temporary folder, not just the target, so a stray write beside the target,
    // or into the fixture's own source copy, shows up too.
    std::map<std::string, std::string> listing() const { return testsupport::treeListing(dir.path()); }
};

// True for every path but the three layouts that a target may already hold from elsewhere. The
// stability check relies on the difference: dedicated files are planned again on each run, the HUD
// panel is not.
bool isDedicated(const std::string& rel) {
    return rel != rel::kHudPanel && rel != rel::kPauseLayout && rel != rel::kPauseLayoutGarden;
}

// Checks what must hold for any plan: it passes ValidatePlan, and Affected is sorted, free of
// duplicates and covers each path written or deleted.
void expectWellFormed(const Plan& plan) {
    auto v = ValidatePlan(plan);
    EXPECT_TRUE(v.isOk()) << v.text();
    std::set<std::string> affected(plan.Affected.begin(), plan.Affected.end());
    EXPECT_TRUE(std::is_sorted(plan.Affected.begin(), plan.Affected.end()));
    EXPECT_EQ(affected.size(), plan.Affected.size());
    // Shared by both loops below, so a path written twice, deleted twice, or both written and
    // deleted fails on its second insert.
    std::set<std::string> seen;
    for (const auto& w : plan.Writes) {
        EXPECT_TRUE(affected.count(w.Rel)) << w.Rel;
        EXPECT_TRUE(seen.insert(w.Rel).second) << w.Rel;
    }
    for (const auto& d : plan.Deletes) {
        EXPECT_TRUE(affected.count(d.Rel)) << d.Rel;
        EXPECT_TRUE(seen.insert(d.Rel).second) << d.Rel;
    }
}

// Finds a button by name among the top-level children and returns the y of its rect. Without a
// children array or a child of that name the result is -1, which cannot be mistaken for the
// expected positions 185 and 335.
int yOf(const std::string& quickRestartText, const std::string& button) {
    JSONValue doc = parseOrNull(quickRestartText);
    const JSONValue* children = member(doc.asObject(), "children");
    if (!children || !children->asArray()) return -1;
    for (const auto& c : *children->asArray()) {
        const std::string* n = stringMember(c.asObject(), "name");
        if (!n || *n != button) continue;
        const JSONValue* rect = member(member(c.asObject(), "fields")->asObject(), "rect");
        return std::stoi(member(rect->asObject(), "y")->asNumber()->text);
    }
    return -1;
}

// What the target holds before the plan under test. EscActive builds on OtherMod: the other mod's
// files are copied first, then all features are installed over them.
enum class Start { Empty, OtherMod, EscActive };

}  // namespace

TEST(AffectedPaths, PauseLayoutsOnlyWithEscOrActive_RestIndependentOfOptions) {
    std::set<std::string> dedicated;
    for (const auto& r : exitFiles()) dedicated.insert(r);
    for (const auto& r : restartFiles()) dedicated.insert(r);
    dedicated.insert(rel::kQuickCreateGame);

    for (int bits = 0; bits < 32; ++bits) {
        // Bits 0 to 3 pick the options and bit 4 the recorded ESC state. For example, 16 means
        // that nothing is chosen but ESC is still active from an earlier install.
        Options o = makeOptions(bits & 1, bits & 2, bits & 4, (bits & 8) ? "hell_to_normal" : "");
        InstallerState st = newState("C:\\게임\\data");
        st.EscActive = bits & 16;
        SCOPED_TRACE(describe(o) + (st.EscActive ? " active" : ""));
        auto paths = AffectedPaths(o, st);
        // An active record is enough to list the pause layouts, because switching ESC off has to
        // give them back. These two files are the difference between 18 and 20 paths.
        const bool withPause = o.EscInstant || st.EscActive;
        EXPECT_EQ(paths.size(), withPause ? 20u : 18u);
        EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
        std::set<std::string> got(paths.begin(), paths.end());
        EXPECT_TRUE(got.count(rel::kHudPanel));
        EXPECT_EQ(got.count(rel::kPauseLayout), withPause ? 1u : 0u);
        EXPECT_EQ(got.count(rel::kPauseLayoutGarden), withPause ? 1u : 0u);
        for (const auto& d : dedicated) {
            EXPECT_TRUE(got.count(d)) << d;
        }
    }
}

// Every combination of the four options on three kinds of target. Each plan
// must be valid, leave the loaded state alone and write nothing; applied by
// hand, it must give the target the chosen features; and planning again with
// the same options must leave the HUD panel alone and plan the same files.
TEST(BuildPlan, AllOptionCombinations_ValidAppliedAndStable) {
    // One source copy serves all 48 fixtures (three starts times sixteen option sets). Its listing
    // is compared only after the last of them, so a write by any combination is caught.
    TempDir sourceDir("원본");
    const SourceContext source = planfix::copyDemoSource(sourceDir / "설치기");
    const auto sourceBefore = testsupport::treeListing(sourceDir.path());
    for (Start start : {Start::Empty, Start::OtherMod, Start::EscActive}) {
        for (int bits = 0; bits < 16; ++bits) {
            const Options opts =
                makeOptions(bits & 1, bits & 2, bits & 4, (bits & 8) ? "hell_to_normal" : "normal_to_hell");
            // The disk is judged by the effective options, not the requested ones. With bits = 1
            // only ESC is asked for, yet the exit button's files are expected as well.
            const Options eff = opts.Effective();
            SCOPED_TRACE(std::string(start == Start::Empty ? "empty" : start == Start::OtherMod ? "other mod" : "ESC active") +
                         " " + describe(opts));
            PlanFixture f(&source);
            if (start != Start::Empty) f.copyOtherMod();
            // Taken before the ESC install below, so it holds the hashes of the other mod's own
            // pause layouts. Taken later, it would record the patched ones and the give-back check
            // would prove nothing.
            const auto original = testscene::filesBelow(f.root);
            if (start == Start::EscActive) {
                // Starts with everything installed, so the loop also covers removal: with bits = 0
                // the plan has to take out each feature again.
                f.install(makeOptions(true, true, true, "hell_to_normal"));
                ASSERT_TRUE(f.state.EscActive);
            }

            const InstallerState loaded = f.state;
            const auto before = f.listing();
            auto first = BuildPlan(f.root, opts, f.ctx, f.state);
            ASSERT_TRUE(first.isOk()) << first.error().text;
            EXPECT_EQ(f.listing(), before);
            EXPECT_EQ(f.state, loaded);
            const Plan& p1 = first.value();
            expectWellFormed(p1);
            EXPECT_EQ(p1.NewState.InstallerFamilyID, kInstallerFamilyID);
            EXPECT_EQ(p1.NewState.DataRoot, f.root);
            EXPECT_EQ(p1.NewState.EscActive, eff.EscInstant);
            // Affected depends on the state as loaded, not on NewState. A plan that switches ESC
            // off still has to list the pause layouts, although its new state is no longer active.
            EXPECT_EQ(p1.Affected, AffectedPaths(opts, loaded));
            // With nothing chosen on an empty target there is nothing to do, but Affected still
            // names the 18 paths: it lists what an install may touch, not what this plan changes.
            if (start == Start::Empty && bits == 0) {
                EXPECT_TRUE(p1.Writes.empty());
                EXPECT_TRUE(p1.Deletes.empty());
                EXPECT_EQ(p1.Affected.size(), 18u);
            }

            planfix::applyByHand(f.root, p1);
            f.state = p1.NewState;

            // The features on disk.
            auto hudNames = childNames(testsupport::readBytes(f.target(rel::kHudPanel)));
            // Counts instead of searching, so an entry added a second time to a HUD that already
            // has it fails as well.
            auto has = [&](const std::string& n) { return std::count(hudNames.begin(), hudNames.end(), n); };
            EXPECT_EQ(has("OpenQuickRestartHud"), eff.RestartButtons ? 1 : 0);
            EXPECT_EQ(has("OpenQuickExitHud"), eff.ExitButton ? 1 : 0);
            if (start != Start::Empty) {
                EXPECT_EQ(has("OtherModClock"), 1);
            }
            for (const auto& r : exitFiles()) {
                EXPECT_EQ(testsupport::pathExists(f.target(r)), eff.ExitButton) << r;
            }
            for (const auto& r : restartFiles()) {
                EXPECT_EQ(testsupport::pathExists(f.target(r)), eff.RestartButtons) << r;
            }
            // Restart and ESC both need this file, so it may go only when neither is in effect.
            EXPECT_EQ(testsupport::pathExists(f.target(rel::kQuickCreateGame)), eff.RestartButtons || eff.EscInstant);
            if (eff.RestartButtons) {
                const bool hellFirst = eff.RestartOrder == parseRestartOrder("hell_to_normal");
                EXPECT_EQ(yOf(testsupport::readBytes(f.target(rel::kQuickRestartHud)), "quickRestartHellBtn"),
                          hellFirst ? 185 : 335);
            }
            for (const auto& r : pauseLayoutFiles()) {
                std::string now = testsupport::readBytes(f.target(r));
                if (eff.EscInstant) {
                    // ESC leaves a single child in the layout, while the other mod's own version
                    // key must survive. The patch therefore has to work on the target's file and
                    // not put a ready-made one in its place.
                    EXPECT_EQ(childNames(now), std::vector<std::string>{"InstantLeave"}) << r;
                    if (start != Start::Empty) {
                        EXPECT_NE(now.find("otherModVersion"), std::string::npos) << r;
                    }
                } else {
                    // Untouched, or given back exactly as before the activation.
                    auto key = r;
                    // The listing's keys use backslashes, the relative paths forward slashes;
                    // without this no key would match.
                    std::replace(key.begin(), key.end(), '/', '\\');
                    auto it = original.find(key);
                    // A layout that did not exist at the start must not exist now either, which is
                    // the case for the empty target.
                    EXPECT_EQ(testsupport::pathExists(f.target(r)), it != original.end()) << r;
                    if (it != original.end()) {
                        EXPECT_EQ(hashBytes(now), it->second) << r;
                    }
                }
            }

            // The same options again.
            auto second = BuildPlan(f.root, opts, f.ctx, f.state);
            ASSERT_TRUE(second.isOk()) << second.error().text;
            const Plan& p2 = second.value();
            expectWellFormed(p2);
            EXPECT_EQ(planfix::findWrite(p2, rel::kHudPanel), nullptr);
            EXPECT_TRUE(p2.Deletes.empty());
            // The second plan must repeat the dedicated files, and the pause layouts while ESC is
            // on, with the same bytes in the same order. With only the exit button chosen, the
            // first plan writes the HUD and the exit files, the second the exit files alone. Pause
            // layouts written to undo ESC are not repeated.
            std::vector<std::pair<std::string, std::string>> want, got;
            for (const auto& w : p1.Writes) {
                if (isDedicated(w.Rel) || (eff.EscInstant && w.Rel != rel::kHudPanel)) want.emplace_back(w.Rel, w.Data);
            }
            for (const auto& w : p2.Writes) got.emplace_back(w.Rel, w.Data);
            EXPECT_EQ(got, want);
            // The state has settled: applying the same options again records nothing new.
            EXPECT_EQ(p2.NewState, f.state);
        }
    }
    EXPECT_EQ(testsupport::treeListing(sourceDir.path()), sourceBefore);
}

TEST(BuildPlan, EscDeactivation_LoadedStateUnchangedNewStateCleared) {
    PlanFixture f;
    f.copyOtherMod();
    f.install(makeOptions(true, false, true, ""));
    ASSERT_TRUE(f.state.EscActive);
    // One baseline for each pause layout, kept so that deactivation can write the earlier content
    // back.
    ASSERT_EQ(f.state.EscBaseline.size(), 2u);
    ASSERT_FALSE(f.state.LastOwnedHashes.empty());

    const InstallerState loaded = f.state;
    auto r = BuildPlan(f.root, makeOptions(false, false, false, ""), f.ctx, f.state);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(f.state, loaded);  // the record of the state before the install stays as loaded
    const Plan& p = r.value();
    EXPECT_FALSE(p.NewState.EscActive);
    EXPECT_TRUE(p.NewState.EscBaseline.empty());
    EXPECT_TRUE(p.NewState.EscOwnedHash.empty());
    EXPECT_TRUE(p.NewState.LastOwnedHashes.empty());
    // ESC is off in the options, but the loaded state is active, so both pause layouts stay in the
    // list.
    EXPECT_EQ(p.Affected.size(), 20u);
    // The other mod's pause layouts are written back; the HUD loses our entries.
    EXPECT_NE(planfix::findWrite(p, rel::kPauseLayout), nullptr);
    EXPECT_NE(planfix::findWrite(p, rel::kPauseLayoutGarden), nullptr);
    EXPECT_NE(planfix::findWrite(p, rel::kHudPanel), nullptr);
}

// Loads a state with a foreign family and a differently spelled root. The plan replaces these two
// with its own values but carries over the version and the hash of a file it does not handle.
TEST(BuildPlan, NewStateTakesFamilyAndDataRoot_VersionCarried) {
    PlanFixture f;
    InstallerState loaded = f.state;
    loaded.Version = 7;
    loaded.InstallerFamilyID = "other";
    // The trailing backslash must not reach the new state, which takes the root as passed to
    // BuildPlan.
    loaded.DataRoot = f.root + "\\";
    loaded.LastOwnedHashes["global/ui/layouts/unrelated.json"] = "abc";
    auto r = BuildPlan(f.root, makeOptions(false, true, false, ""), f.ctx, loaded);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().NewState.Version, 7);
    EXPECT_EQ(r.value().NewState.InstallerFamilyID, kInstallerFamilyID);
    EXPECT_EQ(r.value().NewState.DataRoot, f.root);
    EXPECT_EQ(r.value().NewState.LastOwnedHashes.at("global/ui/layouts/unrelated.json"), "abc");
    EXPECT_EQ(loaded.InstallerFamilyID, "other");
}

TEST(BuildPlan, EscAloneAndOrderSpellings_AsEffectiveOptions) {
    struct OrderCase {
        std::string order;
        int hellY;
    };
    // Only the exact text hell_to_normal puts Hell at 185. Another case, a trailing space, an
    // unknown word or an empty text falls back to the normal order, with Hell at 335, and raises
    // no error.
    for (const auto& c : std::vector<OrderCase>{
             {"", 335}, {"hell_to_normal", 185}, {"Hell_to_normal", 335}, {"normal_to_hell ", 335}, {"뒤집기", 335}}) {
        SCOPED_TRACE(c.order);
        PlanFixture f;
        auto r = BuildPlan(f.root, makeOptions(true, false, true, c.order), f.ctx, f.state);
        ASSERT_TRUE(r.isOk()) << r.error().text;
        const WriteOp* q = planfix::findWrite(r.value(), rel::kQuickRestartHud);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(yOf(q->Data, "quickRestartHellBtn"), c.hellY);
        // ESC brings the exit feature with it.
        for (const auto& e : exitFiles()) {
            EXPECT_NE(planfix::findWrite(r.value(), e), nullptr) << e;
        }
        auto hud = planfix::findWrite(r.value(), rel::kHudPanel);
        ASSERT_NE(hud, nullptr);
        auto names = childNames(hud->Data);
        ASSERT_GE(names.size(), 2u);
        // The two HUD entries come last, restart before exit, after whatever children the panel
        // already had.
        EXPECT_EQ(names[names.size() - 2], "OpenQuickRestartHud");
        EXPECT_EQ(names.back(), "OpenQuickExitHud");
    }
}

TEST(BuildPlan, WriteOrder_HudPauseExitRestart) {
    PlanFixture f;
    auto r = BuildPlan(f.root, makeOptions(true, true, true, ""), f.ctx, f.state);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    // The sequence of writes is pinned, not just the set of files: the HUD first, then the pause
    // layouts, the exit files, the restart files in their plan order, and the quick create game
    // file at the end.
    std::vector<std::string> want = {rel::kHudPanel, rel::kPauseLayout, rel::kPauseLayoutGarden};
    for (const auto& e : exitFiles()) want.push_back(e);
    for (const auto& r : planfix::restartPlanOrder()) want.push_back(r);
    want.push_back(rel::kQuickCreateGame);
    std::vector<std::string> got;
    for (const auto& w : r.value().Writes) got.push_back(w.Rel);
    EXPECT_EQ(got, want);
}

// A failing plan returns only the error and leaves every folder as it was.
TEST(BuildPlan, Failures_NoPlanNothingWritten) {
    // The setup prepares the target or the state, and opts belong to the plan that must fail. An
    // empty want means that only the start of the error text is checked.
    struct FailCase {
        const char* name;
        std::function<void(PlanFixture&)> setup;
        Options opts;
        std::string want;
    };
    const std::vector<FailCase> cases = {
        {"dedicated layout of another mod",
         [](PlanFixture& f) {
             // The other mod has a file of its own at a path the exit feature needs; the plan must
             // refuse rather than overwrite it.
             f.copyOtherMod();
             testsupport::writeBytes(f.target("global/ui/layouts/quickexithudhd.json"), "{\"name\": \"TheirHud\"}");
         },
         makeOptions(false, true, true, ""), "전용 JSON 충돌: global/ui/layouts/quickexithudhd.json"},
        {"zero-byte baseline",
         [](PlanFixture& f) {
             f.install(makeOptions(true, false, false, ""));
             // The record now says the layout existed with no content. Switching ESC off would
             // have to write that back, and a plan with an empty output is refused.
             f.state.EscBaseline[rel::kPauseLayout] = baselineFromBytes(true, "");
         },
         makeOptions(false, false, false, ""), "0-byte output: global/ui/layouts/pauselayouthd.json"},
        {"pause file edited after activation, no longer parses",
         [](PlanFixture& f) {
             f.install(makeOptions(true, false, false, ""));
             // The closing brace is missing, so the file no longer parses. The expected text still
             // reports an outside change, not a parse error, and the plan stops even though ESC
             // stays chosen.
             testsupport::writeBytes(f.target(rel::kPauseLayoutGarden), "{\"name\": \"PauseLayoutGarden\"");
         },
         makeOptions(true, true, false, ""),
         "ESC 즉시 리방 적용 후 global/ui/layouts/pauselayoutgardenhd.json가 외부에서 변경되었습니다. 안전한 재설치를 "
         "위해 중단합니다"},
        {"target HUD does not parse",
         [](PlanFixture& f) { testsupport::writeBytes(f.target(rel::kHudPanel), "{\"children\": [} "); },
         makeOptions(false, false, false, ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanFixture f;
        c.setup(f);
        // Both snapshots are taken after the setup, which writes files and changes the state
        // itself; only what BuildPlan does may count.
        const InstallerState loaded = f.state;
        const auto before = f.listing();
        auto r = BuildPlan(f.root, c.opts, f.ctx, f.state);
        ASSERT_FALSE(r.isOk());
        if (!c.want.empty()) {
            EXPECT_EQ(r.error().text, c.want);
        } else {
            // Only the prefix is compared, because the parser's own detail follows it. No option
            // is chosen in this case, so the target's HUD is parsed even when there is nothing to
            // add.
            EXPECT_EQ(r.error().text.rfind("target hud JSON 파싱 실패: ", 0), 0u) << r.error().text;
        }
        EXPECT_EQ(f.listing(), before);
        EXPECT_EQ(f.state, loaded);
    }
}
