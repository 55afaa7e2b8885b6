// Which backups an old-backup cleanup takes: the plan alone, from what the
// listing read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/store/backup_retention.h"

using namespace d2r;

namespace {

// "<n>" as a name that sorts by n, as the backups' time-stamped names do.
std::string nameOf(int n) {
    // Pads to four digits, so 7 becomes "0007" and sorts before "0010". n must be from 0 to 9999.
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
}

// Backups of one target numbered first..last (oldest first), each of size 10;
// those in fresh were taken before any change.
std::vector<RetentionCandidate> targetBackups(const std::string& target, int first, int last,
                                              std::vector<int> fresh = {}) {
    std::vector<RetentionCandidate> out;
    for (int n = first; n <= last; ++n) {
        bool f = std::find(fresh.begin(), fresh.end(), n) != fresh.end();
        // Creation times are in microseconds, so backup n was made n seconds after the epoch and a
        // higher number is always newer.
        out.push_back({nameOf(n) + "_" + target, target, f, 10, int64_t(n) * 1000000});
    }
    return out;
}

// A plan refers to backups by their index in the list it was made from, so the same list must be
// passed here.
std::vector<std::string> namesAt(const std::vector<RetentionCandidate>& all, const std::vector<size_t>& at) {
    std::vector<std::string> out;
    for (size_t i : at) out.push_back(all[i].name);
    return out;
}

// Keeps the order of ns, so an expected removal list is written newest first.
std::vector<std::string> named(const std::string& target, std::vector<int> ns) {
    std::vector<std::string> out;
    for (int n : ns) out.push_back(nameOf(n) + "_" + target);
    return out;
}

}  // namespace

// For each target the newest backups up to the keep count stay, with at least one kept. Beyond
// those, the oldest backup taken before any change is pinned, or the oldest of all when there is
// none. With backups 1 to 6, 3 fresh and keep 2, the plan keeps 6 and 5, pins 3 and removes 4, 2
// and 1, freeing 30.
TEST(BackupRetention, KeepsNewestAndTheFirstBeforeAnyChange_PerTarget) {
    struct Case {
        const char* what;
        std::vector<RetentionCandidate> backups;
        size_t keep;
        std::vector<std::string> removed;  // newest first
        std::vector<std::string> pinned;
    };
    auto join = [](std::vector<RetentionCandidate> a, const std::vector<RetentionCandidate>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"nothing at all", {}, 10, {}, {}},
        {"as many as kept", targetBackups("a", 1, 10, {1}), 10, {}, {}},
        {"one more than kept, the first pinned", targetBackups("a", 1, 11, {1}), 10, {}, named("a", {1})},
        {"the first before any change pinned, older ones without a state go",
         targetBackups("a", 1, 6, {3}), 2, named("a", {4, 2, 1}), named("a", {3})},
        {"a later removal that took everything is no first: the oldest such is pinned",
         targetBackups("a", 1, 6, {1, 4}), 2, named("a", {4, 3, 2}), named("a", {1})},
        {"no backup from before the first change: the oldest stays", targetBackups("a", 1, 5), 2,
         named("a", {3, 2}), named("a", {1})},
        {"the first among the newest kept: nothing pinned beyond", targetBackups("a", 1, 5, {5}), 2,
         named("a", {3, 2, 1}), {}},
        {"keep 1", targetBackups("a", 1, 3, {1}), 1, named("a", {2}), named("a", {1})},
        {"keep 0 keeps one all the same", targetBackups("a", 1, 3, {1}), 0, named("a", {2}), named("a", {1})},
        {"targets counted apart, listed newest first across them",
         join(targetBackups("a", 1, 4, {1}), targetBackups("b", 5, 8, {5})), 2,
         std::vector<std::string>{nameOf(6) + "_b", nameOf(2) + "_a"},
         std::vector<std::string>{nameOf(1) + "_a", nameOf(5) + "_b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RetentionPlan plan = planBackupRetention(c.backups, c.keep);
        // Removals are compared in order, since newest first is part of the result. Pinned backups
        // are sorted on both sides because their order is left open.
        EXPECT_EQ(namesAt(c.backups, plan.remove), c.removed);
        auto pinned = namesAt(c.backups, plan.pinned);
        std::sort(pinned.begin(), pinned.end());
        auto want = c.pinned;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(pinned, want);
        EXPECT_EQ(plan.freed, static_cast<int64_t>(10 * c.removed.size()));
    }
}

// The plan does not depend on the order the listing handed the backups in.
TEST(BackupRetention, InputOrder_DoesNotMatter) {
    // Keep 3 holds 8, 7 and 6, and 2 is pinned as the fresh one, which leaves 5, 4, 3 and 1 to
    // remove.
    auto backups = targetBackups("a", 1, 8, {2});
    const auto forward = namesAt(backups, planBackupRetention(backups, 3).remove);
    std::reverse(backups.begin(), backups.end());
    // The indexes now point into the reversed list, so the two plans can only be compared by name.
    EXPECT_EQ(namesAt(backups, planBackupRetention(backups, 3).remove), forward);
    EXPECT_EQ(forward, named("a", {5, 4, 3, 1}));
}

// The unit is chosen with rounding in mind: 1048575 bytes are 1023.999 KB, which one decimal would
// show as 1024.0 KB, so "1.0 MB" is expected. Plain bytes have no decimal, and a negative size
// reads as "0 B".
TEST(SizeText, UnitsOf1024_OneDecimal) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},         {1024, "1.0 KB"},        {1536, "1.5 KB"},
        {1048575, "1.0 MB"}, {10 * 1048576, "10.0 MB"}, {1073741824, "1.0 GB"}, {-5, "0 B"},
        {int64_t(5) << 40, "5.0 TB"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(sizeText(bytes), want) << bytes;
}

TEST(CreatedAtInstant, OffsetsCompareAsOneClock_AnythingElseHasNoTime) {
    const int64_t utc = createdAtInstant("2026-03-01T10:00:00Z").value();
    const std::pair<const char*, int64_t> same[] = {
        {"2026-03-01T19:00:00+09:00", utc},
        {"2026-03-01T05:30:00-04:30", utc},
        {"2026-03-01T10:00:00.25Z", utc + 250000},
        {"2026-03-01T10:00:00.123456789Z", utc + 123456},
        {"2026-02-28T10:00:00Z", utc - int64_t(86400) * 1000000},  // 2026 has no 29 February
        {"1970-01-01T00:00:00Z", 0},
    };
    for (const auto& [text, want] : same) EXPECT_EQ(createdAtInstant(text), want) << text;
    // Each text breaks one rule: no time of day, no zone, a blank in place of the T, month 13, a
    // point without digits, an offset without its colon, trailing characters, or no date at all.
    for (const char* bad : {"", "2026-03-01", "2026-03-01T10:00:00", "2026-03-01 10:00:00Z", "2026-13-01T10:00:00Z",
                            "2026-03-01T10:00:00.Z", "2026-03-01T10:00:00+0900", "2026-03-01T10:00:00Zjunk",
                            "처음 원본 (모드 전)"})
        EXPECT_FALSE(createdAtInstant(bad).has_value()) << bad;
}

// The newest is the newest by creation time, whatever the names say (local
// time under another time zone, a name the player gave); a backup with no
// readable time is left alone: never taken, and it holds no kept place.
TEST(BackupRetention, OrderedByCreationTime_NotByName) {
    auto at = [](const char* t) { return createdAtInstant(t); };
    // In UTC the times are 10:00, 10:02, 10:05 and 10:10. The third entry's name says 19:05, so
    // sorting by name would wrongly put it ahead of the 10:10 backup.
    const std::vector<RetentionCandidate> backups = {
        {"2026-01-01_100000.000_BeforeInstall", "a", true, 10, at("2026-01-01T10:00:00Z")},
        {"처음 원본 (모드 전)", "a", false, 10, at("2026-01-01T10:02:00Z")},
        {"2026-01-01_190500.000_BeforeInstall", "a", false, 10, at("2026-01-01T19:05:00+09:00")},
        {"2026-01-01_101000.000_BeforeInstall", "a", false, 10, at("2026-01-01T10:10:00Z")},
        {"0000_no_time", "a", false, 10, std::nullopt},
    };
    // Keep 1 holds the 10:10 backup and pins the fresh one from 10:00; 10:05 and 10:02 go, in that
    // order.
    const RetentionPlan one = planBackupRetention(backups, 1);
    EXPECT_EQ(namesAt(backups, one.remove),
              (std::vector<std::string>{"2026-01-01_190500.000_BeforeInstall", "처음 원본 (모드 전)"}));
    EXPECT_EQ(namesAt(backups, one.pinned), std::vector<std::string>{"2026-01-01_100000.000_BeforeInstall"});
    EXPECT_EQ(namesAt(backups, planBackupRetention(backups, 2).remove), std::vector<std::string>{"처음 원본 (모드 전)"});
    // Three timed backups fill the kept places and the fourth is the pinned one, so nothing is
    // left to remove. The backup without a time is not taken either.
    EXPECT_TRUE(planBackupRetention(backups, 3).remove.empty());
}
