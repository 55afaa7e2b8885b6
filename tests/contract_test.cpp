/*
 * Pins down the options and file lists the installer works from. One group of tests runs option
 * sets through Effective and checks which fields it changes, and that restart order text survives
 * a trip through parser and printer. The other group compares the path lists with literals written
 * out here, so a path, signature or position changed in the installer has to be changed here too.
 * The tests share no state and can run in any order.
 */
#include "installer/contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace d2r {
namespace {

TEST(Effective, Table_ExitFollowsEscAndOrderNormalised) {
    // Plain fields, not an Options per row: GCC 12 takes a table of aggregates
    // holding strings for uninitialised and warns at every row.
    struct Case {
        // Inputs, placed into Options by position below. If two of its bool fields traded places,
        // the code would still compile with the values swapped.
        bool esc, exitButton, restartButtons;
        const char* order;
        bool wantExit;
        const char* wantOrder;
    };
    // The first row has Esc on and the exit button off and expects the button on, while the third
    // keeps a button that was chosen by itself. Order text must match exactly: a capital H falls
    // back to normal_to_hell. The row "hell_to_normal " shows that a trailing blank is not
    // trimmed; "normal_to_hell " gives the same answer either way.
    static const Case cases[] = {
        {true, false, false, "hell_to_normal", true, "hell_to_normal"},
        {false, false, true, "hell_to_normal", false, "hell_to_normal"},
        {false, true, false, "normal_to_hell", true, "normal_to_hell"},
        {false, false, false, "", false, "normal_to_hell"},
        {true, true, true, "Hell_to_normal", true, "normal_to_hell"},
        {false, false, false, "normal_to_hell ", false, "normal_to_hell"},
        {false, false, false, "hell_to_normal ", false, "normal_to_hell"},
        {false, false, false, "anything", false, "normal_to_hell"},
    };
    for (const auto& c : cases) {
        // The text becomes an enum value here, before Effective runs, so the fallback for unknown
        // text is the parser's work.
        const Options in{c.esc, c.exitButton, c.restartButtons, parseRestartOrder(c.order)};
        Options e = in.Effective();
        EXPECT_EQ(e.ExitButton, c.wantExit) << c.order;
        // The quotes in the message make a trailing blank in the order visible.
        EXPECT_EQ(restartOrderText(e.RestartOrder), std::string(c.wantOrder)) << "'" << c.order << "'";
        // Esc and the restart buttons pass through unchanged; of the flags, the exit button alone
        // is derived.
        EXPECT_EQ(e.EscInstant, in.EscInstant);
        EXPECT_EQ(e.RestartButtons, in.RestartButtons);
    }
}

TEST(Effective, AppliedTwice_SameResult) {
    // Esc on with the exit button off gives the first call something to change: ExitButton goes
    // from false to true, and the second call must leave it true.
    Options o{true, false, true, parseRestartOrder("x")};
    Options once = o.Effective();
    Options twice = once.Effective();
    EXPECT_EQ(twice.EscInstant, once.EscInstant);
    EXPECT_EQ(twice.ExitButton, once.ExitButton);
    EXPECT_EQ(twice.RestartButtons, once.RestartButtons);
    EXPECT_EQ(twice.RestartOrder, once.RestartOrder);
    EXPECT_FALSE(o.ExitButton);  // the original is untouched
}

TEST(RestartOrderText, EachOrderReadsBackFromItsText) {
    // A new order kind has to be added to this list by hand, or its text goes unchecked.
    for (RestartOrderKind order : {RestartOrderKind::NormalToHell, RestartOrderKind::HellToNormal})
        EXPECT_EQ(parseRestartOrder(restartOrderText(order)), order) << restartOrderText(order);
    // The round trip alone would still pass if printer and parser changed a spelling together, so
    // the exact words are fixed as well.
    EXPECT_STREQ(restartOrderText(RestartOrderKind::NormalToHell), "normal_to_hell");
    EXPECT_STREQ(restartOrderText(RestartOrderKind::HellToNormal), "hell_to_normal");
}

TEST(RequiredSourceFiles, EighteenSortedByBytes) {
    // In byte order '_' (0x5F) comes before 'h' (0x68), so quickcreategame_nmhd stands ahead of
    // quickcreategamehd. A sort that ignores punctuation could place them differently.
    const std::vector<std::string> want = {
        "global/ui/layouts/hudpanelhd.json",
        "global/ui/layouts/quickcreategame_nmhd.json",
        "global/ui/layouts/quickcreategame_normalhd.json",
        "global/ui/layouts/quickcreategamehd.json",
        "global/ui/layouts/quickexitactionhd.json",
        "global/ui/layouts/quickexithudhd.json",
        "global/ui/layouts/quickrestarthellactionhd.json",
        "global/ui/layouts/quickrestarthudhd.json",
        "global/ui/layouts/quickrestartnightmareactionhd.json",
        "global/ui/layouts/quickrestartnormalactionhd.json",
        "hd/global/ui/panel/quick_exit/power_exit.lowend.sprite",
        "hd/global/ui/panel/quick_exit/power_exit.sprite",
        "hd/global/ui/panel/quick_restart/restart_hell.lowend.sprite",
        "hd/global/ui/panel/quick_restart/restart_hell.sprite",
        "hd/global/ui/panel/quick_restart/restart_nightmare.lowend.sprite",
        "hd/global/ui/panel/quick_restart/restart_nightmare.sprite",
        "hd/global/ui/panel/quick_restart/restart_normal.lowend.sprite",
        "hd/global/ui/panel/quick_restart/restart_normal.sprite",
    };
    EXPECT_EQ(requiredSourceFiles(), want);
    EXPECT_TRUE(std::is_sorted(want.begin(), want.end()));
}

TEST(RequiredSourceFiles, FreshListEachCall) {
    auto a = requiredSourceFiles();
    a.clear();
    EXPECT_EQ(requiredSourceFiles().size(), 18u);
}

TEST(ManagedPaths, RequiredSourceFilesAndPauseLayouts_TwentySortedByBytes) {
    std::vector<std::string> want = requiredSourceFiles();
    // begin and end come from two separate calls, which works only while pauseLayoutFiles returns
    // a reference to one lasting list. Returned by value, they would belong to different vectors.
    want.insert(want.end(), pauseLayoutFiles().begin(), pauseLayoutFiles().end());
    // The pause layouts were appended at the end but belong between hudpanelhd and the quick
    // files, so the list needs sorting again.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(managedPaths(), want);
    EXPECT_EQ(managedPaths().size(), 20u);
    // Looking at neighbours is enough, because sorting has put equal paths side by side.
    EXPECT_EQ(std::adjacent_find(want.begin(), want.end()), want.end());  // no path twice
}

TEST(FeatureLists, OrderAndSignatures) {
    ASSERT_EQ(exitLayoutFiles().size(), 2u);
    EXPECT_EQ(exitLayoutFiles()[0].rel, "global/ui/layouts/quickexitactionhd.json");
    EXPECT_EQ(exitLayoutFiles()[0].signature, "QuickExitAction");
    EXPECT_EQ(exitLayoutFiles()[1].signature, "QuickExitHud");
    // The feature lists keep an order of their own: here the plain sprite precedes its lowend
    // twin, while the byte order of requiredSourceFiles puts lowend first.
    EXPECT_EQ(exitSpriteFiles(), (std::vector<std::string>{"hd/global/ui/panel/quick_exit/power_exit.sprite",
                                                          "hd/global/ui/panel/quick_exit/power_exit.lowend.sprite"}));

    const std::pair<std::string, std::string> restart[] = {
        {"global/ui/layouts/quickrestarthudhd.json", "QuickRestartHud"},
        {"global/ui/layouts/quickrestartnormalactionhd.json", "QuickRestartNormalAction"},
        {"global/ui/layouts/quickrestartnightmareactionhd.json", "QuickRestartNightmareAction"},
        {"global/ui/layouts/quickrestarthellactionhd.json", "QuickRestartHellAction"},
        {"global/ui/layouts/quickcreategame_normalhd.json", "quickcreategame_normal"},
        {"global/ui/layouts/quickcreategame_nmhd.json", "quickcreategame_nm"},
    };
    ASSERT_EQ(restartLayoutFiles().size(), 6u);
    // The size check above ends the test on a mismatch, so these indexes stay in range.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(restartLayoutFiles()[i].rel, restart[i].first);
        EXPECT_EQ(restartLayoutFiles()[i].signature, restart[i].second);
    }
    ASSERT_EQ(restartSpriteFiles().size(), 6u);
    EXPECT_EQ(restartSpriteFiles().front(), "hd/global/ui/panel/quick_restart/restart_normal.sprite");
    EXPECT_EQ(restartSpriteFiles().back(), "hd/global/ui/panel/quick_restart/restart_hell.lowend.sprite");

    EXPECT_EQ(pauseLayoutFiles(), (std::vector<std::string>{"global/ui/layouts/pauselayouthd.json",
                                                           "global/ui/layouts/pauselayoutgardenhd.json"}));
    EXPECT_EQ(vanillaFiles(), (std::vector<std::string>{"global/ui/layouts/hudpanelhd.json",
                                                       "global/ui/layouts/pauselayouthd.json",
                                                       "global/ui/layouts/pauselayoutgardenhd.json"}));
}

TEST(FeatureLists, AllRelativeLowerCaseForwardSlash) {
    auto required = requiredSourceFiles();
    std::set<std::string> all(required.begin(), required.end());
    for (const auto& f : pauseLayoutFiles()) all.insert(f);
    EXPECT_EQ(all.size(), 20u);  // no overlap between the lists
    for (const auto& f : all) {
        EXPECT_EQ(f.find('\\'), std::string::npos) << f;
        EXPECT_NE(f.front(), '/') << f;
        EXPECT_TRUE(std::none_of(f.begin(), f.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << f;
    }
}

}  // namespace
}  // namespace d2r
