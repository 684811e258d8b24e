#include "binding.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <sys/types.h>
#endif

namespace threadtest {

uint64_t SystemBinding(uint64_t a_u64ThreadId) {
#if defined(_WIN32)
    HANDLE thread =
        ::OpenThread(THREAD_QUERY_INFORMATION | THREAD_SET_INFORMATION, FALSE, static_cast<DWORD>(a_u64ThreadId));
    if (!thread) return 0;
    // Windows gives a thread's mask only as the answer to setting one: every
    // processor of the process goes in, and the old mask straight back.
    DWORD_PTR process = 0, system = 0;
    DWORD_PTR old = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        old = ::SetThreadAffinityMask(thread, process);
        if (old) ::SetThreadAffinityMask(thread, old);
    }
    ::CloseHandle(thread);
    return old;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(static_cast<pid_t>(a_u64ThreadId), sizeof(set), &set) != 0) return 0;
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
    return mask;
#endif
}

}  // namespace threadtest
