/*
 * Checks three small helpers by comparing exact results. safeJoin must fold a relative path into
 * backslash form under a root, or refuse it with a fixed message that quotes the input. hashBytes
 * is pinned to published SHA-256 digests first, so the file test can then use it as the reference
 * for hashFile. The last test covers the conversions between UTF-8 and wide text that carry Korean
 * paths. The tests share no state.
 */
#include <gtest/gtest.h>

#include "installer/files/safe_join.h"
#include "platform/hash.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;

TEST(SafeJoin, AcceptedPaths) {
    struct Case {
        std::string root, rel, want;
    } cases[] = {
        {"C:\\root", "global/ui/layouts/hudpanelhd.json", "C:\\root\\global\\ui\\layouts\\hudpanelhd.json"},
        {"C:\\root", "./a//b/../c.json", "C:\\root\\a\\c.json"},
        {"C:\\root", "\\x", "C:\\root\\x"},
        {"C:\\root", "..foo", "C:\\root\\..foo"},
        {"C:\\root\\", "a\\b", "C:\\root\\a\\b"},
        {"C:/root/./sub/..", "a", "C:\\root\\a"},
        {"C:\\게임\\mods\\X.mpq\\data", "global/ui/게임.json", "C:\\게임\\mods\\X.mpq\\data\\global\\ui\\게임.json"},
        {"C:\\ROOT", "A/B", "C:\\ROOT\\A\\B"},
        {"\\\\server\\share\\root", "a/b", "\\\\server\\share\\root\\a\\b"},
    };
    for (const auto& c : cases) {
        auto r = safeJoin(c.root, c.rel);
        ASSERT_TRUE(r.isOk()) << c.rel << ": " << r.error().text;
        EXPECT_EQ(r.value(), c.want) << c.rel;
    }
}

// What counts is the folded path, not the mere presence of "..": "a/.." folds to nothing and is
// refused as empty, while "a/../../x" goes one down and two up, so it climbs out and is blocked.
TEST(SafeJoin, RefusedPaths) {
    struct Case {
        std::string rel, want;
    } cases[] = {
        {"", "empty relative path"},
        {".", "empty relative path"},
        {"a/..", "empty relative path"},
        {"..", "path traversal blocked: .."},
        {"../x", "path traversal blocked: ../x"},
        {"..\\x", "path traversal blocked: ..\\x"},
        {"a/../../x", "path traversal blocked: a/../../x"},
        {"C:\\x", "absolute path blocked: C:\\x"},
        {"C:/x", "absolute path blocked: C:/x"},
        {"\\\\server\\share\\x", "absolute path blocked: \\\\server\\share\\x"},
        {"//server/share/x", "absolute path blocked: //server/share/x"},
        {"\\\\?\\C:\\x", "absolute path blocked: \\\\?\\C:\\x"},
        {" ", "empty relative path"},  // the system resolves it to the root itself
    };
    for (const auto& c : cases) {
        auto r = safeJoin("C:\\root", c.rel);
        ASSERT_FALSE(r.isOk()) << c.rel;
        EXPECT_EQ(r.error().text, c.want) << c.rel;
    }
}

TEST(SafeJoin, DriveRelativeNames_StayUnderRoot) {
    // "C:x" names no separator after the drive, so it is not absolute by the
    // test; whatever the system makes of it, the result stays under the root
    // or is refused.
    for (const char* rel : {"C:x", "D:..\\x", "x:y"}) {
        auto r = safeJoin("C:\\root", rel);
        // Both outcomes are allowed, so a refusal passes unchecked. The trailing separator in the
        // prefix matters: without it "C:\\rootx" would pass as being under the root.
        if (r.isOk()) {
            EXPECT_EQ(r.value().rfind("C:\\root\\", 0), 0u) << rel << " -> " << r.value();
        }
    }
}

TEST(Hash, KnownDigests) {
    EXPECT_EQ(hashBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hashBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hash, FileStreamsAndReportsSize) {
    testsupport::TempDir dir("hash");
    std::string big(3 * 1024 * 1024 + 17, 'q');
    // Marks every 4099th byte with the low byte of its index (0, 3, 6, ...), so that blocks read
    // twice, dropped or swapped would change the digest. The odd 17 bytes at the end make the last
    // block a partial one.
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>(i);
    testsupport::writeBytes(dir / "big.sprite", big);
    testsupport::writeBytes(dir / "empty", "");
    auto h = hashFile(dir / "big.sprite");
    ASSERT_TRUE(h.isOk());
    EXPECT_EQ(h.value().sha256, hashBytes(big));
    EXPECT_EQ(h.value().size, static_cast<int64_t>(big.size()));

    auto e = hashFile(dir / "empty");
    ASSERT_TRUE(e.isOk());
    EXPECT_EQ(e.value().sha256, hashBytes(""));
    EXPECT_EQ(e.value().size, 0);

    auto missing = hashFile(dir / "missing");
    ASSERT_FALSE(missing.isOk());
    EXPECT_TRUE(missing.error().notFound());
}

TEST(Wide, NulHasNoFormAndKoreanRoundTrips) {
    // The length is given because a plain literal would end at the NUL.
    EXPECT_FALSE(wide(std::string("a\0b", 3)).has_value());
    auto w = wide("C:\\게임\\mods");
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(*w, L"C:\\\uAC8C\uC784\\mods");
    EXPECT_EQ(narrow(*w), "C:\\게임\\mods");
    EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");  // a lone surrogate
}
