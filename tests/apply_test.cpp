/*
 * Runs whole plans against temporary folders and checks both the reported status and what is left
 * on disk. ApplyPlan carries out the writes and deletions; VerifyPlan then compares the folder
 * with the same plan. The failures come from leftover files, a path that climbs out of the target,
 * edits made after applying, and a hook that changes the folder tree in the middle of a run.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "installer/apply/apply.h"
#include "platform/fs.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::FaultScope;
using testsupport::writeBytes;
using testsupport::tmpOf;

// The leftover tmp file beside b.json stops the second write. The first write stays in place,
// d.json is not reached, and c.json survives because no deletion runs after a failed write.
TEST(ApplyPlan, SecondWriteFails_FirstWrittenAndNoDeletes) {
    TempDir root("apply");
    writeBytes(root / "b.json", "b old");
    writeBytes(tmpOf(root / "b.json"), "residue");
    writeBytes(root / "c.json", "c");
    Plan plan;
    plan.Writes = {{"a.json", "a new"}, {"b.json", "b new"}, {"d.json", "d new"}};
    plan.Deletes = {{"c.json"}};
    auto st = ApplyPlan(root.path(), plan);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "잔여 tmp 파일이 있습니다: " + tmpOf(root / "b.json"));
    EXPECT_EQ(readBytes(root / "a.json"), "a new");
    EXPECT_EQ(readBytes(root / "b.json"), "b old");
    EXPECT_FALSE(testsupport::pathExists(root / "d.json"));
    EXPECT_EQ(readBytes(root / "c.json"), "c");
}

TEST(ApplyPlan, WritesAndDeletes_VerifyPassesIncludingAbsentDelete) {
    TempDir root("apply");
    writeBytes(root / "gone.json", "x");
    Plan plan;
    // The length is given because the content starts with a NUL; built from the bare literal, the
    // string would be empty.
    plan.Writes = {{"global/ui/layouts/a.json", "A"}, {"hd/s.sprite", std::string("\0\1\2", 3)}};
    // never.json does not exist: deleting an absent file counts as done, both when applying and
    // when verifying.
    plan.Deletes = {{"gone.json"}, {"never.json"}};
    ASSERT_FALSE(ApplyPlan(root.path(), plan).failed());
    EXPECT_FALSE(VerifyPlan(root.path(), plan).failed());
    EXPECT_EQ(readBytes(root / "hd/s.sprite"), std::string("\0\1\2", 3));
    EXPECT_FALSE(testsupport::pathExists(root / "gone.json"));
}

TEST(ApplyPlan, TraversalInPlan_RefusedAndNothingOutsideWritten) {
    TempDir root("apply");
    // The target is a subfolder, so an escaping write would land in the temporary root, where the
    // test can look for it.
    testsupport::makeDirs(root / "data");
    Plan plan;
    plan.Writes = {{"../escape.json", "x"}};
    auto st = ApplyPlan(root / "data", plan);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "path traversal blocked: ../escape.json");
    EXPECT_FALSE(testsupport::pathExists(root / "escape.json"));
}

// A folder of the target swapped for a link while the plan is being applied
// (after every check before it): the next write or deletion in that folder is
// refused and nothing reaches the folder the link leads to.
TEST(ApplyPlan, FolderSwappedForLinkMidway_NextWriteOrDeleteRefused) {
    struct Case {
        const char* name;
        Plan plan;
    };
    Case cases[] = {
        {"write", Plan{}},
        {"delete", Plan{}},
    };
    cases[0].plan.Writes = {{"a.json", "a new"}, {"sub/b.json", "b new"}};
    cases[1].plan.Writes = {{"a.json", "a new"}};
    cases[1].plan.Deletes = {{"sub/b.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("apply");
        const std::string data = root / "data";
        writeBytes(data + "\\sub\\b.json", "b old");
        writeBytes(root / "outside\\b.json", "outside");
        const auto outside = testsupport::treeListing(root / "outside");
        bool swapped = false;
        Status st;
        {
            FaultScope scope([&](fs::Op op, const std::string& path) -> Status {
                // Moving the tmp file of a.json into place is the last moment of the first write,
                // so the swap falls before anything touches sub. The flag makes it happen once.
                if (!swapped && op == fs::Op::Rename && path == tmpOf(data + "\\a.json")) {
                    swapped = true;
                    // The real folder has to be moved away first, as a link cannot be created
                    // where a folder already stands.
                    EXPECT_TRUE(MoveFileW(wide(data + "\\sub")->c_str(), wide(root / "moved")->c_str()));
                    EXPECT_TRUE(testsupport::makeUnixSymlink(root / "outside", data + "\\sub"));
                }
                return Status();
            });
            st = ApplyPlan(data, c.plan);
        }
        // Without this check the test could fail to swap anything and still blame ApplyPlan.
        ASSERT_TRUE(swapped);
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), "junction/symlink/reparse 경로는 사용할 수 없습니다: " + data + "\\sub");
        EXPECT_EQ(testsupport::treeListing(root / "outside"), outside);
        // The write finished before the refusal is not undone.
        EXPECT_EQ(readBytes(data + "\\a.json"), "a new");
    }
}

TEST(VerifyPlan, ChangedAfterApply_FailsNamingPath) {
    TempDir root("verify");
    Plan plan;
    plan.Writes = {{"a.json", "abc"}};
    plan.Deletes = {{"b.json"}};
    ASSERT_FALSE(ApplyPlan(root.path(), plan).failed());

    // Same length as the planned "abc", so a comparison of sizes alone would miss the change.
    writeBytes(root / "a.json", "abd");
    auto st = VerifyPlan(root.path(), plan);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "최종 검증 실패: a.json");

    // With a.json right again, only the returned b.json can make the second check fail.
    writeBytes(root / "a.json", "abc");
    writeBytes(root / "b.json", "back");
    st = VerifyPlan(root.path(), plan);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "삭제 검증 실패: b.json");
}
