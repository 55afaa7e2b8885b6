/*
 * Plans which backups a cleanup takes and holds the two conversions around that: a manifest time
 * into one comparable number, and a byte count into text. The plan groups candidates by target,
 * sorts each group newest first and takes what lies past the kept count, except one pinned backup.
 * Its results are indexes into the caller's vector, so they mean something only while that vector
 * keeps its order.
 */
#include "installer/store/backup_retention.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace d2r {

namespace {

// Newest first: by creation time, then backwards by name (the order the
// listing uses between equal times).
bool newerThan(const RetentionCandidate& a, const RetentionCandidate& b) {
    // Both times must be present, as they are dereferenced unchecked; planBackupRetention admits
    // only candidates that have one.
    if (*a.createdAt != *b.createdAt) return *a.createdAt > *b.createdAt;
    return a.name > b.name;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and
    // so day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Exactly n digits at pos, as a number.
std::optional<int> digitsAt(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return std::nullopt;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<int64_t> createdAtInstant(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    auto year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
    auto hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
    // The digits are tested first: a second found at 17 proves at least 19 characters, which keeps
    // the fixed indexes in range.
    if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' ||
        (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    // Second 60 admits a leap second, which gives the same instant as the next minute's 00.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    size_t pos = 19;
    int64_t micros = 0;  // finer digits are dropped: two backups are never that close
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t digits = 0;
        for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++digits)
            if (digits < 6) micros = micros * 10 + (s[pos] - '0');
        if (digits == 0) return std::nullopt;
        // Pads a short fraction to microseconds: ".123" is read as 123 and becomes 123000.
        for (; digits < 6; ++digits) micros *= 10;
    }
    int64_t offset = 0;  // seconds east of UTC
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        auto oh = digitsAt(s, pos + 1, 2), om = digitsAt(s, pos + 4, 2);
        if (!oh || !om || pos + 3 >= s.size() || s[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        offset = (*oh * 3600 + *om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // The offset is subtracted to reach UTC: 09:30 at +09:00 is 00:30Z.
    const int64_t seconds = daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
                            *hour * 3600 + *minute * 60 + *second - offset;
    return seconds * 1000000 + micros;
}

RetentionPlan planBackupRetention(const std::vector<RetentionCandidate>& backups, size_t keep) {
    keep = std::max<size_t>(keep, 1);
    std::map<std::string, std::vector<size_t>> byTarget;
    for (size_t i = 0; i < backups.size(); ++i)
        if (backups[i].createdAt) byTarget[backups[i].target].push_back(i);

    RetentionPlan plan;
    for (auto& [target, group] : byTarget) {
        std::sort(group.begin(), group.end(),
                  [&](size_t a, size_t b) { return newerThan(backups[a], backups[b]); });
        if (group.size() <= keep) continue;
        // The oldest stands in unless the walk from the old end meets a backup from before any
        // change.
        size_t first = group.back();
        for (auto it = group.rbegin(); it != group.rend(); ++it) {
            if (backups[*it].beforeAnyChange) {
                first = *it;
                break;
            }
        }
        // With keep 2 and A to E newest first, D being the pinned one, C and E go. If the pinned
        // one is among the newest kept, everything past them goes and nothing is listed as pinned.
        for (size_t at = keep; at < group.size(); ++at) {
            const size_t i = group[at];
            if (i == first) {
                plan.pinned.push_back(i);
                continue;
            }
            plan.remove.push_back(i);
            plan.freed += backups[i].size;
        }
    }
    // Indexes were added target by target, so newest first across targets needs a second sort.
    std::sort(plan.remove.begin(), plan.remove.end(),
              [&](size_t a, size_t b) { return newerThan(backups[a], backups[b]); });
    return plan;
}

std::string sizeText(int64_t bytes) {
    if (bytes < 1024) return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    // Tenths, rounded, in whole numbers: no locale in the way.
    int64_t tenths = 0;
    size_t u = 0;
    for (int64_t scale = 1024;; scale *= 1024, ++u) {
        tenths = (bytes * 10 + scale / 2) / scale;
        // 10240 tenths would read "1024.0", so the next unit takes over: 1048575 bytes become "1.0
        // MB".
        if (tenths < 10240 || u + 1 == std::size(units)) break;
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[u];
}

}  // namespace d2r
