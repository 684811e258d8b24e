/*
 * Reads the system's UTC clock, works out the local offset for a given moment and sleeps, using
 * the Windows API and the C runtime.
 */
#include <windows.h>

#include <time.h>

#include "os/platform/clock.h"

namespace osplat {

int64_t NativeEpochMilliseconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Ticks are 100 ns long, so 10000 make a millisecond; the constant is the span from 1601,
    // where FILETIME starts, to 1970.
    return static_cast<int64_t>(ticks / 10000) - INT64_C(11644473600000);
}

bool NativeLocalOffsetSeconds(int64_t a_i64EpochSeconds, int32_t& a_i32Offset) {
    a_i32Offset = 0;
    __time64_t seconds = a_i64EpochSeconds;
    struct tm local {};
    if (_localtime64_s(&local, &seconds) != 0) return false;
    // The local fields read back as if they were universal time give the offset.
    __time64_t asUtc = _mkgmtime64(&local);
    if (asUtc == -1) return false;
    // One hour east of UTC, second 0 reads as 01:00 local, which taken as UTC is 3600: the offset
    // is positive to the east.
    a_i32Offset = static_cast<int32_t>(asUtc - seconds);
    return true;
}

void NativeSleep(uint32_t a_u32Milliseconds) { Sleep(a_u32Milliseconds); }

}  // namespace osplat
