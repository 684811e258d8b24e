#include <errno.h>
#include <time.h>

#include "os/platform/clock.h"
#include "os/platform/posix/cancel.h"

namespace osplat {


int64_t NativeEpochMilliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool NativeLocalOffsetSeconds(int64_t a_i64EpochSeconds, int32_t& a_i32Offset) {
    a_i32Offset = 0;
    time_t seconds = static_cast<time_t>(a_i64EpochSeconds);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return false;
    a_i32Offset = static_cast<int32_t>(local.tm_gmtoff);
    return true;
}

void NativeSleep(uint32_t a_u32Milliseconds) {
    struct timespec wait {};
    wait.tv_sec = static_cast<time_t>(a_u32Milliseconds / 1000);
    wait.tv_nsec = static_cast<long>(a_u32Milliseconds % 1000) * 1000000;
    // A layer thread asked to end does so in its sleep.
    if (LayerThreadSleep(a_u32Milliseconds)) return;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace osplat
