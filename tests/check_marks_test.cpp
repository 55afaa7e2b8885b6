/*
 * Pins the exact text check results become: a marked line for a single result, and a summary
 * counting and naming those that need attention.
 */
#include "installer/places/check_marks.h"

#include <gtest/gtest.h>

using namespace d2r;

TEST(CheckMarks, MarkedLine_EachStandingWithAndWithoutFix) {
    struct Case {
        Standing standing;
        std::string fix;
        std::string want;
    };
    // An empty fix must leave one line with no trailing break; otherwise the fix follows CRLF and
    // four spaces.
    const Case cases[] = {
        {Standing::Fine, "", "[정상] 게임 폴더: 정상"},
        {Standing::Look, "", "[확인] 게임 폴더: 정상"},
        {Standing::Problem, "", "[문제] 게임 폴더: 정상"},
        {Standing::Problem, "옮기세요", "[문제] 게임 폴더: 정상\r\n    해결: 옮기세요"},
        {Standing::Look, "다시 시작하세요", "[확인] 게임 폴더: 정상\r\n    해결: 다시 시작하세요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(markedLine(CheckLine{c.standing, "게임 폴더", "정상", c.fix}), c.want);
        // The overload given name and text already joined must produce the same line.
        EXPECT_EQ(markedLine(c.standing, "게임 폴더: 정상", c.fix), c.want);
    }
}

TEST(CheckMarks, StandingCount_ProblemsFirstThenLooks_NamesInOrder) {
    const CheckLine fine{Standing::Fine, "a", "", ""};
    const CheckLine look1{Standing::Look, "게임 실행", "", ""};
    const CheckLine look2{Standing::Look, "재시작 버튼 배열", "", ""};
    const CheckLine problem1{Standing::Problem, "modinfo.json", "", "x"};
    const CheckLine problem2{Standing::Problem, "게임 폴더", "", "y"};
    EXPECT_EQ(standingCount({}), "문제 0, 확인 0");
    // Fine lines raise neither count, so no parentheses appear.
    EXPECT_EQ(standingCount({fine, fine}), "문제 0, 확인 0");
    EXPECT_FALSE(anyToSee({fine, fine}));
    EXPECT_EQ(standingCount({look1, fine}), "문제 0, 확인 1 (게임 실행)");
    // look1 is passed first but named third: problems lead, and input order holds only within each
    // standing.
    EXPECT_EQ(standingCount({look1, problem1, fine, look2, problem2}),
              "문제 2, 확인 2 (modinfo.json, 게임 폴더, 게임 실행, 재시작 버튼 배열)");
    EXPECT_TRUE(anyToSee({fine, look1}));
    EXPECT_TRUE(anyToSee({problem1}));
}
