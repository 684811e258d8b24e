#include "os/file/file.h"

namespace {

constexpr uint64_t TICKS_PER_MS = 10000;
constexpr int64_t DAYS_1601_TO_1970 = 134774;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t a_i64Days, int* a_piYear, unsigned* a_puMonth, unsigned* a_puDay) {
    a_i64Days += 719468;
    int64_t era = (a_i64Days >= 0 ? a_i64Days : a_i64Days - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(a_i64Days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = static_cast<int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *a_puDay = doy - (153 * mp + 2) / 5 + 1;
    *a_puMonth = mp < 10 ? mp + 3 : mp - 9;
    *a_piYear = static_cast<int>(year + (*a_puMonth <= 2));
}

int64_t DaysFromCivil(int a_iYear, unsigned a_uMonth, unsigned a_uDay) {
    a_iYear -= a_uMonth <= 2;
    int64_t era = (a_iYear >= 0 ? a_iYear : a_iYear - 399) / 400;
    unsigned yoe = static_cast<unsigned>(a_iYear - era * 400);
    unsigned doy = (153 * (a_uMonth > 2 ? a_uMonth - 3 : a_uMonth + 9) + 2) / 5 + a_uDay - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

void OsFileTimeToRecord(uint64_t a_u64FileTime, OsTimeRecord* a_ptimerecord) {
    uint64_t ms = a_u64FileTime / TICKS_PER_MS;
    int64_t days = static_cast<int64_t>(ms / 86400000ULL);
    uint64_t msOfDay = ms % 86400000ULL;
    int year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days - DAYS_1601_TO_1970, &year, &month, &day);
    a_ptimerecord->wYear = static_cast<uint16_t>(year);
    a_ptimerecord->wMonth = static_cast<uint16_t>(month);
    a_ptimerecord->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    a_ptimerecord->wDay = static_cast<uint16_t>(day);
    a_ptimerecord->wHour = static_cast<uint16_t>(msOfDay / 3600000);
    a_ptimerecord->wMinute = static_cast<uint16_t>(msOfDay / 60000 % 60);
    a_ptimerecord->wSecond = static_cast<uint16_t>(msOfDay / 1000 % 60);
    a_ptimerecord->wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
}

uint64_t OsFileTimeFromRecord(const OsTimeRecord* a_ptimerecord) {
    int64_t days = DaysFromCivil(a_ptimerecord->wYear, a_ptimerecord->wMonth, a_ptimerecord->wDay) + DAYS_1601_TO_1970;
    if (days < 0) return 0;
    uint64_t ms = static_cast<uint64_t>(days) * 86400000ULL + a_ptimerecord->wHour * 3600000ULL +
                  a_ptimerecord->wMinute * 60000ULL + a_ptimerecord->wSecond * 1000ULL + a_ptimerecord->wMilliseconds;
    return ms * TICKS_PER_MS;
}
