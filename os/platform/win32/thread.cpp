#include "os/platform/thread.h"

#include <windows.h>

namespace osplat {

bool SetThreadAffinity(uint64_t a_u64Mask) {
    return ::SetThreadAffinityMask(::GetCurrentThread(), static_cast<DWORD_PTR>(a_u64Mask)) != 0;
}

bool ThreadExists(uint64_t a_u64ThreadId) {
    if (a_u64ThreadId == 0) return false;
    HANDLE h = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(a_u64ThreadId));
    if (!h) return false;
    // A thread that has ended can still be opened while a handle to it is
    // held elsewhere; only a thread whose handle is not signalled still runs.
    bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

}  // namespace osplat
