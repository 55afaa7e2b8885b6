/*
 * Writes failure logs into temporary folders with writeFailureLog and reads them back from disk.
 * The tests pin the exact lines of a log, the order in which file names sort, and that a log which
 * cannot be written leaves nothing behind. logNames finds the files and crlfLines splits their
 * bytes, so a wrong line ending shows up as a wrong line. The last test sets the fault hook of the
 * fs layer, shared state that must be cleared again before other file work.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <thread>

#include "base/paths.h"
#include "installer/store/failure_log.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::TempDir;

namespace {

// The failure logs in a folder, sorted by name.
std::vector<std::string> logNames(const std::string& dir) {
    std::vector<std::string> out;
    auto listed = fs::listDir(dir);
    // A folder that cannot be listed gives an empty list, which the callers then notice as a wrong
    // count.
    if (!listed.isOk()) return out;
    // Files are not filtered by name, so a leftover of another kind also breaks the expected
    // count.
    for (const auto& e : listed.value())
        if (!e.isDir) out.push_back(e.name);
    // The names begin with a zero-padded time, so sorting them as text puts the oldest log first.
    std::sort(out.begin(), out.end());
    return out;
}

// Splits at CRLF without an extra empty entry after the last one. A rest without CRLF gets a
// marker, so "a\r\nb" gives "a" and "b<no CRLF>" and fails an exact comparison. A lone \n stays
// inside its line.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CRLF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Everything but the failure text is the same in each record, so that text is what tells two logs
// apart.
FailureRecord backupFailure(const std::string& failure) {
    FailureRecord r;
    r.phase = "backup";
    r.targetText = "t";
    r.failure = failure;
    return r;
}

}  // namespace

TEST(FailureLog, EveryKindOfFailure_TwelveExactCrlfLines) {
    // attempted decides whether a roll-back value is passed at all; result is the text expected in
    // the log and stays empty when there was none.
    struct Case {
        const char* name;
        std::string phase, dataRoot, failure;
        bool firstInstall, attempted;
        std::string result, backup;
    };
    // The cases with an empty dataRoot, result or backup check that the line is still written with
    // its label, so the count stays at twelve.
    const Case cases[] = {
        {"write failed, rolled back", "atomic write", "C:\\게임\\X\\X.mpq\\data", "rename: 접근 거부", false, true,
         "성공", "C:\\설치\\backups\\2024-01-01_000000.000_BeforeInstall"},
        {"write failed, roll-back failed too", "final verify", "C:\\게임\\X\\X.mpq\\data", "복구 검증 실패: b.json",
         false, true, "복구 검증 실패: a.json", "C:\\설치\\backups\\2024-01-01_000000.000_BeforeInstall"},
        {"backup failed", "backup", "C:\\게임\\X\\X.mpq\\data", "backup hash verify failed: a.json", true, false, "", ""},
        {"unexpected fault", "save state", "", "panic: bad_alloc", false, false, "",
         "C:\\설치\\backups\\2024-01-01_000000.000_BeforeInstall"},
    };
    // Each case has its own folder, so exactly one log can be expected in it.
    for (const auto& c : cases) {
        TempDir dir("log");
        const std::string installer = dir / "설치 폴더";
        testsupport::makeDirs(installer);
        // The roll-back is a value: success is told as "성공", a failure by its text.
        std::optional<Status> rollback;
        // Left unset when no roll-back was tried, which the log must tell apart from one that
        // failed.
        if (c.attempted) rollback = c.result == "성공" ? Status() : Status(makeError(c.result));
        writeFailureLog(installer,
                        {c.phase, "  D:\\모드 폴더\\X ", c.dataRoot, c.firstInstall, c.failure, rollback, c.backup});
        auto names = logNames(installer);
        ASSERT_EQ(names.size(), 1u) << c.name;
        // regex_match covers the whole name, so a prefix or a suffix after .log would fail.
        EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{4}-\d{2}-\d{2}_\d{6}\.\d{3}_INSTALL_FAILED\.log)")))
            << names[0];
        auto lines = crlfLines(readBytes(installer + "\\" + names[0]));
        // Guards the indexing below and also catches an added line.
        ASSERT_EQ(lines.size(), 12u) << c.name;
        EXPECT_EQ(lines[0], "Installer: Velmora - Pellandor 데이터모드 자동 인스톨러 1.0.0");
        EXPECT_EQ(lines[1], "Mod: Velmora - Pellandor 1.0.0");
        // The fraction of a second is optional, and the zone may be Z or an offset such as +09:00.
        EXPECT_TRUE(std::regex_match(
            lines[2], std::regex(R"(Time: \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2}))")))
            << lines[2];
        EXPECT_EQ(lines[3], "Source root: " + installer);
        // The target is logged as typed, untrimmed: one space after the colon plus the two leading
        // ones make three, and the trailing space stays.
        EXPECT_EQ(lines[4], "Selected target:   D:\\모드 폴더\\X ");
        EXPECT_EQ(lines[5], "Resolved data root: " + c.dataRoot);
        EXPECT_EQ(lines[6], std::string("First install: ") + (c.firstInstall ? "true" : "false"));
        EXPECT_EQ(lines[7], "Phase: " + c.phase);
        EXPECT_EQ(lines[8], "Error: " + c.failure);
        EXPECT_EQ(lines[9], std::string("Rollback attempted: ") + (c.attempted ? "true" : "false"));
        EXPECT_EQ(lines[10], "Rollback result: " + c.result);
        EXPECT_EQ(lines[11], "Backup folder: " + c.backup);
    }
}

TEST(FailureLog, TwoFailures_TwoFilesInTimeOrder) {
    TempDir dir("log");
    const std::string first = writeFailureLog(dir.path(), backupFailure("first"));
    ASSERT_FALSE(first.empty());
    // The second failure comes in a later millisecond than the first's name,
    // however this thread is scheduled: the clock is watched, not slept on.
    const std::string firstTime = paths::baseName(first).substr(0, timestampName().size());
    while (timestampName() <= firstTime) std::this_thread::yield();
    writeFailureLog(dir.path(), backupFailure("second"));
    auto names = logNames(dir.path());
    ASSERT_EQ(names.size(), 2u);
    // names[0] must hold the first failure: this ties the sort order to the order of writing.
    EXPECT_NE(readBytes(dir / names[0]).find("Error: first\r\n"), std::string::npos);
    EXPECT_NE(readBytes(dir / names[1]).find("Error: second\r\n"), std::string::npos);
}

TEST(FailureLog, FolderNotWritable_NoLogAndNothingElse) {
    TempDir dir("log");
    // A folder that does not exist is not made for the log.
    writeFailureLog(dir / "없는 폴더", backupFailure("e"));
    // Neither the missing folder nor a file may have appeared under dir.
    EXPECT_TRUE(testsupport::treeListing(dir.path()).empty());
    // A refused write is ignored as well.
    fs::setFaultHook([](fs::Op, const std::string&) { return Status(makeError("access denied")); });
    writeFailureLog(dir.path(), backupFailure("e"));
    // Cleared before the folder is listed and before dir is destroyed, and so that later tests in
    // this process do not meet refused operations.
    fs::setFaultHook(nullptr);
    EXPECT_TRUE(testsupport::treeListing(dir.path()).empty());
}
