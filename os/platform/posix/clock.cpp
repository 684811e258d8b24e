#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "os/platform/clock.h"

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
    // A layer thread asked to end may be cancelled while it sleeps (and only
    // in the layer's waits): nothing is held here.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    pthread_setcancelstate(previous, nullptr);
}

}  // namespace osplat
