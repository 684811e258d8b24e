#include "os/platform/thread.h"

#include <windows.h>

namespace osplat {

bool SetThreadAffinity(uint64_t a_u64Mask) {
    return ::SetThreadAffinityMask(::GetCurrentThread(), static_cast<DWORD_PTR>(a_u64Mask)) != 0;
}

bool ThreadExists(uint64_t a_u64ThreadId) {
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(a_u64ThreadId));
    if (!thread) return false;
    ::CloseHandle(thread);
    return true;
}

}  // namespace osplat
