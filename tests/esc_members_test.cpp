/*
 * Feeds small pause layouts to judgeEscMembers together with the variant the ESC change writes,
 * and checks the verdict for "fields" and for "children" apart from each other. Both texts are
 * parsed first, so the verdicts rest on JSON values and not on spelling. The first test runs a
 * table of layouts against one variant; the later ones use variants with absent, empty or repeated
 * content, where a plain comparison would mislead. whole() and any() are checked beside the single
 * states because they sum them up.
 */
#include "installer/layouts/esc_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d2r {
namespace {

// Takes any top-level value, since one case passes an array. A text that does not parse marks the
// test as failed and yields a default value, so value() is not called on an error.
JSONValue parsed(const std::string& text) {
    auto r = parseJSONCAny(text);
    EXPECT_TRUE(r.isOk()) << text;
    return r.isOk() ? r.value() : JSONValue();
}

// The reference every case of the first test is judged against. Its two members are repeated below
// as kOurFields and kOurChildren, so a changed value here has to be changed there too.
const std::string kVariant =
    "{ \"name\": \"PauseLayout\",\n"
    "  \"fields\": { \"priority\": 9001, \"defaultWidget\": \"InstantLeave\", \"onOpenMessage\": \"SaveAndExitGame\" },\n"
    "  \"children\": [ { \"name\": \"InstantLeave\", \"fields\": { \"interval\": 0 } } ] }";
// Same values as in kVariant, as a bare member that the cases splice between braces.
const std::string kOurFields =
    "\"fields\": { \"priority\": 9001, \"defaultWidget\": \"InstantLeave\", \"onOpenMessage\": \"SaveAndExitGame\" }";
// A single child, so changing anything in it leaves no element of ours in the list.
const std::string kOurChildren = "\"children\": [ { \"name\": \"InstantLeave\", \"fields\": { \"interval\": 0 } } ]";

using S = EscMemberState;

// Each member the change sets is judged on its own: exactly ours, somebody
// else's, or ours with somebody else's content added into it.
TEST(JudgeEscMembers, EachMemberOnItsOwn) {
    // fields and children are the states expected for the two members; whole and any are the
    // expected summaries of them.
    struct Case {
        const char* name;
        std::string layout;
        S fields, children;
        bool whole, any;
    };
    // Mixed needs all of our content to be still there plus something more. An appended child
    // leaves our element equal, so "children" is Mixed; interval 5 instead of 0 leaves no equal
    // element, so it is Theirs. In the same way a fourth key in "fields" gives Mixed, but with
    // priority 1 the added key no longer matters and the result is Theirs. Key order, comments,
    // trailing commas and 0.0 for 0 make no difference.
    const std::vector<Case> cases = {
        {"the variant itself", kVariant, S::Ours, S::Ours, true, true},
        {"another top-level member", "{ \"basedOn\": \"x\", " + kOurFields + ", " + kOurChildren + " }", S::Ours,
         S::Ours, true, true},
        {"members in another form",
         "/* merged */ { \"children\": [ { \"fields\": { \"interval\": 0.0 }, \"name\": \"InstantLeave\", } ], "
         "\"fields\": { \"onOpenMessage\": \"SaveAndExitGame\", \"defaultWidget\": \"InstantLeave\", \"priority\": "
         "9001 } }",
         S::Ours, S::Ours, true, true},
        {"a child appended", "{ " + kOurFields +
                                 ", \"children\": [ { \"name\": \"InstantLeave\", \"fields\": { \"interval\": 0 } }, "
                                 "{ \"name\": \"Theirs\" } ] }",
         S::Ours, S::Mixed, false, true},
        {"a child put before ours", "{ " + kOurFields +
                                        ", \"children\": [ { \"name\": \"Theirs\" }, { \"name\": \"InstantLeave\", "
                                        "\"fields\": { \"interval\": 0 } } ] }",
         S::Ours, S::Mixed, false, true},
        {"the interval changed",
         "{ " + kOurFields + ", \"children\": [ { \"name\": \"InstantLeave\", \"fields\": { \"interval\": 5 } } ] }",
         S::Ours, S::Theirs, false, true},
        {"a key added to fields",
         "{ \"fields\": { \"priority\": 9001, \"defaultWidget\": \"InstantLeave\", \"onOpenMessage\": "
         "\"SaveAndExitGame\", \"anchor\": \"center\" }, " +
             kOurChildren + " }",
         S::Mixed, S::Ours, false, true},
        {"a key of ours dropped from fields",
         "{ \"fields\": { \"priority\": 9001, \"defaultWidget\": \"InstantLeave\" }, " + kOurChildren + " }",
         S::Theirs, S::Ours, false, true},
        {"a key changed and one added",
         "{ \"fields\": { \"priority\": 1, \"defaultWidget\": \"InstantLeave\", \"onOpenMessage\": "
         "\"SaveAndExitGame\", \"anchor\": \"center\" } }",
         S::Theirs, S::Theirs, false, false},
        {"our children only", "{ \"fields\": { \"priority\": 9001 }, " + kOurChildren + " }", S::Theirs, S::Ours, false,
         true},
        {"another mod's layout",
         "{ \"fields\": { \"priority\": 9001, \"defaultWidget\": \"ReturnToGame\" }, \"children\": [ { \"name\": "
         "\"ReturnToGame\" } ] }",
         S::Theirs, S::Theirs, false, false},
        {"members absent", "{ \"name\": \"PauseLayout\" }", S::Theirs, S::Theirs, false, false},
        {"members of another kind", "{ \"fields\": [ 1 ], \"children\": { \"InstantLeave\": 0 } }", S::Theirs,
         S::Theirs, false, false},
        {"top level not an object", "[ 1, 2 ]", S::Theirs, S::Theirs, false, false},
    };
    const JSONValue variant = parsed(kVariant);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EscMembers m = judgeEscMembers(parsed(c.layout), variant);
        // The checks below index both entries, so a wrong count has to stop the test here.
        ASSERT_EQ(m.members.size(), 2u);
        // The order is fixed, "fields" before "children", whatever the order in the layout; the
        // third case has them swapped.
        EXPECT_EQ(m.members[0].key, "fields");
        EXPECT_EQ(m.members[1].key, "children");
        EXPECT_EQ(m.members[0].state, c.fields);
        EXPECT_EQ(m.members[1].state, c.children);
        // In the table whole is true just where both states are Ours, and any where at least one
        // of them is.
        EXPECT_EQ(m.whole(), c.whole);
        EXPECT_EQ(m.any(), c.any);
    }
}

// A member the variant does not set stands for the null the patch writes:
// it matches a layout without it, but proves nothing on its own. An empty
// value of ours cannot be mixed into anything.
TEST(JudgeEscMembers, NullAndEmptyValuesOfOurs) {
    const JSONValue noChildren = parsed("{ \"fields\": { \"a\": 1 } }");
    // Neither side has "children", so that member matches, yet most foreign layouts could match
    // the same way. It is therefore Ours but not telling, and any() stays false; whole() fails
    // because "fields" differs.
    auto alone = judgeEscMembers(parsed("{ \"fields\": { \"b\": 2 } }"), noChildren);
    EXPECT_EQ(alone.members[1].state, S::Ours);
    EXPECT_FALSE(alone.members[1].telling);
    EXPECT_FALSE(alone.any());
    EXPECT_FALSE(alone.whole());
    // An explicit null counts like a missing member. Here "fields" matches with a real value,
    // which is the proof the case above lacked, so both summaries turn true.
    auto both = judgeEscMembers(parsed("{ \"fields\": { \"a\": 1 }, \"children\": null }"), noChildren);
    EXPECT_TRUE(both.whole());
    EXPECT_TRUE(both.any());

    // Every object contains {} and every array contains [], so a plain containment check would
    // call any grown member Mixed. Both must come out as Theirs.
    const JSONValue empty = parsed("{ \"fields\": {}, \"children\": [] }");
    auto grown = judgeEscMembers(parsed("{ \"fields\": { \"x\": 1 }, \"children\": [ 1 ] }"), empty);
    EXPECT_EQ(grown.keys(S::Theirs), (std::vector<std::string>{"fields", "children"}));
    EXPECT_TRUE(grown.keys(S::Mixed).empty());
}

// Repeated elements of ours each need an element of their own.
TEST(JudgeEscMembers, RepeatedChildrenCountedOnce) {
    // The variant wants two elements equal to 1. [1, 2] offers one, so ours is not complete and
    // the state is Theirs; [1, 2, 1] offers both and one extra, so it is Mixed.
    const JSONValue variant = parsed("{ \"fields\": {}, \"children\": [ 1, 1 ] }");
    EXPECT_EQ(judgeEscMembers(parsed("{ \"fields\": {}, \"children\": [ 1, 2 ] }"), variant).members[1].state,
              S::Theirs);
    EXPECT_EQ(judgeEscMembers(parsed("{ \"fields\": {}, \"children\": [ 1, 2, 1 ] }"), variant).members[1].state,
              S::Mixed);
}

// The separator stands only between keys, and an empty list gives an empty text rather than a pair
// of quotes.
TEST(QuotedKeys, NamesEachKey) {
    EXPECT_EQ(quotedKeys({"children"}), "\"children\"");
    EXPECT_EQ(quotedKeys({"fields", "children"}), "\"fields\", \"children\"");
    EXPECT_EQ(quotedKeys({}), "");
}

}  // namespace
}  // namespace d2r
