// The file services the writes rely on: reading a written file back through
// its own handle, folder creation, and the attributes a folder listing gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

// Everything a write reads back, in order.
struct Collected {
    std::string bytes;
    int chunks = 0;
    fs::ReadBack back{[this](std::string_view c) {
        bytes.append(c);
        ++chunks;
    }};
};

// Bigger than one copy chunk (1 MiB), so the read-back takes several reads.
std::string largeContent() {
    std::string s((1u << 20) + 3, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + 1);
    return s;
}

}  // namespace

TEST(ReadBack, WriteFile_ReadsBackExactlyWhatWasWritten) {
    TempDir dir("fs");
    for (const std::string& content : {std::string(), std::string("{\"a\": 1}\n"), largeContent()}) {
        SCOPED_TRACE(content.size());
        const std::string p = dir / std::string("w").append(std::to_string(content.size()));
        Collected got;
        ASSERT_FALSE(fs::writeFile(p, content, fs::CreateMode::CreateNew, true, &got.back).failed());
        EXPECT_FALSE(got.back.failed);
        EXPECT_EQ(got.bytes, content);
        EXPECT_EQ(readBytes(p), content);
        // The hash a write reads back is the one a second open gives.
        ReadBackHash h;
        ASSERT_FALSE(fs::writeFile(p, content, fs::CreateMode::Overwrite, false, h.back()).failed());
        ASSERT_TRUE(h.result().isOk());
        EXPECT_EQ(h.result().value().sha256, hashFile(p).value().sha256);
        EXPECT_EQ(h.result().value().size, static_cast<int64_t>(content.size()));
    }
}

TEST(ReadBack, CreateNewOverExistingFile_FailsAndReadsNothing) {
    TempDir dir("fs");
    const std::string p = dir / "taken.json";
    writeBytes(p, "theirs");
    Collected got;
    auto st = fs::writeFile(p, "ours", fs::CreateMode::CreateNew, true, &got.back);
    ASSERT_TRUE(st.failed());
    EXPECT_TRUE(st.error().alreadyExists());
    EXPECT_EQ(got.chunks, 0);
    EXPECT_EQ(readBytes(p), "theirs");
}

TEST(ReadBack, CopyFile_ReadBackAndChunksSeeTheSourceBytes) {
    TempDir dir("fs");
    const std::string from = dir / "from.sprite", to = dir / "to.sprite";
    const std::string content = largeContent();
    writeBytes(from, content);
    std::string streamed;
    Collected got;
    ASSERT_FALSE(fs::copyFile(from, to, fs::CreateMode::CreateNew, true,
                              [&](std::string_view c) { streamed.append(c); }, &got.back).failed());
    EXPECT_EQ(streamed, content);
    EXPECT_EQ(got.bytes, content);
    EXPECT_GT(got.chunks, 1);
    EXPECT_EQ(readBytes(to), content);
}

TEST(CreateDirs, ExistingNewAndBlockedByFile) {
    TempDir dir("fs");
    const std::string deep = dir / "게임\\a\\b\\c";
    ASSERT_FALSE(fs::createDirs(deep).failed());
    EXPECT_TRUE(fs::isDir(deep));
    EXPECT_FALSE(fs::createDirs(deep).failed());  // already there
    EXPECT_FALSE(fs::createDirs(dir / "게임").failed());
    // A file where a folder must go is no folder.
    writeBytes(dir / "file", "x");
    EXPECT_TRUE(fs::createDirs(dir / "file").failed());
    EXPECT_TRUE(fs::createDirs(dir / "file\\below").failed());
}

TEST(ListDir, ReparseAttributeComesWithTheListing) {
    TempDir dir("fs");
    testsupport::makeDirs(dir / "plain");
    testsupport::makeDirs(dir / "elsewhere");
    writeBytes(dir / "file.json", "{}");
    ASSERT_TRUE(testsupport::makeUnixSymlink(dir / "elsewhere", dir / "link"));
    auto listed = fs::listDir(dir.path());
    ASSERT_TRUE(listed.isOk());
    int seen = 0;
    for (const auto& e : listed.value()) {
        SCOPED_TRACE(e.name);
        // The listing agrees with the element's own attributes.
        EXPECT_EQ(e.isReparse, hasReparse(dir / e.name));
        if (e.name == "link") {
            EXPECT_TRUE(e.isReparse);
            ++seen;
        } else if (e.name == "plain" || e.name == "file.json") {
            EXPECT_FALSE(e.isReparse);
            ++seen;
        }
    }
    EXPECT_EQ(seen, 3);
}

TEST(ListSubfolders, FoldersOnlyInNameOrder_NoneWhenAbsent) {
    TempDir dir("fs");
    testsupport::makeDirs(dir / "나중");
    testsupport::makeDirs(dir / "B");
    testsupport::makeDirs(dir / "a\\below");
    writeBytes(dir / "file.json", "{}");
    auto listed = fs::listSubfolders(dir.path());
    ASSERT_TRUE(listed.isOk());
    EXPECT_EQ(listed.value(), (std::vector<std::string>{"B", "a", "나중"}));

    auto absent = fs::listSubfolders(dir / "없음");
    ASSERT_TRUE(absent.isOk());
    EXPECT_TRUE(absent.value().empty());
    // A file where the folder should be is a failure, not an empty folder.
    EXPECT_FALSE(fs::listSubfolders(dir / "file.json").isOk());
}
