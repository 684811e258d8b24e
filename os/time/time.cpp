#define OS_LOG_UNIT "os_time"  // the unit name its log lines have always carried
#include "os/time/time.h"

#include <cstring>

#include "os/log/log.h"
#include "os/platform/clock.h"
#include "os/string/sstr.h"

static_assert(sizeof(OsTimeRecord) == sizeof(osplat::CalendarTime), "time record and calendar time differ");

EOSSTS OsTimeLocal(OsTimeRecord* a_ptimerecord, int64_t a_i64Seconds) {
    if (!a_ptimerecord) {
        OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
        return EOSSTS_INVALIDARG;
    }
    osplat::CalendarTime time{};
    if (a_i64Seconds == 0) {
        osplat::ClockLocalNow(time);
    } else if (!osplat::ClockLocalFromEpoch(a_i64Seconds, time)) {
        OSLOG(OS_LOG_ERROR, "localtime failed...");
        return EOSSTS_FAILURE;
    }
    *a_ptimerecord = osplat::ToTimeRecord(time);
    return EOSSTS_SUCCESS;
}

EOSSTS OsTimeSystem(OsTimeRecord* a_ptimerecord) {
    if (!a_ptimerecord) {
        OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
        return EOSSTS_INVALIDARG;
    }
    osplat::CalendarTime time{};
    osplat::ClockUtcNow(time);
    *a_ptimerecord = osplat::ToTimeRecord(time);
    return EOSSTS_SUCCESS;
}

int64_t OsTimeNow() {
    int64_t milliseconds = osplat::ClockEpochMilliseconds();
    return milliseconds >= 0 ? milliseconds / 1000 : -((999 - milliseconds) / 1000);
}

void OsSleep(int32_t a_i32Milliseconds) {
    if (a_i32Milliseconds >= 0) osplat::ClockSleep(static_cast<uint32_t>(a_i32Milliseconds));
}

EOSSTS OsTimeToString(const OsTimeRecord* a_ptimerecord, char* a_szTime, int32_t a_i32Size) {
    if (!a_szTime) {
        OSLOG(OS_LOG_ASSERT, "a_szTime is null...");
        return EOSSTS_FAILURE;
    }
    if (a_i32Size <= 18) {
        OSLOG(OS_LOG_ASSERT, "a_lTimeSize must be at least 18...%d", a_i32Size);
        return EOSSTS_FAILURE;
    }
    std::memset(a_szTime, 0, static_cast<size_t>(a_i32Size));
    if (!a_ptimerecord) {
        OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
        return EOSSTS_INVALIDARG;
    }
    // The capacity keeps the last byte zero whatever happens.
    int n = SStrPrintf(a_szTime, static_cast<uint32_t>(a_i32Size - 1), "%.4d%.2d%.2d%.2d%.2d%.2d%.3d",
                       a_ptimerecord->wYear, a_ptimerecord->wMonth, a_ptimerecord->wDay, a_ptimerecord->wHour,
                       a_ptimerecord->wMinute, a_ptimerecord->wSecond, a_ptimerecord->wMilliseconds);
    return n < 0 ? EOSSTS_FAILURE : EOSSTS_SUCCESS;
}

int64_t OsTimeCompare(const OsTimeRecord* a_ptimerecordFirst, const OsTimeRecord* a_ptimerecordSecond) {
    if (!a_ptimerecordFirst || !a_ptimerecordSecond) {
        OSLOG(OS_LOG_ASSERT, "argument is null...");
        return -1;
    }
    const OsTimeRecord& a = *a_ptimerecordFirst;
    const OsTimeRecord& b = *a_ptimerecordSecond;
    if (a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay) {
        int32_t difference =
            ((static_cast<int32_t>(a.wHour - b.wHour) * 60 + (a.wMinute - b.wMinute)) * 60 + (a.wSecond - b.wSecond)) *
                1000 +
            (a.wMilliseconds - b.wMilliseconds);
        return difference;
    }
    uint64_t first = 0, second = 0;
    if (!osplat::ClockCalendarToFileTime(osplat::FromTimeRecord(a), first) ||
        !osplat::ClockCalendarToFileTime(osplat::FromTimeRecord(b), second)) {
        // Never subtract counts that were not computed.
        OSLOG(OS_LOG_ERROR, "SystemTimeToFileTime failed...");
        return -1;
    }
    return (static_cast<int64_t>(first) - static_cast<int64_t>(second)) / 10000;
}

EOSSTS OsTimeToFileTime(const OsTimeRecord* a_ptimerecord, uint64_t* a_pu64FileTime) {
    if (!a_ptimerecord || !a_pu64FileTime) {
        OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::ClockCalendarToFileTime(osplat::FromTimeRecord(*a_ptimerecord), *a_pu64FileTime)) {
        OSLOG(OS_LOG_ERROR, "SystemTimeToFileTime failed...");
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS OsTimeFromFileTime(uint64_t a_u64FileTime, OsTimeRecord* a_ptimerecord) {
    if (!a_ptimerecord) {
        OSLOG(OS_LOG_ERROR, "a_ptimerecord is NULL...");
        return EOSSTS_INVALIDARG;
    }
    osplat::CalendarTime time{};
    if (!osplat::ClockFileTimeToCalendar(a_u64FileTime, time)) {
        OSLOG(OS_LOG_ERROR, "FileTimeToSystemTime failed...");
        return EOSSTS_FAILURE;
    }
    *a_ptimerecord = osplat::ToTimeRecord(time);
    return EOSSTS_SUCCESS;
}
