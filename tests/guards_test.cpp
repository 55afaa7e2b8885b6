/*
 * Exercises the platform guards: one holder at a time for a named lock, a lock name that ignores
 * letter case and a trailing separator, free space for folders that are not made yet, and refusal
 * of paths that run through links. The lock is tried both inside one process and against a helper
 * program, hold_lock.exe, which is steered through files and answers with its exit code. The tests
 * share no state: lock names carry the process id, and most path tests work below a temporary
 * folder of their own.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

using testsupport::startSibling;
using testsupport::waitExit;
using testsupport::waitForFile;

TEST(NamedMutex, SecondHolder_Refused_FreeAgainAfterClose) {
    std::string name = "Global\\D2R_Test_" + std::to_string(GetCurrentProcessId());
    auto first = AcquireNamedMutex(name);
    ASSERT_TRUE(first.isOk()) << first.error().text;
    auto second = AcquireNamedMutex(name);
    ASSERT_FALSE(second.isOk());
    EXPECT_EQ(second.error().text, "다른 설치 작업이 이미 실행 중입니다");
    EXPECT_TRUE(first.value().held());  // the refusal left the first holder's lock in force
    EXPECT_FALSE(AcquireNamedMutex(name).isOk());

    first.value().Close();
    first.value().Close();  // a second close does nothing
    // This can succeed only if neither of the two refused attempts left something behind that
    // keeps the name taken.
    auto third = AcquireNamedMutex(name);
    EXPECT_TRUE(third.isOk());
}

TEST(NamedMutex, HeldByAnotherProcess_RefusedUntilItEnds) {
    TempDir dir("lock");
    std::string name = "Global\\D2R_Test_X_" + std::to_string(GetCurrentProcessId());
    std::string ready = dir / "ready", release = dir / "release";
    HANDLE p = startSibling("hold_lock.exe", "\"" + name + "\" \"" + ready + "\" \"" + release + "\"");
    ASSERT_NE(p, nullptr);
    // The ready file tells that the helper has the lock. Trying before it appears could let this
    // process take the name first.
    ASSERT_TRUE(waitForFile(ready, 30000));

    auto refused = AcquireNamedMutex(name);
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.error().text, "다른 설치 작업이 이미 실행 중입니다");

    // The helper keeps the lock until this file appears, so the refusal above cannot race with its
    // exit.
    testsupport::writeBytes(release, "x");
    EXPECT_EQ(waitExit(p), 0u);
    EXPECT_TRUE(AcquireNamedMutex(name).isOk());  // the name vanished with its holder
}

TEST(NamedMutex, HeldHere_OtherProcessRefused) {
    TempDir dir("lock2");
    std::string name = "Global\\D2R_Test_Y_" + std::to_string(GetCurrentProcessId());
    auto mine = AcquireNamedMutex(name);
    ASSERT_TRUE(mine.isOk());
    HANDLE p = startSibling("hold_lock.exe", "\"" + name + "\" \"" + (dir / "r") + "\" \"" + (dir / "x") + "\"");
    ASSERT_NE(p, nullptr);
    // The test never writes the release file: the helper has to find the name taken and end by
    // itself, with 3 for the refusal instead of the 0 of a normal run.
    EXPECT_EQ(waitExit(p), 3u);
}

TEST(TargetMutexName, CaseAndTrailingSeparator_ShareOneLock) {
    std::string a = targetMutexName("C:\\Games\\Mods\\X\\X.mpq\\Data");
    std::string b = targetMutexName("c:\\games\\mods\\x\\x.mpq\\data\\");
    std::string c = targetMutexName("C:\\Games\\Mods\\Y\\Y.mpq\\data");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // 46 is the 22 characters of the prefix plus the first 24 characters of the hash. The hashed
    // text is the lower-case path without its trailing separator, which is why a and b meet.
    EXPECT_EQ(a.size(), 46u);
    EXPECT_EQ(a.rfind("Global\\D2R_DataTarget_", 0), 0u);
    std::string expected = hashBytes("c:\\games\\mods\\x\\x.mpq\\data").substr(0, 24);
    EXPECT_EQ(a.substr(22), expected);
    // Korean names are lower-cased and hashed as UTF-8 too.
    EXPECT_EQ(targetMutexName("D:\\게임\\MODS\\a.mpq\\data"), targetMutexName("d:\\게임\\mods\\A.MPQ\\DATA\\."));
}

TEST(FreeBytes, MissingFolders_MeasuredOnNearestAncestor) {
    TempDir dir("space");
    auto direct = freeBytes(dir.path());
    // Nothing below dir exists, so the figure has to come from dir. The two figures are not
    // compared, since free space can change between the calls.
    auto deep = freeBytes(dir / "not\\yet\\made\\Velmora\\Velmora.mpq\\data");
    ASSERT_TRUE(direct.isOk()) << direct.error().text;
    ASSERT_TRUE(deep.isOk()) << deep.error().text;
    EXPECT_GT(deep.value(), 0u);
}

TEST(FreeBytes, VolumeThatDoesNotExist_NoAncestor) {
    // Find a drive letter that is not mapped in this prefix.
    DWORD drives = GetLogicalDrives();
    char letter = 0;
    // Bit 0 of the mask is drive A, so Q is bit 16. The last unmapped letter wins: with only Q and
    // Y in use the loop ends with X. letter stays 0 when Q to Y are all mapped.
    for (char c = 'Q'; c <= 'Y'; ++c)
        if (!(drives & (1u << (c - 'A')))) letter = c;
    if (!letter) GTEST_SKIP() << "every drive letter is mapped";
    auto r = freeBytes(std::string(1, letter) + ":\\게임\\mods");
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "existing ancestor not found");
}

TEST(Reparse, LinkInMiddleAndAsLastElement_Refused) {
    TempDir dir("reparse");
    testsupport::makeDirs(dir / "real\\X.mpq\\data");
    ASSERT_TRUE(testsupport::makeUnixSymlink(dir / "real", dir / "link"));
    EXPECT_TRUE(hasReparse(dir / "link"));
    EXPECT_FALSE(hasReparse(dir / "real"));
    EXPECT_FALSE(hasReparse(dir / "missing"));
    // The explicit length of 6 keeps the null character and the b after it; from the literal alone
    // the string would end at a.
    EXPECT_TRUE(hasReparse(std::string("C:\\a\0b", 6)));  // no UTF-16 form: counted as a reparse point

    std::string linkAbs = fs::fullPath(dir / "link").value();
    // With the link in the middle, the error has to name the link's own absolute path, not the
    // longer path that was asked for.
    auto mid = ensureNoReparseExisting(dir / "link\\X.mpq\\data");
    ASSERT_TRUE(mid.failed());
    EXPECT_EQ(mid.text(), "junction/symlink/reparse 경로는 사용할 수 없습니다: " + linkAbs);
    EXPECT_TRUE(mid.error().reparsePoint());
    // Where the link leads: every link resolved, what does not exist yet kept as given.
    const std::string realAbs = longPathSpelling(fs::fullPath(dir / "real").value());
    EXPECT_EQ(realPathThroughLink(linkAbs + "\\X.mpq\\data"), realAbs + "\\X.mpq\\data");
    EXPECT_EQ(realPathThroughLink(linkAbs + "\\새 폴더\\data"), realAbs + "\\새 폴더\\data");
    // An empty result means that no link lies on the path, while realPath gives the path itself in
    // that case.
    EXPECT_EQ(realPathThroughLink(realAbs + "\\X.mpq\\data"), "");
    EXPECT_EQ(realPath(realAbs + "\\X.mpq\\data"), realAbs + "\\X.mpq\\data");

    auto last = ensureNoReparseExisting(dir / "link");
    ASSERT_TRUE(last.failed());
    EXPECT_EQ(last.text(), "junction/symlink/reparse 경로는 사용할 수 없습니다: " + linkAbs);

    EXPECT_FALSE(ensureNoReparseExisting(dir / "real\\X.mpq\\data").failed());
    // The walk stops at the first element that does not exist.
    EXPECT_FALSE(ensureNoReparseExisting(dir / "missing\\link\\data").failed());
}
