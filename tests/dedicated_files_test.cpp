/*
 * Checks how the exit and restart features plan their own files: when a file already in the target
 * may be overwritten or deleted, when planning must fail, and which hashes are recorded. A test
 * builds a DedicatedFixture with a private source copy and target folder, puts files or hashes in
 * place, calls planDedicatedFeature or planRestartFeature, and then inspects Writes, Deletes and
 * NewState in the plan. Two case tables share checkFileCase; layouts are recognised by their
 * top-level name, sprites by hash or by equality with the source. The last test covers the name
 * check by itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/plan/dedicated_files.h"
#include "installer/store/state.h"
#include "platform/hash.h"
#include "tests/plan_fixtures.h"
#include "tests/test_support.h"

using namespace d2r;
using planfix::parseOrNull;
using planfix::under;
using testsupport::TempDir;

namespace {

const std::string kFolder = "<folder>";  // a folder where the target file should be

// Members are built in the order declared, so dir has to stay ahead of ctx and root, which take
// their paths from it. The partly Korean folder names put non-ASCII paths through the planner.
struct DedicatedFixture {
    TempDir dir{"전용"};
    SourceContext ctx = planfix::copyDemoSource(dir / "설치기");
    std::string root = dir / "모드\\모드.mpq\\data";
    Plan plan;

    DedicatedFixture() {
        testsupport::makeDirs(root);
        plan.NewState = newState(root);
    }
    // Reads the fixture's own copy, so a test that alters a source file gets the altered bytes
    // here.
    std::string source(const std::string& rel) const { return testsupport::readBytes(under(ctx.DataDir, rel)); }
    void setTarget(const std::string& rel, const std::optional<std::string>& content) {
        if (!content) return;
        if (*content == kFolder) {
            // Reading a folder as a file fails with something other than "not found", which lets a
            // row tell an unreadable target from an absent one.
            testsupport::makeDirs(under(root, rel));
        } else {
            testsupport::writeBytes(under(root, rel), *content);
        }
    }
    // Puts the source copy of every listed file into the target, as an
    // earlier install would have.
    void installFromSource(const std::vector<std::string>& rels) {
        for (const auto& r : rels) testsupport::writeBytes(under(root, r), source(r));
    }
};

// Takes the expected message from the parser itself, so the tests require that it is passed on
// unchanged without fixing its wording. Input that does parse gives "<parsed>", so a row wrongly
// expecting a failure shows up as a mismatch.
std::string parseError(const std::string& t) {
    auto r = parseJSONC(t);
    return r.isOk() ? std::string("<parsed>") : r.error().text;
}

// Write means one write and a fresh hash entry; Delete means one delete and the entry gone;
// Nothing means no operation and the entry left as it was; Error means planning fails.
enum class Outcome { Write, Delete, Nothing, Error };

struct FileCase {
    const char* name;
    bool on;
    // nullopt means no entry at all, while an empty string is an entry without a hash. The sprite
    // table expects both to behave alike.
    std::optional<std::string> recorded;  // LastOwnedHashes entry before planning
    std::optional<std::string> target;    // nullopt: absent
    Outcome outcome;
    std::string error;  // for Outcome::Error; "" = a file-system failure
};

// Runs one single-file feature and checks the outcome and the state entry.
void checkFileCase(const FileCase& c, const std::string& rel, bool isLayout, const std::string& signature) {
    SCOPED_TRACE(c.name);
    // A new fixture for every row, so no operation, hash or file carries over from the row before.
    DedicatedFixture f;
    f.setTarget(rel, c.target);
    if (c.recorded) f.plan.NewState.LastOwnedHashes[rel] = *c.recorded;
    std::vector<LayoutFile> layouts;
    std::vector<std::string> sprites;
    // Just one of the two lists is filled, and that selects the rule: by signature for a layout,
    // by hash for a sprite.
    if (isLayout) {
        layouts.push_back({rel, signature});
    } else {
        sprites.push_back(rel);
    }
    auto st = planDedicatedFeature(f.plan, f.root, c.on, layouts, f.ctx, sprites);
    const auto& hashes = f.plan.NewState.LastOwnedHashes;
    switch (c.outcome) {
        case Outcome::Error:
            // A failed ASSERT leaves this function only, so the remaining rows of the table still
            // run.
            ASSERT_FALSE(st.isOk());
            if (c.error.empty()) {
                // If an unreadable target were reported as not found, it could pass for an absent
                // file and be planned as a plain write.
                EXPECT_FALSE(st.error().notFound()) << st.text();
            } else {
                EXPECT_EQ(st.text(), c.error);
            }
            return;
        case Outcome::Write:
            ASSERT_TRUE(st.isOk()) << st.text();
            ASSERT_EQ(f.plan.Writes.size(), 1u);
            EXPECT_TRUE(f.plan.Deletes.empty());
            EXPECT_EQ(f.plan.Writes[0].Rel, rel);
            EXPECT_EQ(f.plan.Writes[0].Data, f.source(rel));  // byte for byte, comments included
            // The entry must be the hash of what will be written, not of the old target, so that a
            // later run can recognise the file as its own.
            EXPECT_EQ(hashes.at(rel), hashBytes(f.source(rel)));
            return;
        case Outcome::Delete:
            ASSERT_TRUE(st.isOk()) << st.text();
            EXPECT_TRUE(f.plan.Writes.empty());
            ASSERT_EQ(f.plan.Deletes.size(), 1u);
            EXPECT_EQ(f.plan.Deletes[0].Rel, rel);
            EXPECT_EQ(hashes.count(rel), 0u);
            return;
        case Outcome::Nothing:
            ASSERT_TRUE(st.isOk()) << st.text();
            EXPECT_TRUE(f.plan.Writes.empty());
            EXPECT_TRUE(f.plan.Deletes.empty());
            // A file left alone keeps its entry too. In "off, absent" the seed hash must still be
            // there afterwards, although no file exists.
            EXPECT_EQ(hashes.count(rel), c.recorded ? 1u : 0u);
            if (c.recorded) {
                EXPECT_EQ(hashes.at(rel), *c.recorded);
            }
            return;
    }
}

}  // namespace

TEST(PlanDedicatedFeature, LayoutCaseTable_SignatureDecides) {
    const std::string rel = "global/ui/layouts/quickexitactionhd.json";
    const std::string conflict = "전용 JSON 충돌: " + rel;
    // The name is right but the closing brace is missing, so the file cannot be recognised: an
    // error when on, left in place when off.
    const std::string broken = "{\"name\": \"QuickExitAction\"";
    const std::string ours = "{\"name\": \"QuickExitAction\", \"edited\": true}";
    // A hash that matches none of the targets. Rows that still expect a write or a delete show
    // that the recorded hash has no say for layouts.
    const std::string seed = hashBytes("earlier");
    // With the feature on, a file bearing our name is overwritten even if edited, and one with
    // another name stops the plan. With it off, the same foreign, broken or unreadable file is no
    // error and simply stays. The name must be a string and match in case: "quickexitaction" is a
    // conflict.
    const std::vector<FileCase> cases = {
        {"on, absent", true, std::nullopt, std::nullopt, Outcome::Write, ""},
        {"on, ours but edited", true, seed, ours, Outcome::Write, ""},
        {"on, ours with comments", true, std::nullopt, "// x\n{\"name\": \"QuickExitAction\",}", Outcome::Write, ""},
        {"on, other name", true, std::nullopt, "{\"name\": \"OtherModAction\"}", Outcome::Error, conflict},
        {"on, name in other case", true, std::nullopt, "{\"name\": \"quickexitaction\"}", Outcome::Error, conflict},
        {"on, name not a string", true, std::nullopt, "{\"name\": 1}", Outcome::Error, conflict},
        {"on, no name", true, std::nullopt, "{\"type\": \"Widget\"}", Outcome::Error, conflict},
        {"on, top-level null", true, std::nullopt, "null", Outcome::Error, conflict},
        {"on, does not parse", true, std::nullopt, broken, Outcome::Error, parseError(broken)},
        {"on, unreadable", true, std::nullopt, kFolder, Outcome::Error, ""},
        {"off, absent", false, seed, std::nullopt, Outcome::Nothing, ""},
        {"off, ours", false, seed, ours, Outcome::Delete, ""},
        {"off, ours without a recorded hash", false, std::nullopt, ours, Outcome::Delete, ""},
        {"off, other name", false, seed, "{\"name\": \"OtherModAction\"}", Outcome::Nothing, ""},
        {"off, does not parse", false, seed, broken, Outcome::Nothing, ""},
        {"off, unreadable", false, seed, kFolder, Outcome::Nothing, ""},
    };
    for (const auto& c : cases) checkFileCase(c, rel, true, "QuickExitAction");
}

TEST(PlanDedicatedFeature, SpriteCaseTable_RecordedHashOrSourceDecides) {
    const std::string rel = "hd/global/ui/panel/quick_exit/power_exit.sprite";
    // Read from the demo folder because the fixtures are created later, one per row. The "equals
    // source" rows rely on these being the bytes the fixture copies.
    std::string sourceBytes =
        testsupport::readBytes(testsupport::demoSourceDir() + "\\data\\hd\\global\\ui\\panel\\quick_exit\\power_exit.sprite");
    ASSERT_FALSE(sourceBytes.empty());
    const std::string old = "sprite written by an earlier version";
    const std::string changed = "edited " + rel;
    const std::string oldHash = hashBytes(old);
    // With the feature on, a recorded hash decides alone: a target that differs from it is refused
    // even when it equals the source. Equality with the source counts only if the record is
    // missing or empty. With it off, either match is enough to delete, so "equals source, other
    // record" is deleted, and a file matching neither stays.
    const std::vector<FileCase> cases = {
        {"on, absent", true, std::nullopt, std::nullopt, Outcome::Write, ""},
        {"on, absent, stale record", true, oldHash, std::nullopt, Outcome::Write, ""},
        {"on, recorded hash matches (source updated)", true, oldHash, old, Outcome::Write, ""},
        {"on, recorded hash differs", true, oldHash, changed, Outcome::Error, "전용 에셋이 외부에서 변경되었습니다: " + rel},
        {"on, recorded hash differs though equal to source", true, oldHash, sourceBytes, Outcome::Error,
         "전용 에셋이 외부에서 변경되었습니다: " + rel},
        {"on, no record, equals source", true, std::nullopt, sourceBytes, Outcome::Write, ""},
        {"on, empty record, equals source", true, std::string(), sourceBytes, Outcome::Write, ""},
        {"on, no record, differs", true, std::nullopt, changed, Outcome::Error, "전용 에셋 충돌: " + rel},
        {"on, empty record, differs", true, std::string(), changed, Outcome::Error, "전용 에셋 충돌: " + rel},
        {"on, unreadable", true, std::nullopt, kFolder, Outcome::Error, ""},
        {"off, absent", false, oldHash, std::nullopt, Outcome::Nothing, ""},
        {"off, equals record", false, oldHash, old, Outcome::Delete, ""},
        {"off, equals source", false, std::nullopt, sourceBytes, Outcome::Delete, ""},
        {"off, equals source, other record", false, oldHash, sourceBytes, Outcome::Delete, ""},
        {"off, equals neither", false, oldHash, changed, Outcome::Nothing, ""},
        {"off, unreadable", false, oldHash, kFolder, Outcome::Nothing, ""},
    };
    for (const auto& c : cases) checkFileCase(c, rel, false, "");
}

TEST(PlanDedicatedFeature, MissingSourceFiles_FailEvenWhenOff) {
    // One sprite and one layout, as the two kinds are passed in separate lists.
    for (const std::string rel :
         {"hd/global/ui/panel/quick_exit/power_exit.lowend.sprite", "global/ui/layouts/quickexithudhd.json"}) {
        SCOPED_TRACE(rel);
        DedicatedFixture f;
        testsupport::removeTree(under(f.ctx.DataDir, rel));
        // The feature is off, yet the missing source must still be reported: an incomplete source
        // folder fails whatever the options say.
        auto st = planDedicatedFeature(f.plan, f.root, false, exitLayoutFiles(), f.ctx, exitSpriteFiles());
        ASSERT_FALSE(st.isOk());
        EXPECT_TRUE(st.error().notFound()) << st.text();
    }
}

TEST(PlanRestartFeature, FeatureOn_OperationsInListOrder) {
    DedicatedFixture f;
    Options o;
    o.RestartButtons = true;
    ASSERT_TRUE(planRestartFeature(f.plan, f.root, o.Effective(), f.ctx).isOk());
    std::vector<std::string> want = planfix::restartPlanOrder();
    // The quick-create file is planned after all the restart files, and the comparison below
    // depends on order.
    want.push_back(rel::kQuickCreateGame);
    std::vector<std::string> got;
    for (const auto& w : f.plan.Writes) got.push_back(w.Rel);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(f.plan.Deletes.empty());
    for (const auto& w : f.plan.Writes) {
        // Compared with the planned data rather than the source, because the restart HUD is
        // rewritten and its hash can differ from the source file's.
        EXPECT_EQ(f.plan.NewState.LastOwnedHashes.at(w.Rel), hashBytes(w.Data));
    }
}

TEST(PlanRestartFeature, Order_QuickRestartHudRewrittenOthersCopied) {
    struct OrderCase {
        std::string order;
        int normal, nightmare, hell;
    };
    // The numbers are the y positions of the buttons, 75 apart. Reversing the order swaps normal
    // and hell between 185 and 335, while nightmare stays in the middle at 260. Empty or wrongly
    // cased text gives the same positions as normal_to_hell.
    for (const auto& c : std::vector<OrderCase>{{"normal_to_hell", 185, 260, 335},
                                                {"hell_to_normal", 335, 260, 185},
                                                {"", 185, 260, 335},
                                                {"Hell_to_normal", 185, 260, 335}}) {
        SCOPED_TRACE(c.order);
        DedicatedFixture f;
        Options o;
        o.RestartButtons = true;
        o.RestartOrder = parseRestartOrder(c.order);
        ASSERT_TRUE(planRestartFeature(f.plan, f.root, o.Effective(), f.ctx).isOk());
        const WriteOp* hud = planfix::findWrite(f.plan, rel::kQuickRestartHud);
        ASSERT_NE(hud, nullptr);
        JSONValue doc = parseOrNull(hud->Data);
        EXPECT_EQ(marshalJSON(doc).value(), hud->Data);  // the writer's form, not the source's
        // Keyed by button name, so the order of the children does not matter. A button missing
        // from the file gives an empty pair when looked up below, which fails the comparison.
        std::map<std::string, std::pair<std::string, std::string>> pos;
        for (const auto& ch : *member(doc.asObject(), "children")->asArray()) {
            const JSONValue* rect = member(member(ch.asObject(), "fields")->asObject(), "rect");
            // Takes the number as written in the file, so 185 must appear as "185" and not as
            // "185.0".
            pos[*stringMember(ch.asObject(), "name")] = {member(rect->asObject(), "x")->asNumber()->text,
                                                          member(rect->asObject(), "y")->asNumber()->text};
        }
        EXPECT_EQ(pos["quickRestartNormalBtn"], std::make_pair(std::string("2850"), std::to_string(c.normal)));
        EXPECT_EQ(pos["quickRestartNightmareBtn"], std::make_pair(std::string("2850"), std::to_string(c.nightmare)));
        EXPECT_EQ(pos["quickRestartHellBtn"], std::make_pair(std::string("2850"), std::to_string(c.hell)));
        for (const auto& w : f.plan.Writes) {
            if (w.Rel != rel::kQuickRestartHud) {
                EXPECT_EQ(w.Data, f.source(w.Rel)) << w.Rel;
            }
        }
    }
}

TEST(PlanRestartFeature, EscOnButtonsOff_OursDeletedQuickCreateWritten) {
    DedicatedFixture f;
    // No hashes are recorded for these files, so the sprites count as ours only because they equal
    // the source.
    f.installFromSource(planfix::restartFiles());
    // One sprite replaced by hand: not ours any more, left alone.
    const std::string handEdited = restartSpriteFiles()[2];
    testsupport::writeBytes(under(f.root, handEdited), "someone else's sprite");
    // The entry holds the source's hash while the file holds other bytes. It matches neither the
    // record nor the source, which is the case that must be left alone.
    f.plan.NewState.LastOwnedHashes[handEdited] = hashBytes(f.source(handEdited));

    Options o;
    // Esc alone is enough to need the quick-create file, so it is written in the same plan that
    // deletes the restart buttons' files.
    o.EscInstant = true;
    ASSERT_TRUE(planRestartFeature(f.plan, f.root, o.Effective(), f.ctx).isOk());
    std::vector<std::string> deleted;
    for (const auto& d : f.plan.Deletes) deleted.push_back(d.Rel);
    EXPECT_EQ(deleted, planfix::restartPlanOrder(handEdited));
    ASSERT_EQ(f.plan.Writes.size(), 1u);
    EXPECT_EQ(f.plan.Writes[0].Rel, rel::kQuickCreateGame);
    // The sprite that stays also keeps its entry; only planned deletes drop theirs.
    EXPECT_EQ(f.plan.NewState.LastOwnedHashes.count(handEdited), 1u);
}

TEST(PlanRestartFeature, QuickRestartHudConflictsAndSourceErrors) {
    const std::string hudRel = rel::kQuickRestartHud;
    {
        DedicatedFixture f;
        testsupport::writeBytes(under(f.root, hudRel), "{\"name\": \"OtherHud\"}");
        Options o;
        o.RestartButtons = true;
        auto st = planRestartFeature(f.plan, f.root, o.Effective(), f.ctx);
        ASSERT_FALSE(st.isOk());
        EXPECT_EQ(st.text(), "전용 JSON 충돌: " + hudRel);
        // Off, another mod's file of that name stays.
        Plan off;
        // Same target folder but a fresh plan, so nothing from the failed attempt is left in it.
        ASSERT_TRUE(planRestartFeature(off, f.root, Options{}.Effective(), f.ctx).isOk());
        EXPECT_FALSE(planfix::hasDelete(off, hudRel));
    }
    {
        DedicatedFixture f;
        // The signature is valid and the target is empty, so no conflict can occur. What fails is
        // placing the buttons, since the nightmare one is missing from the children.
        testsupport::writeBytes(under(f.ctx.DataDir, hudRel),
                                "{\"name\": \"QuickRestartHud\", \"children\": [{\"name\": \"quickRestartNormalBtn\", "
                                "\"fields\": {\"rect\": {}}}, {\"name\": \"quickRestartHellBtn\", \"fields\": {\"rect\": "
                                "{}}}]}");
        Options o;
        o.RestartButtons = true;
        auto st = planRestartFeature(f.plan, f.root, o.Effective(), f.ctx);
        ASSERT_FALSE(st.isOk());
        EXPECT_EQ(st.text(), "restart button missing: quickRestartNightmareBtn");
        Plan off;
        off.NewState = newState(f.root);
        // With the buttons off nothing has to be placed, so the same incomplete HUD source is
        // accepted.
        EXPECT_TRUE(planRestartFeature(off, f.root, Options{}.Effective(), f.ctx).isOk());
    }
    {
        DedicatedFixture f;
        testsupport::removeTree(under(f.ctx.DataDir, hudRel));
        // A source file that is absent altogether is different: it fails even with all options
        // off, as it does for the exit files.
        auto st = planRestartFeature(f.plan, f.root, Options{}.Effective(), f.ctx);
        ASSERT_FALSE(st.isOk());
        EXPECT_TRUE(st.error().notFound());
    }
}

TEST(JsonSignature, TopLevelNameExactText) {
    struct SigCase {
        std::string content, want;
        bool ok, match;
    };
    // ok says whether the content parses, and match matters only when it does. A trailing blank,
    // another case or a name deeper in the tree is no match. A top-level null parses and simply
    // does not match, while a top-level array is an error.
    const std::vector<SigCase> cases = {
        {"{\"name\": \"QuickExitHud\"}", "QuickExitHud", true, true},
        {"/* c */ {\"name\": \"QuickExitHud\",}", "QuickExitHud", true, true},
        {"{\"name\": \"QuickExitHud \"}", "QuickExitHud", true, false},
        {"{\"name\": \"quickexithud\"}", "QuickExitHud", true, false},
        {"{\"children\": [{\"name\": \"QuickExitHud\"}]}", "QuickExitHud", true, false},
        {"{\"name\": [\"QuickExitHud\"]}", "QuickExitHud", true, false},
        {"null", "QuickExitHud", true, false},
        {"{\"name\": \"빠른종료\"}", "빠른종료", true, true},
        {"[\"QuickExitHud\"]", "QuickExitHud", false, false},
        {"{\"name\": ", "QuickExitHud", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto r = jsonSignature(c.content, c.want);
        ASSERT_EQ(r.isOk(), c.ok);
        if (r.isOk()) {
            EXPECT_EQ(r.value(), c.match);
        }
        if (!r.isOk()) {
            // The expected text comes from parseJSONC, so the array row also shows that the parser
            // itself turns it down; had it parsed, "<parsed>" would not equal the message.
            EXPECT_EQ(r.error().text, parseError(c.content));
        }
    }
}
