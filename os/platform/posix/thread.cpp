#include "os/platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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

bool ThreadExists(uint64_t a_u64ThreadId) {
    if (a_u64ThreadId == 0) return false;
    // Signal 0 checks only that the thread is there; threads reap themselves
    // at exit, so an ended thread answers "no such thread".
    long rc = ::syscall(SYS_tgkill, static_cast<long>(::getpid()), static_cast<long>(a_u64ThreadId), 0L);
    return rc == 0 || errno == EPERM;
}

}  // namespace osplat
