// Time records, the 17-digit time stamp, and sleeping.
#pragma once
#include <cstdint>

#include "os/include/os_types.h"

// a_i64Seconds 0: the current local time; else seconds since 1970 UTC shown
// in local time.
EOSSTS OsTimeLocal(OsTimeRecord* a_ptimerecord, int64_t a_i64Seconds = 0);
EOSSTS OsTimeSystem(OsTimeRecord* a_ptimerecord);
int64_t OsTimeNow();
void OsSleep(int32_t a_i32Milliseconds);
// Writes "YYYYMMDDhhmmssmmm"; a_i32Size must be at least 19.
EOSSTS OsTimeToString(const OsTimeRecord* a_ptimerecord, char* a_szTime, int32_t a_i32Size);
// Milliseconds from the second record to the first.
int64_t OsTimeCompare(const OsTimeRecord* a_ptimerecordFirst, const OsTimeRecord* a_ptimerecordSecond);
