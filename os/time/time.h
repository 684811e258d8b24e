// Time records, the 17-digit time stamp, the 64-bit file time, and sleeping. The clock comes
// through the platform (osplat::SetClockOverride pins it for tests).
#pragma once
#include <cstdint>

#include "os/include/types.h"

// a_i64Seconds 0: the current local time, milliseconds included; else seconds since 1970 UTC
// shown in local time, milliseconds 0. 3 for a null record, 1 when the value cannot be shown
// (before 1970 or after 3000).
EOSSTS OsTimeLocal(OsTimeRecord* a_ptimerecord, int64_t a_i64Seconds = 0);
// The current universal time.
EOSSTS OsTimeSystem(OsTimeRecord* a_ptimerecord);
// Seconds since 1970-01-01 00:00 UTC.
int64_t OsTimeNow();
// A negative value returns at once.
void OsSleep(int32_t a_i32Milliseconds);
// Writes "YYYYMMDDhhmmssmmm" into a zero-filled destination; a_i32Size must be at least 19.
EOSSTS OsTimeToString(const OsTimeRecord* a_ptimerecord, char* a_szTime, int32_t a_i32Size);
// Milliseconds from the second record to the first (first minus second); -1 (logged) for a
// null record or a record that is no valid date.
int64_t OsTimeCompare(const OsTimeRecord* a_ptimerecordFirst, const OsTimeRecord* a_ptimerecordSecond);
// The record as 100-nanosecond units since 1601-01-01 00:00 (the day of the week is ignored),
// and back (the day of the week is filled).
EOSSTS OsTimeToFileTime(const OsTimeRecord* a_ptimerecord, uint64_t* a_pu64FileTime);
EOSSTS OsTimeFromFileTime(uint64_t a_u64FileTime, OsTimeRecord* a_ptimerecord);
