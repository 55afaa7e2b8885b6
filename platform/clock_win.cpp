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
    long long offsetMin = (ticks(localFt) - (utcTicks - subMs)) / 600000000LL;
    long long fraction = static_cast<long long>(local.wMilliseconds) * 10000 + subMs;  // 100 ns units, 7 digits
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                          local.wHour, local.wMinute, local.wSecond);
    std::string out(buf, static_cast<size_t>(n));
    if (fraction != 0) {
        char frac[16];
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
        std::snprintf(off, sizeof off, "%c%02lld:%02lld", offsetMin < 0 ? '-' : '+', a / 60, a % 60);
        out += off;
    }
    return out;
}

}  // namespace d2r
