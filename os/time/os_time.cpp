// Placeholder time service until the clock reaches the platform seam.
#include "os/time/os_time.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "os/string/os_sstr.h"

EOSSTS OsTimeLocal(OsTimeRecord* a_ptimerecord, int64_t) {
    if (!a_ptimerecord) return EOSSTS_INVALIDARG;
    std::memset(a_ptimerecord, 0, sizeof(*a_ptimerecord));
    return EOSSTS_SUCCESS;
}

EOSSTS OsTimeSystem(OsTimeRecord* a_ptimerecord) { return OsTimeLocal(a_ptimerecord, 0); }

int64_t OsTimeNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void OsSleep(int32_t a_i32Milliseconds) {
    if (a_i32Milliseconds >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(a_i32Milliseconds));
}

EOSSTS OsTimeToString(const OsTimeRecord* a_ptimerecord, char* a_szTime, int32_t a_i32Size) {
    if (!a_ptimerecord || !a_szTime || a_i32Size <= 18) return EOSSTS_FAILURE;
    std::memset(a_szTime, 0, static_cast<size_t>(a_i32Size));
    SStrPrintf(a_szTime, static_cast<uint32_t>(a_i32Size - 1), "%04d%02d%02d%02d%02d%02d%03d", a_ptimerecord->wYear,
               a_ptimerecord->wMonth, a_ptimerecord->wDay, a_ptimerecord->wHour, a_ptimerecord->wMinute,
               a_ptimerecord->wSecond, a_ptimerecord->wMilliseconds);
    return EOSSTS_SUCCESS;
}

int64_t OsTimeCompare(const OsTimeRecord*, const OsTimeRecord*) { return -1; }
