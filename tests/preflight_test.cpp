/*
 * Exercises the checks on a set of relative paths under a root: recording their state, refusing
 * files that cannot be replaced, finding leftovers and measuring free space. Most tests lay out
 * real files in a temporary folder, call one check and compare its exact message. Conditions that
 * are hard to produce for real, such as a full volume, a failing delete or a missing final path,
 * come from scoped objects. Their lifetime matters: a call meant to see the condition has to be
 * made while the object lives.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "installer/apply/preflight.h"
#include "installer/files/atomic_write.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;
using testsupport::HeldFile;
using testsupport::FreeBytesScope;
using testsupport::FaultScope;
using testsupport::writeBytes;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

}  // namespace

// An absent file is a valid state, not an error. It still gets its own entry, which is what lets a
// later comparison notice that the file has appeared.
TEST(Snapshot, AbsentFile_NotExistedAndNoFailure) {
    TempDir root("snap");
    auto s = Snapshot(root.path(), {"global/ui/layouts/없는파일.json"});
    ASSERT_TRUE(s.isOk()) << s.error().text;
    ASSERT_EQ(s.value().size(), 1u);
    const FileSnap& f = s.value().begin()->second;
    EXPECT_FALSE(f.Existed);
    EXPECT_EQ(f.Size, 0);
    EXPECT_EQ(f.SHA256, "");
}

// A folder in a file's place must not pass for an absent file. The message gives the path as the
// caller passed it, without the root.
TEST(Snapshot, FolderAtPath_FailsNamingRelativePath) {
    TempDir root("snap");
    testsupport::makeDirs(root / "global/ui/layouts/hudpanelhd.json");
    auto s = Snapshot(root.path(), {"global/ui/layouts/hudpanelhd.json"});
    ASSERT_FALSE(s.isOk());
    EXPECT_EQ(s.error().text, "파일 위치에 폴더가 있습니다: global/ui/layouts/hudpanelhd.json");
}

// The result is keyed by relative path, so naming a file twice leaves one entry. The size 5 is the
// byte count of "hello".
TEST(Snapshot, ExistingFileAndDuplicatePath_OneEntryWithHashAndSize) {
    TempDir root("snap");
    writeBytes(root / "a/b.json", "hello");
    auto s = Snapshot(root.path(), {"a/b.json", "a/b.json"});
    ASSERT_TRUE(s.isOk());
    ASSERT_EQ(s.value().size(), 1u);
    EXPECT_EQ(s.value().at("a/b.json"), (FileSnap{true, 5, hashBytes("hello")}));
}

// One path that cannot be joined fails the whole snapshot instead of being recorded as absent.
TEST(Snapshot, TraversalPath_JoinFailureReturned) {
    TempDir root("snap");
    auto s = Snapshot(root.path(), {"../x.json"});
    ASSERT_FALSE(s.isOk());
    EXPECT_EQ(s.error().text, "path traversal blocked: ../x.json");
}

TEST(SameSnapshot, Changes_DetectedAndUnchangedEqual) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: absent
        const char* after;
        bool same;
    };
    // "abc" and "abd" are both 3 bytes long, so only the hash tells them apart.
    const Case cases[] = {
        {"unchanged", "abc", "abc", true},
        {"size changed", "abc", "abcd", false},
        {"same size other content", "abc", "abd", false},
        {"appeared", nullptr, "abc", false},
        {"vanished", "abc", nullptr, false},
        {"absent both times", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        TempDir root("same");
        const std::string p = root / "x.json";
        if (c.before) writeBytes(p, c.before);
        // y.json never exists in this test, so both snapshots carry an absent entry that has to
        // compare equal.
        auto a = Snapshot(root.path(), {"x.json", "y.json"});
        // A null after means the file must be gone for the second snapshot. The result of the
        // removal is ignored because, in the case absent both times, there is nothing to remove.
        if (c.after) {
            writeBytes(p, c.after);
        } else {
            (void)fs::removeFile(p);
        }
        auto b = Snapshot(root.path(), {"x.json", "y.json"});
        ASSERT_TRUE(a.isOk() && b.isOk());
        EXPECT_EQ(SameSnapshot(a.value(), b.value()), c.same) << c.name;
    }
    // Different path sets are never the same.
    SnapshotMap one{{"a", FileSnap{}}};
    // The pairs differ in different ways: one and two in the number of entries, one and other only
    // in the key, with equal values behind it.
    SnapshotMap two{{"a", FileSnap{}}, {"b", FileSnap{}}};
    SnapshotMap other{{"b", FileSnap{}}};
    EXPECT_FALSE(SameSnapshot(one, two));
    EXPECT_FALSE(SameSnapshot(one, other));
}

TEST(EnsureReplaceable, HeldWithoutWriteSharing_Refused) {
    TempDir root("held");
    writeBytes(root / "a.json", "x");
    struct Case {
        DWORD share;
        bool refused;
    };
    // Sharing for reading and writing is not enough. Windows lets a file be renamed or deleted
    // under an open handle only if that handle shares delete access, so only the last case passes.
    const Case cases[] = {
        {0, true},
        {FILE_SHARE_READ, true},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    };
    for (const auto& c : cases) {
        // The handle closes at the end of each round, so the next round can open the file with its
        // own share mode.
        HeldFile held(root / "a.json", c.share);
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        // The absent file comes first to show that it is neither refused itself nor stops the
        // check from reaching a.json.
        auto st = ensureReplaceable(root.path(), {"absent.json", "a.json"});
        EXPECT_EQ(st.failed(), c.refused) << "share " << c.share;
        if (st.failed()) {
            EXPECT_NE(st.text().find("a.json"), std::string::npos);
        }
    }
    // With the last handle closed the same file is accepted, so the refusals came from the open
    // handles and not from the file.
    EXPECT_FALSE(ensureReplaceable(root.path(), {"a.json"}).failed());
}

// A name from disk can hold characters that change how a message reads (a
// right-to-left override): the messages show them escaped.
TEST(EnsureNoLeftovers, EachLeftoverNamedPrintablyWithWhatToDo) {
    TempDir root("leftover");
    const std::string dir = root / "모드\xE2\x80\xAE폴더";  // U+202E in a folder name
    const std::string shown = root.path() + "\\모드\\u202e폴더";
    writeBytes(dir + "\\a.json", "a");
    const std::string hint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
    struct Case {
        const char* name;
        std::string leftover;  // relative to dir
        std::string want;      // "" when nothing is refused
    };
    // b.json is not among the paths asked about, so its temporary file is ignored. c.json is never
    // created, which makes its old copy the only content left; that case therefore tells the user
    // to rename the copy back, not to delete it.
    const Case cases[] = {
        {"none", "", ""},
        {"beside another file", "b.json.data_installer_tmp", ""},
        {"temporary file", "a.json.data_installer_tmp", "잔여 tmp 파일이 있습니다: " + shown + "\\a.json.data_installer_tmp\r\n" + hint},
        {"old copy", "a.json.data_installer_old", "잔여 old 파일이 있습니다: " + shown + "\\a.json.data_installer_old\r\n" + hint},
        {"old copy of a missing file", "c.json.data_installer_old",
         "잔여 old 파일이 있습니다: " + shown + "\\c.json.data_installer_old\r\n중단된 이전 설치나 복구가 남긴 파일이며, "
         "원래 파일이 없으므로 이 파일이 원래 내용입니다. 이름 끝의 .data_installer_old를 지워 원래 이름으로 되돌린 뒤 "
         "다시 시도하세요"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.leftover.empty()) {
            writeBytes(dir + "\\" + c.leftover, "left");
        }
        auto st = ensureNoLeftovers(root.path(), {"모드\xE2\x80\xAE폴더/a.json", "모드\xE2\x80\xAE폴더/c.json"});
        EXPECT_EQ(st.text(), c.want);
        if (!c.leftover.empty()) {
            // Each leftover has to go before the next case, or that case would find it too and
            // report the wrong file.
            ASSERT_FALSE(fs::removeFile(dir + "\\" + c.leftover).failed());
        }
    }
    // The other guards name such a folder the same way.
    SetFileAttributesW(wide(dir + "\\a.json")->c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ensureReplaceable(root.path(), {"모드\xE2\x80\xAE폴더/a.json"}).text(),
              "읽기 전용 파일이라 바꿀 수 없습니다: " + shown + "\\a.json. 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요");
    // Windows refuses to delete a read-only file, so the attribute is taken off once the message
    // has been checked.
    SetFileAttributesW(wide(dir + "\\a.json")->c_str(), FILE_ATTRIBUTE_NORMAL);
    writeBytes(dir + "\\a.json.data_installer_old", "left");
    // Only removals fail; every other operation gets a success status and goes on as usual.
    FaultScope scope([](fs::Op op, const std::string& path) -> Status {
        return op == fs::Op::Remove ? Error{"remove: denied", 5} : Status();
    });
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the message and leaves whatever follows it open.
    EXPECT_EQ(clearOldFiles(root.path(), {"모드\xE2\x80\xAE폴더/a.json"}).text().rfind(
                  "이전 파일을 지우지 못했습니다: " + shown + "\\a.json.data_installer_old (remove: denied)", 0),
              0u);
}

// A volume that gives no final path by handle: the identity of the folder the
// file's handle names stands in. A plain file passes; a link to a file
// elsewhere and a hard-linked file are refused, in words, not a raw error.
TEST(EnsureReplaceable, NoFinalPath_FolderIdentityDecides) {
    TempDir root("no-final-path");
    const std::string data = root / "게임\\mods\\모드\\data";
    writeBytes(data + "\\plain.json", "plain");
    const std::string outside = root / "바깥\\file.json";
    writeBytes(outside, "outside");
    // Creating links can fail, for want of a privilege or of file system support, so each link's
    // check runs only if the link was made.
    const bool linked = testsupport::makeUnixSymlink(outside, data + "\\link.json");
    const bool hard = CreateHardLinkW(wide(data + "\\hard.json")->c_str(), wide(outside)->c_str(), nullptr) != 0;
    {
        // The destructor restores normal lookups when the block ends, so the setting cannot reach
        // the check below or other tests.
        struct NoFinalPath {
            NoFinalPath() { setFinalPathUnavailable(true); }
            ~NoFinalPath() { setFinalPathUnavailable(false); }
        } scope;
        EXPECT_FALSE(ensureReplaceable(data, {"plain.json", "absent.json"}).failed());
        if (linked) {
            EXPECT_EQ(ensureReplaceable(data, {"link.json"}).text(),
                      "junction/symlink/reparse 경로는 사용할 수 없습니다: " + data + "\\link.json");
        }
        if (hard) {
            EXPECT_EQ(ensureReplaceable(data, {"hard.json"}).text(),
                      "다른 이름(하드 링크)이 함께 연결된 파일이라 바꿀 수 없습니다: " + data + "\\hard.json");
        }
    }
    // With final paths available again, the plain file passes by the ordinary route as well.
    EXPECT_FALSE(ensureReplaceable(data, {"plain.json"}).failed());
}

TEST(CheckDiskSpace, Margins_BackupVolumeFirstThenTarget) {
    TempDir root("space");
    const std::string installer = root / "installer";
    const std::string data = root / "data";
    writeBytes(data + "\\old1.sprite", std::string(kMiB, 'a'));
    writeBytes(data + "\\old2.sprite", std::string(kMiB, 'b'));
    Plan plan;
    // old1.sprite counts twice, with its present 1 MiB and with the 512 KiB to be written.
    // new.json is not in Affected and counts only as written.
    plan.Writes = {{"new.json", std::string(kMiB / 2, 'c')}, {"old1.sprite", std::string(kMiB / 2, 'd')}};
    // Absent files and paths that do not join add nothing.
    plan.Affected = {"old1.sprite", "old2.sprite", "absent.json", "../outside.json"};
    const uint64_t need = 25 * kMiB;  // 3 x (2 MiB now + 1 MiB written) + 16 MiB

    struct Case {
        uint64_t installerFree, targetFree;
        const char* want;  // "" for success
    };
    // Exactly the needed amount is enough and one byte less is not. With 24 MiB and 0 both volumes
    // are short, and the backup volume is the one reported. The largest 64-bit value shows that a
    // huge free space does not overflow the comparison.
    const Case cases[] = {
        {need, need, ""},
        {need - 1, need * 10, "백업 볼륨의 여유공간이 부족합니다"},
        {24 * kMiB, 0, "백업 볼륨의 여유공간이 부족합니다"},
        {need, need - 1, "대상 볼륨의 여유공간이 부족합니다"},
        {~0ull, need, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        FreeBytesScope scope([&](const std::string& path) -> Result<uint64_t> {
            asked.push_back(path);
            return path == installer ? c.installerFree : c.targetFree;
        });
        auto st = checkDiskSpace(installer, data, plan);
        EXPECT_EQ(st.failed() ? st.text() : "", c.want) << c.installerFree << " / " << c.targetFree;
        // Both volumes are asked once, in this order, even when the first answer is already too
        // small.
        EXPECT_EQ(asked, (std::vector<std::string>{installer, data}));
    }
}

// When the second query fails, the first has already answered 0 bytes. Comparing right after each
// query would report a lack of space and hide the real error, so both answers must be in before
// either is judged.
TEST(CheckDiskSpace, QueryFailure_ReturnedBeforeAnyComparison) {
    Plan plan;
    for (bool installerFails : {true, false}) {
        FreeBytesScope scope([&](const std::string& path) -> Result<uint64_t> {
            bool isInstaller = path == "C:\\installer";
            if (isInstaller == installerFails) return makeError("existing ancestor not found");
            return uint64_t{0};  // would be too little, but is never compared
        });
        auto st = checkDiskSpace("C:\\installer", "C:\\data", plan);
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), "existing ancestor not found");
    }
}

TEST(CheckDiskSpace, RealVolume_SmallPlanFits) {
    TempDir root("space");
    Plan plan;
    plan.Writes = {{"a.json", "{}"}};
    plan.Affected = {"a.json"};
    // The data root of a first install does not exist yet: measured on its ancestor.
    EXPECT_FALSE(checkDiskSpace(root.path(), root / "Velmora/Velmora.mpq/data", plan).failed());
}
