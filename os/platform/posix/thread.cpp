#include "os/platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

bool SetThreadAffinity(uint64_t a_u64Mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (a_u64Mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    int rc = pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    if (rc != 0) {
        SetLastError(WinErrorFromErrno(rc));
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
