// The portable half of the clock: calendar arithmetic and the test override.
#include "os/platform/clock.h"

#include <atomic>

#include "os/platform/error.h"

namespace osplat {

namespace {

std::atomic<bool> s_bPinned{false};
std::atomic<int64_t> s_i64PinnedMilliseconds{0};
std::atomic<int32_t> s_i32PinnedOffsetMinutes{0};

constexpr int64_t SECONDS_PER_DAY = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
constexpr uint64_t TICKS_PER_MILLISECOND = 10000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t a_year, unsigned a_month, unsigned a_day) {
    a_year -= a_month <= 2;
    const int64_t era = (a_year >= 0 ? a_year : a_year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(a_year - era * 400);
    const unsigned doy = (153 * (a_month > 2 ? a_month - 3 : a_month + 9) + 2) / 5 + a_day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t a_days, int64_t& a_year, unsigned& a_month, unsigned& a_day) {
    a_days += 719468;
    const int64_t era = (a_days >= 0 ? a_days : a_days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(a_days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    a_day = doy - (153 * mp + 2) / 5 + 1;
    a_month = mp < 10 ? mp + 3 : mp - 9;
    a_year = static_cast<int64_t>(yoe) + era * 400 + (a_month <= 2);
}

bool IsLeap(unsigned a_year) { return (a_year % 4 == 0 && a_year % 100 != 0) || a_year % 400 == 0; }

unsigned DaysInMonth(unsigned a_year, unsigned a_month) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return a_month == 2 && IsLeap(a_year) ? 29 : days[a_month - 1];
}

int64_t FloorDiv(int64_t a_value, int64_t a_divisor) {
    int64_t q = a_value / a_divisor;
    return (a_value % a_divisor != 0 && (a_value < 0) != (a_divisor < 0)) ? q - 1 : q;
}

// Milliseconds since 1970 as calendar fields; false outside the years 1601 to 30827.
bool CalendarFromEpochMilliseconds(int64_t a_i64Milliseconds, CalendarTime& a_time) {
    int64_t days = FloorDiv(a_i64Milliseconds, SECONDS_PER_DAY * 1000);
    int64_t rest = a_i64Milliseconds - days * SECONDS_PER_DAY * 1000;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1601 || year > 30827) return false;
    a_time.year = static_cast<uint16_t>(year);
    a_time.month = static_cast<uint16_t>(month);
    a_time.day = static_cast<uint16_t>(day);
    // 1970-01-01 was a Thursday.
    a_time.dayOfWeek = static_cast<uint16_t>((days % 7 + 7 + 4) % 7);
    a_time.hour = static_cast<uint16_t>(rest / 3600000);
    a_time.minute = static_cast<uint16_t>(rest / 60000 % 60);
    a_time.second = static_cast<uint16_t>(rest / 1000 % 60);
    a_time.milliseconds = static_cast<uint16_t>(rest % 1000);
    return true;
}

void Fill(int64_t a_i64Milliseconds, CalendarTime& a_time) {
    if (!CalendarFromEpochMilliseconds(a_i64Milliseconds, a_time)) a_time = CalendarTime{1601, 1, 1, 1, 0, 0, 0, 0};
}

}  // namespace

void SetClockOverride(const ClockOverride* a_poverride) {
    if (!a_poverride) {
        s_bPinned.store(false);
        return;
    }
    s_i64PinnedMilliseconds.store(a_poverride->i64EpochMilliseconds);
    s_i32PinnedOffsetMinutes.store(a_poverride->i32LocalOffsetMinutes);
    s_bPinned.store(true);
}

int64_t ClockEpochMilliseconds() {
    if (s_bPinned.load(std::memory_order_relaxed)) return s_i64PinnedMilliseconds.load();
    return NativeEpochMilliseconds();
}

void ClockUtcNow(CalendarTime& a_time) { Fill(ClockEpochMilliseconds(), a_time); }

void ClockLocalNow(CalendarTime& a_time) {
    int64_t now = ClockEpochMilliseconds();
    int32_t offset = 0;
    if (s_bPinned.load(std::memory_order_relaxed))
        offset = s_i32PinnedOffsetMinutes.load() * 60;
    else if (!NativeLocalOffsetSeconds(FloorDiv(now, 1000), offset))
        offset = 0;
    Fill(now + int64_t{offset} * 1000, a_time);
}

bool ClockLocalFromEpoch(int64_t a_i64Seconds, CalendarTime& a_time) {
    int32_t offset = 0;
    // The range of the runtime library's 64-bit conversion (1970 to the end of 3000), on every
    // system alike.
    constexpr int64_t LAST = INT64_C(32535215999);
    bool ok = a_i64Seconds >= 0 && a_i64Seconds <= LAST;
    if (ok) {
        if (s_bPinned.load(std::memory_order_relaxed))
            offset = s_i32PinnedOffsetMinutes.load() * 60;
        else
            ok = NativeLocalOffsetSeconds(a_i64Seconds, offset);
    }
    if (ok) ok = CalendarFromEpochMilliseconds((a_i64Seconds + offset) * 1000, a_time);
    if (!ok) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    a_time.milliseconds = 0;
    return true;
}

void ClockSleep(uint32_t a_u32Milliseconds) { NativeSleep(a_u32Milliseconds); }

bool ClockCalendarToFileTime(const CalendarTime& a_time, uint64_t& a_u64FileTime) {
    a_u64FileTime = 0;
    const CalendarTime& t = a_time;
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        t.milliseconds > 999) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int64_t days = DaysFromCivil(t.year, t.month, t.day) + DAYS_1601_TO_1970;
    uint64_t milliseconds = static_cast<uint64_t>(days) * SECONDS_PER_DAY * 1000 +
                            ((uint64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
    a_u64FileTime = milliseconds * TICKS_PER_MILLISECOND;
    return true;
}

bool ClockFileTimeToCalendar(uint64_t a_u64FileTime, CalendarTime& a_time) {
    // Windows refuses file times with the top bit set.
    if (a_u64FileTime > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int64_t milliseconds = static_cast<int64_t>(a_u64FileTime / TICKS_PER_MILLISECOND) -
                           DAYS_1601_TO_1970 * SECONDS_PER_DAY * 1000;
    if (!CalendarFromEpochMilliseconds(milliseconds, a_time)) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace osplat
