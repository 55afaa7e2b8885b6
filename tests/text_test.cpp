#include <gtest/gtest.h>

#include "base/text.h"

using namespace d2r;

TEST(TrimSpace, UnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  abc \n", "abc"},
        {"\xE3\x80\x80" "게임" "\xC2\xA0", "게임"},           // U+3000 and U+00A0
        {"\xE2\x80\xA8x\xE2\x80\x8A", "x"},                 // U+2028, U+200A
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},           // U+200B is not white space
        {"a b", "a b"},
        {"\xE3\x80", "\xE3\x80"},                            // a cut sequence is not white space
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(TextHelpers, LowerAndSuffix) {
    EXPECT_EQ(asciiLower("A.MPQ게임"), "a.mpq게임");
    EXPECT_TRUE(endsWith("x.json", ".json"));
    EXPECT_FALSE(endsWith("json", ".json"));
}
