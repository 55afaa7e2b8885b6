#include <windows.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "installer/files/atomic_write.h"
#include "platform/fs.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::FaultScope;
using testsupport::writeBytes;
using testsupport::tmpOf;
using testsupport::oldOf;

TEST(AtomicWrite, NewFile_CreatesFoldersAndLeavesNoResidue) {
    TempDir root("aw");
    const std::string p = root / "새 폴더/깊은/file.json";
    ASSERT_FALSE(atomicWrite(p, "{}\n").failed());
    EXPECT_EQ(readBytes(p), "{}\n");
    EXPECT_FALSE(testsupport::pathExists(tmpOf(p)));
    EXPECT_FALSE(testsupport::pathExists(oldOf(p)));
}

TEST(AtomicWrite, ExistingFile_NewContentAndNoOldFile) {
    TempDir root("aw");
    const std::string p = root / "file.json";
    writeBytes(p, "old content");
    ASSERT_FALSE(atomicWrite(p, "new").failed());
    EXPECT_EQ(readBytes(p), "new");
    auto listing = testsupport::treeListing(root.path());
    EXPECT_EQ(listing.size(), 1u);
}

// A file that must be new: written where nothing stands; a file found at its
// path, also one that appears while the new content is written, is kept.
TEST(AtomicCreate, NewPathWritten_FileFoundKeptAndRefused) {
    TempDir root("aw");
    const std::string p = root / "새 폴더/modinfo.json";
    ASSERT_FALSE(atomicCreate(p, "{}\n").failed());
    EXPECT_EQ(readBytes(p), "{}\n");

    auto st = atomicCreate(p, "other");
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "이미 있는 파일은 바꾸지 않습니다: " + p);
    EXPECT_EQ(readBytes(p), "{}\n");

    // The player's file lands between the flush of the new content and the move.
    const std::string late = root / "late.json";
    bool placed = false;
    FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Flush && path == tmpOf(late) && !placed) {
            placed = true;
            writeBytes(late, "the player's");
        }
        return Status();
    });
    EXPECT_TRUE(atomicCreate(late, "ours").failed());
    EXPECT_TRUE(placed);
    EXPECT_EQ(readBytes(late), "the player's");
    // The folder, its file and the player's; no residue of the refused write.
    EXPECT_EQ(testsupport::treeListing(root.path()).size(), 3u);
}

TEST(AtomicWrite, ResidueFound_FailsBeforeAnythingChanges) {
    for (bool tmp : {true, false}) {
        TempDir root("aw");
        const std::string p = root / "file.json";
        writeBytes(p, "previous");
        const std::string residue = tmp ? tmpOf(p) : oldOf(p);
        writeBytes(residue, "foreign");
        auto before = testsupport::treeListing(root.path());
        auto st = atomicWrite(p, "new");
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), (tmp ? "잔여 tmp 파일이 있습니다: " : "잔여 old 파일이 있습니다: ") + residue);
        EXPECT_EQ(testsupport::treeListing(root.path()), before);
    }
}

// Every step that can fail, injected through the file-system seam, leaves the
// previous content at P and no residue of the write's own: a roll-back can
// write the same file again at once.
TEST(AtomicWrite, FaultAtEachStep_PreviousContentKeptAndNoOwnResidue) {
    struct Case {
        const char* name;
        fs::Op op;
        int nth;  // which call of that operation fails
    };
    const Case cases[] = {
        {"create folders", fs::Op::CreateDirs, 1},
        {"create T", fs::Op::OpenFile, 1},
        {"write T", fs::Op::Write, 1},
        {"flush T", fs::Op::Flush, 1},
        {"move P aside", fs::Op::Rename, 1},
        {"move T in", fs::Op::Rename, 2},
    };
    for (bool existed : {true, false}) {
        for (const auto& c : cases) {
            if (!existed && c.op == fs::Op::Rename && c.nth == 1) continue;  // no P to move aside
            // Without a P the move of T is the first rename.
            const int nth = (!existed && c.op == fs::Op::Rename) ? 1 : c.nth;
            TempDir root("awfault");
            const std::string p = root / "폴더/file.json";
            if (existed) writeBytes(p, "previous");
            int seen = 0;
            auto st = [&] {
                FaultScope scope([&](fs::Op op, const std::string&) -> Status {
                    if (op == c.op && ++seen == nth) return makeError("injected");
                    return Status();
                });
                return atomicWrite(p, "new content");
            }();
            SCOPED_TRACE(std::string(c.name) + (existed ? " (P existed)" : " (P new)"));
            ASSERT_TRUE(st.failed());
            EXPECT_EQ(st.text(), "injected");
            if (existed) {
                EXPECT_EQ(readBytes(p), "previous");
            } else {
                EXPECT_FALSE(testsupport::pathExists(p));
            }
            EXPECT_FALSE(testsupport::pathExists(tmpOf(p)));
            EXPECT_FALSE(testsupport::pathExists(oldOf(p)));
            ASSERT_FALSE(atomicWrite(p, "again").failed());
            EXPECT_EQ(readBytes(p), "again");
        }
    }
}

TEST(AtomicWrite, ForeignTmpAppearsBeforeCreation_LeftInPlace) {
    TempDir root("aw");
    const std::string p = root / "file.json";
    writeBytes(p, "previous");
    Status st;
    {
        // Another writer wins the race for T between the residue test and the creation.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::OpenFile && path == tmpOf(p)) writeBytes(path, "theirs");
            return Status();
        });
        st = atomicWrite(p, "mine");
    }
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(readBytes(tmpOf(p)), "theirs");
    EXPECT_EQ(readBytes(p), "previous");
}

TEST(AtomicWrite, ContentChangedDuringSwap_FinalVerifyFailsAndPreviousBack) {
    TempDir root("aw");
    const std::string p = root / "file.json";
    writeBytes(p, "previous");
    int renames = 0;
    Status st;
    {
        // Another writer changes T just before it is moved in.
        FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
            if (op == fs::Op::Rename && ++renames == 2) writeBytes(path, "tampered");
            return Status();
        });
        st = atomicWrite(p, "new content");
    }
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "final hash verify failed");
    EXPECT_EQ(readBytes(p), "previous");
    EXPECT_FALSE(testsupport::pathExists(tmpOf(p)));
    EXPECT_FALSE(testsupport::pathExists(oldOf(p)));
}

TEST(AtomicWrite, OldNotRemovable_SuccessButNextWriteStops) {
    TempDir root("aw");
    const std::string p = root / "file.json";
    writeBytes(p, "previous");
    Status st;
    {
        FaultScope scope([&](fs::Op op, const std::string&) -> Status {
            return op == fs::Op::Remove ? makeError("injected") : Status();
        });
        st = atomicWrite(p, "new");
    }
    EXPECT_FALSE(st.failed());
    EXPECT_EQ(readBytes(p), "new");
    EXPECT_EQ(readBytes(oldOf(p)), "previous");
    auto next = atomicWrite(p, "newer");
    ASSERT_TRUE(next.failed());
    EXPECT_EQ(next.text(), "잔여 old 파일이 있습니다: " + oldOf(p));
}
