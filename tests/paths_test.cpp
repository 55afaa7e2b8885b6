/*
 * Checks the path functions against tables of input text and the exact text or answer expected
 * back, so a change in behaviour shows up as a failing row that prints its input. The tests set up
 * no files or folders; the expected values follow from the path text and Windows path rules.
 * Cleaning is the base for much of the rest: the relative, folder, join and relative-check tables
 * expect results in cleaned backslash form. Functions that can fail return a result whose isOk()
 * must be tested before value() or error() is read. The last test chains several functions to show
 * that an accepted path stays below the root it is joined to.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace d2r::paths {
namespace {

struct Pair {
    std::string in;
    std::string want;
};

// An element followed by ".." cancels out, and a ".." with nothing left to cancel is kept in a
// relative path. For "abc/def/../../../ghi/jkl/../../../mno", the first three ".." remove def and
// abc and leave one "..", the next three remove jkl and ghi and add a second, giving "..\..\mno".
TEST(Clean, Table_MatchesWindowsRules) {
    const Pair cases[] = {
        // Plain relative paths.
        {"", "."},
        {".", "."},
        {"..", ".."},
        {"abc", "abc"},
        {"abc/def", "abc\\def"},
        {"abc/", "abc"},
        {"abc//def//ghi", "abc\\def\\ghi"},
        {"abc/./def", "abc\\def"},
        {"abc/.", "abc"},
        {"./a//b/../c.json", "a\\c.json"},
        {"abc/def/ghi/../jkl", "abc\\def\\jkl"},
        {"abc/def/../..", "."},
        {"abc/def/../../..", ".."},
        {"../../abc", "..\\..\\abc"},
        {"abc/def/../../../ghi/jkl/../../../mno", "..\\..\\mno"},
        {"abc/../../././../def", "..\\..\\def"},
        {"..foo", "..foo"},
        {"a/..foo/..", "a"},
        {"게임/폴더/../data", "게임\\data"},
        // Rooted paths: ".." stops at the root.
        {"/", "\\"},
        {"\\", "\\"},
        {"/abc", "\\abc"},
        {"/./abc/def", "\\abc\\def"},
        {"/../abc", "\\abc"},
        {"/abc/def/../../..", "\\"},
        // Drive volumes.
        {"c:", "c:."},
        {"c:\\", "c:\\"},
        {"C:/root/", "C:\\root"},
        {"c:\\abc\\def\\..\\..", "c:\\"},
        {"c:\\..\\abc", "c:\\abc"},
        {"c:..\\abc", "c:..\\abc"},
        {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
        {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
        // UNC and device volumes are kept whole.
        {"\\\\host\\share", "\\\\host\\share"},
        {"\\\\host\\share\\foo\\..\\bar", "\\\\host\\share\\bar"},
        {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
        {"\\\\host\\share\\foo\\..\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
        {"//abc", "\\\\abc"},
        {"//abc//", "\\\\abc\\\\"},
        {"\\\\.\\C:\\a\\..\\..\\..\\..\\bar", "\\\\.\\C:\\bar"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\"},
        {"\\\\?\\C:\\a\\..", "\\\\?\\C:\\"},
        {"\\??\\C:", "\\??\\C:"},
        {"/?\?/x", "\\??\\x"},
        {"\\\\.\\UNC\\host\\share\\a\\..\\..", "\\\\.\\UNC\\host\\share\\"},
        // Cleaning never makes a relative path absolute.
        {"a/../c:", ".\\c:"},
        {"a\\..\\c:\\x", ".\\c:\\x"},
        {".\\c:foo", ".\\c:foo"},
        {"a/../../c:", "..\\c:"},
        {"\\a\\..\\??\\c:\\x", "\\.\\??\\c:\\x"},
        {"foo:bar", "foo:bar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.in), c.want) << "clean(" << c.in << ")";
        // Cleaned text must be a fixed point. Otherwise a path cleaned twice on its way through
        // several calls could differ from one cleaned once.
        EXPECT_EQ(clean(clean(c.in)), clean(c.in)) << "not idempotent for " << c.in;
    }
}

// The volume is cut from the input with its own separators and letter case, so "//host/share/x"
// gives "//host/share", where clean would give backslashes. A drive needs a letter, so "1:\x" has
// no volume.
TEST(VolumeName, Table_DriveUncDeviceOrNone) {
    const Pair cases[] = {
        {"", ""},
        {"c:", "c:"},
        {"C:\\x", "C:"},
        {"c:x", "c:"},
        {"1:\\x", ""},
        {"\\x", ""},
        {"x\\y", ""},
        {"\\\\host\\share\\x", "\\\\host\\share"},
        {"//host/share/x", "//host/share"},
        {"\\\\host", "\\\\host"},
        {"\\\\?\\C:\\x", "\\\\?\\C:"},
        {"\\\\.\\UNC\\host\\share\\x", "\\\\.\\UNC\\host\\share"},
        {"\\??\\C:\\x", "\\??\\C:"},
    };
    for (const auto& c : cases) EXPECT_EQ(volumeName(c.in), c.want) << "volumeName(" << c.in << ")";
}

// One leading separator is not enough, because "\x" still depends on the current drive, and "C:x"
// depends on the current folder of that drive. Two leading separators count even when mixed, as in
// "\/x".
TEST(IsAbsolute, Table_DriveWithSeparatorOrTwoSeparators) {
    const std::pair<std::string, bool> cases[] = {
        {"C:\\x", true},  {"C:/x", true},   {"c:\\", true},   {"\\\\server\\share", true},
        {"//server/share", true}, {"\\/x", true}, {"\\\\?\\C:\\x", true},
        {"\\x", false},   {"/x", false},    {"C:x", false},   {"C:", false},
        {"x", false},     {"", false},      {"1:\\x", false}, {"..\\x", false},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(isAbsolute(in), want) << "isAbsolute(" << in << ")";
}

// Because "err" marks a failure, no row can expect a successful result spelled that way. The
// message is left out of the table, since the loop builds it from the two paths.
struct RelCase {
    std::string base, targ, want;  // want "err" for a failure
};

// The shared leading elements are dropped, each base element left over becomes "..", and the rest
// of the target follows. From "a/b/c" to "a/c/d", "a" is shared, b and c give "..\..", and the
// result is "..\..\c\d". Whole elements are compared, so "ab/cd" and "ab/cde" share only "ab".
TEST(Rel, Table_ElementsComparedWithoutCase) {
    // The failing rows lack needed facts: going from ".." to "a" would mean naming the folder to
    // come back down into, and two different drives have no common start.
    const RelCase cases[] = {
        {"a/b", "a/b", "."},
        {"a/b/.", "a/b", "."},
        {"./a/b", "a/b", "."},
        {"ab/cd", "ab/cde", "..\\cde"},
        {"ab/cd", "ab/c", "..\\c"},
        {"a/b", "a/b/c/d", "c\\d"},
        {"a/b", "a/b/../c", "..\\c"},
        {"a/b/../c", "a/b", "..\\b"},
        {"a/b/c", "a/c/d", "..\\..\\c\\d"},
        {"a/b/c/d/", "a/b", "..\\.."},
        {"../../a/b", "../../a/b/c/d", "c\\d"},
        {"/a/b", "/a/b/c/d", "c\\d"},
        {"/../../a/b", "/a/b/c/d", "c\\d"},
        {".", "a/b", "a\\b"},
        {".", "..", ".."},
        {"C:\\Projects", "c:\\projects\\src", "src"},
        {"C:\\Projects", "c:\\projects", "."},
        {"C:\\Projects\\a\\..", "c:\\projects", "."},
        {"C:a\\b\\c", "C:a/b/d", "..\\d"},
        {"C:\\게임\\data", "C:\\게임\\data\\global\\ui", "global\\ui"},
        {"C:\\root", "C:\\root\\..\\other", "..\\other"},
        {"C:\\root", "C:\\", ".."},
        {"\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
        {"\\\\host\\share", "\\\\HOST\\Share\\", "."},
        // Cannot be worked out from the text alone.
        {"..", ".", "err"},
        {"..", "a", "err"},
        {"../..", "..", "err"},
        {"a", "/a", "err"},
        {"/a", "a", "err"},
        {"C:\\", "D:\\", "err"},
        {"C:", "D:", "err"},
        {"C:\\root", "\\\\host\\share\\root", "err"},
    };
    for (const auto& c : cases) {
        auto r = rel(c.base, c.targ);
        if (c.want == "err") {
            EXPECT_FALSE(r.isOk()) << "rel(" << c.base << ", " << c.targ << ") = " << (r.isOk() ? r.value() : "");
            // EXPECT_FALSE records a failure and carries on, so error() needs its own guard here.
            if (!r.isOk()) {
                // The message names the target first, though rel takes the base first, and it
                // quotes both as given, not cleaned.
                EXPECT_EQ(r.error().text, "Rel: can't make " + c.targ + " relative to " + c.base);
            }
        } else {
            // ASSERT_TRUE leaves the test at the first failure, so value() below is not read from
            // a failed result; later rows are then not run. The streamed error text is evaluated
            // only when the check fails.
            ASSERT_TRUE(r.isOk()) << "rel(" << c.base << ", " << c.targ << "): " << r.error().text;
            EXPECT_EQ(r.value(), c.want) << "rel(" << c.base << ", " << c.targ << ")";
        }
    }
}

// Two leading dots are not enough: "..foo" and "..." are ordinary names. "x\.." is false because
// it climbs back only to where it started.
TEST(EscapesUp, Table_OnlyDotDotElement) {
    const std::pair<std::string, bool> cases[] = {
        {"..", true}, {"..\\x", true}, {"..\\..", true}, {"..foo", false},
        {"...", false}, {"x\\..", false}, {".", false}, {"", false},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(escapesUp(in), want) << in;
}

// The two halves treat a trailing separator differently: for "a\b\" the base name skips it and
// gives "b", while the folder is what stands before it, "a\b". Joining the halves therefore need
// not rebuild the input.
TEST(BaseAndDir, Table_LastElementAndCleanedFolder) {
    struct Case {
        std::string in, base, dir;
    };
    const Case cases[] = {
        {"", ".", "."},
        {"a", "a", "."},
        {"a/b", "b", "a"},
        {"a\\b\\", "b", "a\\b"},
        {"C:\\root\\x.json", "x.json", "C:\\root"},
        {"C:\\x", "x", "C:\\"},
        {"C:\\", "\\", "C:\\"},
        {"C:x", "x", "C:."},
        {"\\", "\\", "\\"},
        {"\\\\host\\share\\x", "x", "\\\\host\\share\\"},
        {"\\\\host\\share", "\\", "\\\\host\\share"},
        {"C:\\게임\\data", "data", "C:\\게임"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(baseName(c.in), c.base) << "baseName(" << c.in << ")";
        EXPECT_EQ(dirName(c.in), c.dir) << "dirName(" << c.in << ")";
    }
}

// Separators at the seam collapse to one, so "\\x\y" under "C:\root" loses its network meaning. No
// separator is added after a bare "C:", as that would turn a drive-relative path into a rooted
// one. Two empty parts give an empty string, whereas clean gives "." for empty input.
TEST(Join, Table_OneSeparatorThenClean) {
    struct Case {
        std::string a, b, want;
    };
    const Case cases[] = {
        {"C:\\root", "global\\ui\\x.json", "C:\\root\\global\\ui\\x.json"},
        {"C:\\root\\", "a", "C:\\root\\a"},
        {"C:\\root", "\\x", "C:\\root\\x"},
        {"C:\\root", "\\\\x\\y", "C:\\root\\x\\y"},
        {"C:\\", "a", "C:\\a"},
        {"C:", "a", "C:a"},
        {"\\", "??\\c:\\x", "\\.\\??\\c:\\x"},
        {"", "a/b", "a\\b"},
        {"a", "", "a"},
        {"", "", ""},
        {"C:\\root", "C:x", "C:\\root\\C:x"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(c.a, c.b), c.want) << "join(" << c.a << ", " << c.b << ")";
}

// A listed name joins only when it is one entry of its folder and nothing else.
TEST(IsPlainName, Table_OneEntryOrRefused) {
    // Reserved device names are matched without case on the part before the first dot, ignoring
    // spaces before that dot, so "NUL .txt" is refused while "nul_x" and "COM10" pass. The bytes
    // C2 B9 and C2 B3 are UTF-8 superscript digits, which Windows also accepts as port numbers.
    // The explicit length 3 keeps the embedded zero byte; without it the string would end at "a",
    // a plain name.
    const std::pair<std::string, bool> cases[] = {
        {"2024-05-01_101500.123_BeforeInstall", true},
        {"0123456789abcdef", true},
        {"백업 폴더", true},
        {"..foo", true},
        {"a.b.c", true},
        {" leading space", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"LPT", true},
        {"nul_x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\..\\escaped_bk", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:", false},
        {"C:x", false},
        {"name:stream", false},
        {"trailing.", false},
        {"trailing ", false},
        {"a*", false},
        {"a?", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"a\"b", false},
        {std::string("a\x01b"), false},
        {std::string("a\0b", 3), false},
        {"CON", false},
        {"con", false},
        {"Nul.txt", false},
        {"NUL .txt", false},
        {"aux.tar.gz", false},
        {"prn", false},
        {"COM1", false},
        {"com0", false},
        {"lpt9.log", false},
        {"COM\xC2\xB9", false},
        {"LPT\xC2\xB3", false},
        {"CONIN$", false},
        {"conout$.x", false},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(isPlainName(in), want) << in;
}

// Accepted does not mean free of a leading separator or drive: "\x" and "C:x" pass because neither
// is absolute. A caller has to place the result below a root and not open it as it stands.
TEST(CheckRelative, Accepted_GivesCleanedBackslashPath) {
    const Pair cases[] = {
        {"global/ui/layouts/hudpanelhd.json", "global\\ui\\layouts\\hudpanelhd.json"},
        {"./a//b/../c.json", "a\\c.json"},
        {"\\x", "\\x"},
        {"/x/../y", "\\y"},
        {"..foo", "..foo"},
        {"C:x", "C:x"},
        {"\\??\\C:\\x", "\\.\\??\\C:\\x"},
        {"\\??\\..\\..\\x", "\\x"},
    };
    for (const auto& c : cases) {
        auto r = checkRelative(c.in);
        ASSERT_TRUE(r.isOk()) << c.in << ": " << r.error().text;
        EXPECT_EQ(r.value(), c.want) << c.in;
    }
}

// The whole message is compared, so its wording is part of the contract. The verdict follows the
// cleaned meaning but the text quotes the raw input: "a/../../x" climbs one level and is reported
// unchanged. A path that reduces to the bare root, such as "/./a/..", counts as empty.
TEST(CheckRelative, Refused_MessageHoldsInputUnchanged) {
    const Pair cases[] = {
        {"", "empty relative path"},
        {".", "empty relative path"},
        {"a/..", "empty relative path"},
        {"./", "empty relative path"},
        {"/", "empty relative path"},
        {"\\", "empty relative path"},
        {"/./a/..", "empty relative path"},
        {"\\??\\..\\", "empty relative path"},
        {"..", "path traversal blocked: .."},
        {"../x", "path traversal blocked: ../x"},
        {"..\\x", "path traversal blocked: ..\\x"},
        {"a/../../x", "path traversal blocked: a/../../x"},
        {"a/./../..//x/", "path traversal blocked: a/./../..//x/"},
        {"C:..", "path traversal blocked: C:.."},
        {"c:../x", "path traversal blocked: c:../x"},
        {"C:a\\..\\..\\..\\evil", "path traversal blocked: C:a\\..\\..\\..\\evil"},
        {"C:\\x", "absolute path blocked: C:\\x"},
        {"C:/x", "absolute path blocked: C:/x"},
        {"\\\\server\\share\\x", "absolute path blocked: \\\\server\\share\\x"},
        {"//server/share/x", "absolute path blocked: //server/share/x"},
        {"\\/x", "absolute path blocked: \\/x"},
        {"\\\\?\\C:\\x", "absolute path blocked: \\\\?\\C:\\x"},
    };
    for (const auto& c : cases) {
        auto r = checkRelative(c.in);
        ASSERT_FALSE(r.isOk()) << "accepted: " << c.in << " -> " << r.value();
        EXPECT_EQ(r.error().text, c.want);
    }
}

TEST(CheckRelative, CleanedForms_NeverAbsoluteAndStayUnderRoot) {
    // Inputs that are not absolute as given but could become so if cleaning
    // were careless; joined under a root they must stay below it.
    const std::string inputs[] = {"a/../c:", "a\\..\\C:\\x", "C:x", "C:..x", "\\a\\..\\??\\c:\\x",
                                  "/a/../../x", "x/../\\\\server\\share", "게임/../폴더"};
    for (const auto& in : inputs) {
        auto r = checkRelative(in);
        ASSERT_TRUE(r.isOk()) << in << ": " << r.error().text;
        EXPECT_FALSE(isAbsolute(r.value())) << in << " -> " << r.value();
        // The separator is added by hand, so a result that starts with one gives a double that
        // clean folds. For "/a/../../x" the checked value is "\x", the text becomes "C:\root\\x",
        // then "C:\root\x", and rel gives back "x".
        std::string joined = clean("C:\\root\\" + r.value());
        auto back = rel("C:\\root", joined);
        ASSERT_TRUE(back.isOk()) << in << " -> " << joined;
        EXPECT_FALSE(escapesUp(back.value())) << in << " -> " << joined;
        // A "." would mean the path had collapsed onto the root itself and no longer named an
        // entry below it.
        EXPECT_NE(back.value(), ".") << in;
    }
}

}  // namespace
}  // namespace d2r::paths
