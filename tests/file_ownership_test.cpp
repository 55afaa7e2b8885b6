// Whether a dedicated layout or sprite of the target is this mod's: the one
// answer the plan and the status report share.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/restart_order.h"
#include "installer/plan/file_ownership.h"
#include "platform/hash.h"
#include "tests/plan_fixtures.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

namespace {

// The path below the data root and the top-level "name" by which the layout is recognised.
const LayoutFile kExitLayout{"global/ui/layouts/quickexithudhd.json", "QuickExitHud"};
// A sprite is judged by its bytes or their recorded hash, not by a name inside it as a layout is.
const std::string kSprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";

}  // namespace

// The name alone decides, so a layout with our name and other content is still Ours. What cannot
// be read or parsed must be an error and not Foreign, since nothing is known about its owner.
TEST(FindDedicatedLayout, BySignatureAlone_ReadAndParseFailuresAreErrors) {
    struct Case {
        const char* name;
        std::optional<std::string> target;  // nullopt: absent; "<folder>": a folder in its place
        std::optional<Ownership> kind;      // nullopt: an error
    };
    // The name is compared exactly, including case, and a missing or non-text name counts as
    // Foreign. Comments and trailing commas are accepted, as elsewhere for layouts.
    const Case cases[] = {
        {"absent", std::nullopt, Ownership::Absent},
        {"our name, other content", R"({"name": "QuickExitHud", "x": 1})", Ownership::Ours},
        {"our name, with comments", "// mine\n{\"name\": \"QuickExitHud\",}", Ownership::Ours},
        {"another name", R"({"name": "OtherHud"})", Ownership::Foreign},
        {"name in another case", R"({"name": "quickexithud"})", Ownership::Foreign},
        {"no name", R"({"children": []})", Ownership::Foreign},
        {"name not a text", R"({"name": 1})", Ownership::Foreign},
        {"not JSON", "{\"name\": ", std::nullopt},
        {"a folder in its place", "<folder>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("소유");
        const std::string root = dir / "모드.mpq\\data";
        testsupport::makeDirs(root);
        // Makes a folder at the very path of the layout, so something exists there that cannot be
        // read as a file.
        if (c.target && *c.target == "<folder>") {
            testsupport::makeDirs(planfix::under(root, kExitLayout.rel));
        } else if (c.target) {
            testsupport::writeBytes(planfix::under(root, kExitLayout.rel), *c.target);
        }
        auto found = findDedicatedLayout(root, kExitLayout);
        // An empty kind means an error is expected. The message asks for error() only when there
        // is one.
        ASSERT_EQ(found.isOk(), c.kind.has_value()) << (found.isOk() ? "" : found.error().text);
        if (!found.isOk()) continue;
        EXPECT_EQ(found.value().kind, *c.kind);
        // The content is the raw text as it stands on disk, comments included, and empty for an
        // absent file.
        EXPECT_EQ(found.value().content, c.target.value_or(""));
    }
}

// With a recorded hash, kind follows from that hash alone: equal is Ours, different is Edited.
// Without one the source's bytes decide between Ours and Foreign. sourceCopy is independent of the
// record and says whether the bytes equal the source's.
TEST(SpriteOwnership, RecordFirstSourceOnlyWithoutOne) {
    const std::string source = "source sprite", other = "changed sprite";
    struct Case {
        const char* name;
        // recorded is a hash of the bytes last written, or empty when there is no record.
        std::string recorded, content;
        Ownership kind;
        bool sourceCopy;
    };
    // In the last case the file holds the source's bytes but the record is the hash of other, so
    // it is Edited and a source copy at once.
    const Case cases[] = {
        {"no record, the source's", "", source, Ownership::Ours, true},
        {"no record, another", "", other, Ownership::Foreign, false},
        {"recorded, as recorded", hashBytes(other), other, Ownership::Ours, false},
        {"recorded, changed since", hashBytes(source), other, Ownership::Edited, false},
        // The record wins for a write; a removal still takes the source's own bytes.
        {"recorded another, the source's", hashBytes(other), source, Ownership::Edited, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as Ours and not a source copy, so the Foreign and Edited cases and the true
        // sourceCopy values show that the call overwrites both.
        FoundFile found{Ownership::Ours, c.content, false};
        spriteOwnership(found, c.recorded, source);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.sourceCopy, c.sourceCopy);
    }
    // A default FoundFile stands for a missing file. A record that matches the source must not
    // turn it into Ours or Edited.
    FoundFile absent;
    spriteOwnership(absent, hashBytes(source), source);
    EXPECT_EQ(absent.kind, Ownership::Absent);
}

// This lookup reports presence and content; whose sprite it is gets settled by spriteOwnership,
// which needs the record and the source.
TEST(FindDedicatedSprite, AbsentPresentOrError) {
    TempDir dir("소유");
    const std::string root = dir / "모드.mpq\\data";
    testsupport::makeDirs(root);
    auto absent = findDedicatedSprite(root, kSprite);
    ASSERT_TRUE(absent.isOk());
    EXPECT_EQ(absent.value().kind, Ownership::Absent);
    // The length is given because the bytes start with a zero, at which a plain literal would end
    // and leave an empty string. It also checks that the content comes back unaltered as binary.
    testsupport::writeBytes(planfix::under(root, kSprite), std::string("\0\xff", 2));
    auto present = findDedicatedSprite(root, kSprite);
    ASSERT_TRUE(present.isOk());
    EXPECT_EQ(present.value().content, std::string("\0\xff", 2));
    // The sprite file has to go before a folder can take its path.
    testsupport::removeTree(root);
    testsupport::makeDirs(planfix::under(root, kSprite));
    EXPECT_FALSE(findDedicatedSprite(root, kSprite).isOk());
}

// A text counts as written by the installer when it equals the source, when its hash is the
// recorded one, or, for the restart HUD alone, when it is the source in the other order.
TEST(LayoutAsWritten, RecordSourceOrTheRestartHudInEitherOrder) {
    TempDir dir("소유");
    const SourceContext src = planfix::copyDemoSource(dir / "설치기");
    const std::string source = testsupport::readBytes(planfix::under(src.DataDir, rel::kQuickRestartHud));
    auto reordered = parseJSONC(source);
    ASSERT_TRUE(reordered.isOk());
    JSONValue doc = reordered.value();
    // Changes doc in place; source keeps the original text for the comparisons.
    ASSERT_FALSE(applyRestartOrder(*doc.asObject(), RestartOrderKind::HellToNormal).failed());
    const std::string hellFirst = marshalJSON(doc).value();
    // If both orders gave the same text, the checks on hellFirst below would pass without testing
    // the order.
    ASSERT_NE(hellFirst, source);
    // Keeps the name of the HUD but has no children, so it matches neither order and needs a
    // record to be accepted.
    const std::string edited = R"({"name": "QuickRestartHud", "children": []})";

    EXPECT_TRUE(layoutAsWritten(rel::kQuickRestartHud, source, "", source));
    EXPECT_TRUE(layoutAsWritten(rel::kQuickRestartHud, hellFirst, "", source));
    // The same edited text is accepted with its own hash as the record and refused without it.
    EXPECT_TRUE(layoutAsWritten(rel::kQuickRestartHud, edited, hashBytes(edited), source));
    EXPECT_FALSE(layoutAsWritten(rel::kQuickRestartHud, edited, "", source));
    // Only the restart HUD is written in an order of the player's choice.
    EXPECT_FALSE(layoutAsWritten(kExitLayout.rel, hellFirst, "", source));
    // The source's exact text is accepted for any path, which shows that the refusal above comes
    // from the order and not from the path.
    EXPECT_TRUE(layoutAsWritten(kExitLayout.rel, source, "", source));
}
