// A calendar moment, laid out field for field like the Win32 SYSTEMTIME.
#pragma once
#include <cstdint>

struct OsTimeRecord {
    uint16_t wYear;
    uint16_t wMonth;      // 1 to 12
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;        // 1 to 31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(OsTimeRecord) == 16, "time record must match SYSTEMTIME");

// "YYYYMMDDhhmmssmmm" plus the terminator.
constexpr int OS_TIMESTAMP_LENGTH = 17;
