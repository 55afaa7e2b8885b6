/*
 * Checks how paths past the classic Windows length limit fare in the file layer. The first test
 * compares the spelling widePath returns with an expected one and creates no files. The second
 * builds a deep temporary folder and runs the file services in sequence, later steps relying on
 * what earlier ones left.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/fs_probe.h"
#include "platform/fs_replace.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;

namespace {

// At least n UTF-16 units of Korean letters.
std::string longName(size_t n) {
    std::string s;
    // Each syllable is one UTF-16 unit but several bytes, so units are counted apart from
    // s.size(); longName(120) takes 24 rounds.
    for (size_t units = 0; units < n; units += 5) s += "긴폴더이름";
    return s;
}

}  // namespace

// Long absolute paths reach the file functions in the \\?\ form, normalised
// as the plain form would have been; everything else as wide gives it.
TEST(WidePath, LongAbsolutePathsGetTheDevicePrefix) {
    const std::string deep = "C:\\게임\\" + longName(300);
    const std::string share = "\\\\서버\\공유\\" + longName(300);
    // Windows skips its own clean-up after \\?\, so slashes, dot segments and trailing dots or
    // spaces must be resolved beforehand.
    struct Case {
        std::string in, want;
    } cases[] = {
        {"C:\\게임\\mods\\MyMod", "C:\\게임\\mods\\MyMod"},
        {deep, "\\\\?\\" + deep},
        {"C:/게임/./x/../" + longName(300) + "/", "\\\\?\\C:\\게임\\" + longName(300) + "\\"},
        {deep + "\\끝. ", "\\\\?\\" + deep + "\\끝"},
        {share, "\\\\?\\UNC\\서버\\공유\\" + longName(300)},
        {"\\\\?\\" + deep, "\\\\?\\" + deep},
        {"\\\\.\\" + deep, "\\\\.\\" + deep},
        {"게임\\" + longName(300), "게임\\" + longName(300)},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto got = widePath(c.in);
        ASSERT_TRUE(got.has_value()) << c.in;
        EXPECT_EQ(narrow(*got), c.want) << c.in;
    }
    // The explicit length 6 keeps the embedded null; without it the string would end at "C:\a", a
    // valid path.
    EXPECT_FALSE(widePath(std::string("C:\\a\0b", 6)).has_value());
}

// Every file service takes a path past 300 characters and reports it in its
// plain spelling.
TEST(WidePath, FileServicesWorkPast300Characters) {
    testsupport::TempDir dir("wide-long");
    // This tail and the file name come to 120+1+120+4+16 = 261 units, so passing 300 depends on
    // the temporary folder's length, hence the assertion below.
    const std::string folder = dir / (longName(120) + "\\" + longName(120) + "\\데이터");
    const std::string file = folder + "\\hudpanelhd.json";
    ASSERT_GT(wide(file)->size(), 300u);
    ASSERT_FALSE(fs::createDirs(folder).failed());
    ASSERT_FALSE(fs::writeFile(file, "{}", fs::CreateMode::CreateNew, true).failed());
    EXPECT_TRUE(fs::isDir(folder));
    EXPECT_EQ(fs::readFile(file).value(), "{}");
    auto listed = fs::listDir(folder);
    ASSERT_TRUE(listed.isOk());
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].name, "hudpanelhd.json");
    // The rename frees the original name for the CreateNew copy.
    ASSERT_FALSE(fs::rename(file, file + ".old", false).failed());
    ASSERT_FALSE(fs::copyFile(file + ".old", file, fs::CreateMode::CreateNew, true, {}).failed());
    EXPECT_FALSE(fs::canReplace(file).failed());
    EXPECT_FALSE(fs::probeWritable(folder).failed());
    ASSERT_FALSE(fs::removeFile(file + ".old").failed());
    auto missing = fs::readFile(folder + "\\없음.json");
    ASSERT_FALSE(missing.isOk());
    EXPECT_TRUE(missing.error().notFound());
    EXPECT_EQ(missing.error().kind, ErrorKind::System);
    EXPECT_EQ(missing.error().text.find("\\\\?\\"), std::string::npos) << missing.error().text;
}
