/*
 * Turns the system clock into text, and stored time text back into local time. Offsets are worked
 * out on FILETIME ticks of 100 ns, 600000000 to a minute, while SYSTEMTIME supplies the calendar
 * fields. Where a time-zone conversion fails, the UTC fields stand in for the local ones. The
 * functions share no state and need no order of calls.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"

namespace d2r {

std::string timestampName() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u_%02u%02u%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return buf;
}

std::string rfc3339Now() {
    FILETIME utcFt;
    GetSystemTimePreciseAsFileTime(&utcFt);
    FILETIME localFt;
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&utcFt, &utc);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    SystemTimeToFileTime(&local, &localFt);
    auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    // FileTimeToSystemTime drops sub-millisecond ticks; keep them for the fraction.
    long long utcTicks = ticks(utcFt);
    long long subMs = utcTicks % 10000;
    // The sub-millisecond ticks come off first because localFt has none: at +09:00 the difference
    // is then exactly 540 minutes, where leaving them in would truncate it to 539.
    long long offsetMin = (ticks(localFt) - (utcTicks - subMs)) / 600000000LL;
    long long fraction = static_cast<long long>(local.wMilliseconds) * 10000 + subMs;  // 100 ns units, 7 digits
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                          local.wHour, local.wMinute, local.wSecond);
    std::string out(buf, static_cast<size_t>(n));
    if (fraction != 0) {
        char frac[16];
        // Padding keeps the leading zeros that give the digits their place: 5 ms is 50000 ticks,
        // printed as 0050000 and trimmed to .005.
        std::snprintf(frac, sizeof frac, "%07lld", fraction);
        std::string f = frac;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += "." + f;
    }
    if (offsetMin == 0) {
        out += "Z";
    } else {
        char off[16];
        long long a = offsetMin < 0 ? -offsetMin : offsetMin;
        // The sign is printed apart from the size, so -30 minutes gives -00:30 and does not lose
        // its sign in a zero hour.
        std::snprintf(off, sizeof off, "%c%02lld:%02lld", offsetMin < 0 ? '-' : '+', a / 60, a % 60);
        out += off;
    }
    return out;
}

std::string localTimeText(const std::string& t) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    int used = 0;
    // %n does not count towards the six; used must be 19, so a short field, as in
    // 2024-1-05T10:20:30 (18), is refused.
    if (std::sscanf(t.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 || used != 19)
        return "";
    size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        ++at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    }
    long long offsetMin = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        unsigned oh = 0, om = 0;
        if (std::sscanf(t.c_str() + at + 1, "%2u:%2u", &oh, &om) != 2 || oh > 23 || om > 59) return "";
        offsetMin = (t[at] == '-' ? -1 : 1) * static_cast<long long>(oh * 60 + om);
        at += 6;
    } else {
        return "";
    }
    if (at != t.size()) return "";
    SYSTEMTIME given{};
    given.wYear = static_cast<WORD>(y);
    given.wMonth = static_cast<WORD>(mo);
    given.wDay = static_cast<WORD>(d);
    given.wHour = static_cast<WORD>(h);
    given.wMinute = static_cast<WORD>(mi);
    given.wSecond = static_cast<WORD>(sec);
    FILETIME ft;
    // Refuses impossible dates such as month 13 or 30 February, which the scan lets through.
    if (!SystemTimeToFileTime(&given, &ft)) return "";
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 18:00 at +09:00 loses 540 minutes and becomes 09:00; a negative offset wraps in unsigned
    // arithmetic and so is added.
    u.QuadPart -= static_cast<unsigned long long>(offsetMin * 600000000LL);  // to UTC
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&ft, &utc)) return "";
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute, local.wSecond);
    return buf;
}

}  // namespace d2r
