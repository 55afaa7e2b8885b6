// Which verified backups an old-backup cleanup takes: per target, all but the
// newest few and the one that holds what the player had before this installer
// first changed that target. Pure: it decides from what the caller read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace d2r {

// How many of a target's newest verified backups a cleanup keeps unless told.
inline constexpr size_t kBackupsKeptByDefault = 10;

struct RetentionCandidate {
    std::string name;    // the folder's name: shown, and only the last word between equal times
    std::string target;  // equal for the backups of one target
    // Taken while the target held nothing of this installer: a backup from
    // before its first change (or one after a removal that took everything).
    bool beforeAnyChange = false;
    int64_t size = 0;
    // The manifest's creation time (createdAtInstant): the order. The
    // folder's name says local time, which a time-zone change or a rename by
    // the player breaks. A backup with no readable time is left out of the
    // plan: never taken, and no kept place is its.
    std::optional<int64_t> createdAt;
};

struct RetentionPlan {
    std::vector<size_t> remove;  // indexes of the candidates that go, newest first
    std::vector<size_t> pinned;  // kept although older than the newest kept: each target's first
    int64_t freed = 0;           // the sizes of those that go
};

// For each target (its backups with a creation time): the keep newest stay, and so does its oldest backup taken
// before any change; where no backup is known to be from before the first
// change (that one was deleted by hand, or never came over), its oldest stays
// in its place, the nearest there is to what the player had. keep is at least 1.
RetentionPlan planBackupRetention(const std::vector<RetentionCandidate>& backups, size_t keep);

// An RFC 3339 time with its offset ("2026-05-01T09:30:00.123+09:00", "...Z")
// as microseconds since 1970 in UTC, so that times written under different
// offsets compare; none for anything else.
std::optional<int64_t> createdAtInstant(std::string_view text);

// A size as a player reads it: "512 B", "1.5 KB", "12.0 MB", "2.3 GB"
// (units of 1024).
std::string sizeText(int64_t bytes);

}  // namespace d2r
