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

// Explorer's "Copy as path" quotes: one enclosing pair goes after the trim,
// every other quote stays for the caller to refuse.
TEST(TrimPathText, OneEnclosingPairOfQuotesDropped) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"\"C:\\게임\\mods\\MyMod\"", "C:\\게임\\mods\\MyMod"},
        {"  \"C:\\게임 폴더\"\xE3\x80\x80", "C:\\게임 폴더"},
        {"C:\\게임", "C:\\게임"},
        {"\"\"C:\\x\"\"", "\"C:\\x\""},       // one pair only
        {"\"C:\\x", "\"C:\\x"},                 // no closing quote
        {"C:\\x\"", "C:\\x\""},                 // no opening quote
        {"\"C:\\a\" \"D:\\b\"", "C:\\a\" \"D:\\b"},  // encloses, but holds quotes
        {"\"", "\""},
        {"\"\"", ""},
        {"\" C:\\x \"", " C:\\x "},             // blanks inside the quotes are the path's
    };
    for (const auto& c : cases) EXPECT_EQ(trimPathText(c.in), c.want) << c.in;
}

TEST(TextHelpers, LowerAndSuffix) {
    EXPECT_EQ(asciiLower("A.MPQ게임"), "a.mpq게임");
    EXPECT_TRUE(endsWith("x.json", ".json"));
    EXPECT_FALSE(endsWith("json", ".json"));
}

// The names our folders take beside another, and only those, are told apart
// from a player's folders of a similar name.
TEST(TextHelpers, NumberedNames_MadeAndRecognised) {
    EXPECT_EQ(numberedName("x", ".deleting", 1), "x.deleting");
    EXPECT_EQ(numberedName("x", ".deleting", 2), "x.deleting2");
    const struct {
        const char* name;
        bool numbered;
    } cases[] = {
        {"x.deleting", true},   {"x.DELETING", true},   {"x.deleting2", true},      {"x.deleting.deleting17", true},
        {".deleting", false},   {".deleting3", false},  {"x.deleting2x", false},    {"x.deletingx", false},
        {"x.delet", false},     {"x-deleting", false},  {"x.deleting.txt", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(endsWithNumbered(c.name, ".deleting"), c.numbered) << c.name;
}

TEST(TextHelpers, PrefixWithoutAsciiCase) {
    const struct {
        const char* s;
        const char* prefix;
        bool want;
    } cases[] = {
        {R"(\\?\unc\server\share)", R"(\\?\UNC\)", true},
        {R"(\\?\C:\x)", R"(\\?\)", true},
        {R"(\\?\UNC)", R"(\\?\UNC\)", false},  // shorter than the prefix
        {"//?/C:/x", R"(\\?\)", false},         // slashes are bytes here, not separators
        {R"(\\.\c:)", R"(\\.\)", true},
        {"", "", true},
        {"게임", "게", true},
    };
    for (const auto& c : cases) EXPECT_EQ(hasPrefixFold(c.s, c.prefix), c.want) << c.s << " / " << c.prefix;
}

TEST(Printable, HiddenCharactersEscapedEverythingElseKept) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"line\nnext\r\ttab", "line\\nnext\\r\\ttab"},
        {"\x01\x1F\x7F", "\\u0001\\u001f\\u007f"},
        {"\xC2\x85\xC2\x9F", "\\u0085\\u009f"},                       // C1 controls
        {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},                     // U+00A0, U+00A9 stay
        {"a\xE2\x80\xAE" "b\xE2\x80\xA8" "c", "a\\u202eb\\u2028c"},  // RLO, line separator
        {"\xE2\x81\xA6\xE2\x80\x8F", "\\u2066\\u200f"},              // isolate, RTL mark
        {"\xE2\x80\x8B\xE2\x82\xAC", "\xE2\x80\x8B\xE2\x82\xAC"},     // U+200B, the euro sign stay
        {"C:\\게임\\mods\\\"x\"", "C:\\게임\\mods\\\"x\""},           // paths and quotes as they are
        {"\xFF\xE2\x80", "\xFF\xE2\x80"},                             // broken UTF-8 passes through
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.want) << c.in;
}

// One rule for every line break written out: the report's file, the
// clipboard and redirected console output.
TEST(TextHelpers, WithCrLf_EveryBreakOneCrLf) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"한 줄", "한 줄"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},                // a carriage return alone is a break too
        {"a\n\r\nb\r", "a\r\n\r\nb\r\n"},  // never doubled, never dropped
        {"\r\r\n\n", "\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(d2r::withCrLf(c.in), c.out) << c.in;
}
