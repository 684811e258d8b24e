// File times (100 ns units since 1601-01-01 UTC) and calendar records.
#pragma once
#include <cstdint>

#include "os/include/timerecord.h"

void OsFileTimeToRecord(uint64_t a_u64FileTime, OsTimeRecord* a_ptimerecord);
uint64_t OsFileTimeFromRecord(const OsTimeRecord* a_ptimerecord);
