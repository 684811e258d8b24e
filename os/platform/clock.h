// The clock: the current moment in universal and local time, local calendar time of a stored
// seconds value, the 64-bit file time, and sleeping.
//
// Tests pin the clock with SetClockOverride: while an override is set, "now" is its fixed
// instant (it does not advance, sleeping still sleeps) and local time everywhere, the
// conversion of stored seconds included, is universal time plus its fixed offset, so results
// do not depend on the machine's time zone. SetClockOverride(nullptr) restores the real clock.
#pragma once
#include <cstdint>

#include "os/include/timerecord.h"

namespace osplat {

// A calendar moment, field for field like the layer's time record and the Win32 SYSTEMTIME.
struct CalendarTime {
    uint16_t year;
    uint16_t month;      // 1 to 12
    uint16_t dayOfWeek;  // 0 = Sunday
    uint16_t day;        // 1 to 31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

struct ClockOverride {
    int64_t i64EpochMilliseconds;   // the pinned instant, milliseconds since 1970-01-01 00:00 UTC
    int32_t i32LocalOffsetMinutes;  // local time = universal time + this
};

void SetClockOverride(const ClockOverride* a_poverride);

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t ClockEpochMilliseconds();
void ClockUtcNow(CalendarTime& a_time);
void ClockLocalNow(CalendarTime& a_time);
// Seconds since 1970 UTC as local calendar time, milliseconds 0; false (last error 87) outside
// the runtime library's range (0 to the end of the year 3000 UTC) on every system alike.
bool ClockLocalFromEpoch(int64_t a_i64Seconds, CalendarTime& a_time);
void ClockSleep(uint32_t a_u32Milliseconds);

// 100-nanosecond units since 1601-01-01 00:00 UTC <-> calendar fields, as Windows counts them
// (years 1601 to 30827). The day of the week is ignored going in and filled coming out; false
// (last error 87) for a field out of range, such as a 30th of February.
bool ClockCalendarToFileTime(const CalendarTime& a_time, uint64_t& a_u64FileTime);
bool ClockFileTimeToCalendar(uint64_t a_u64FileTime, CalendarTime& a_time);

// Back-end primitives behind the functions above (posix/clock.cpp, win32/clock.cpp).
int64_t NativeEpochMilliseconds();
// The local offset from universal time in seconds at that instant; false when unknown.
bool NativeLocalOffsetSeconds(int64_t a_i64EpochSeconds, int32_t& a_i32Offset);
void NativeSleep(uint32_t a_u32Milliseconds);

// The layer's time record and the calendar moment, field for field.
inline OsTimeRecord ToTimeRecord(const CalendarTime& a_time) {
    return OsTimeRecord{a_time.year, a_time.month,  a_time.dayOfWeek, a_time.day,
                        a_time.hour, a_time.minute, a_time.second,    a_time.milliseconds};
}
inline CalendarTime FromTimeRecord(const OsTimeRecord& a_record) {
    return CalendarTime{a_record.wYear, a_record.wMonth,  a_record.wDayOfWeek, a_record.wDay,
                        a_record.wHour, a_record.wMinute, a_record.wSecond,    a_record.wMilliseconds};
}

}  // namespace osplat
