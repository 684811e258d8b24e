/*
 * Wraps the Win32 global heap, virtual memory and heap checks behind 64-bit sizes. The allocators
 * refuse a size that does not fit SIZE_T, and report failure by null or false with the reason in
 * the last error. Global blocks and virtual blocks are separate families, so each must be released
 * by its own free function.
 */
#include "os/platform/memory.h"

#include <windows.h>

namespace osplat {

void* GlobalAllocBlock(uint64_t a_u64Bytes, bool a_bMovable) {
    // The round trip detects truncation in a 32-bit build, where 0x100000010 would otherwise
    // become a 16-byte request.
    if (static_cast<SIZE_T>(a_u64Bytes) != a_u64Bytes) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A movable block yields a handle, not an address; GlobalLockBlock must turn it into a pointer
    // before use.
    return ::GlobalAlloc(GMEM_ZEROINIT | (a_bMovable ? GMEM_MOVEABLE : 0), static_cast<SIZE_T>(a_u64Bytes));
}

bool GlobalFreeBlock(void* a_hBlock) { return ::GlobalFree(a_hBlock) == nullptr; }

uint64_t GlobalBlockSize(void* a_hBlock) { return ::GlobalSize(a_hBlock); }

void* GlobalLockBlock(void* a_hBlock) { return ::GlobalLock(a_hBlock); }

// For a movable block true means it is still locked; the call that drops the last lock yields
// false with a last error of NO_ERROR.
bool GlobalUnlockBlock(void* a_hBlock) { return ::GlobalUnlock(a_hBlock) != FALSE; }

void* VirtualAllocBlock(uint64_t a_u64Bytes) {
    if (static_cast<SIZE_T>(a_u64Bytes) != a_u64Bytes) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ::VirtualAlloc(nullptr, static_cast<SIZE_T>(a_u64Bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void* ReserveRegion(uint64_t a_u64Bytes) {
    if (a_u64Bytes == 0 || static_cast<SIZE_T>(a_u64Bytes) != a_u64Bytes) {
        ::SetLastError(a_u64Bytes == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Reserves addresses only: touching them faults until pages are committed.
    return ::VirtualAlloc(nullptr, static_cast<SIZE_T>(a_u64Bytes), MEM_RESERVE, PAGE_EXECUTE_READWRITE);
}

// Measures from the page holding the address to the end of the run of pages with equal attributes,
// which may be less than the whole allocation.
bool VirtualRegionSize(const void* a_pv, uint64_t* a_pu64Size) {
    MEMORY_BASIC_INFORMATION info;
    if (!a_pu64Size || ::VirtualQuery(a_pv, &info, sizeof(info)) == 0 || info.State != MEM_COMMIT) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *a_pu64Size = info.RegionSize;
    return true;
}

// Releasing requires size 0 and the base address of the original allocation.
bool VirtualFreeBlock(void* a_pv) { return ::VirtualFree(a_pv, 0, MEM_RELEASE) != FALSE; }

// Protection works on whole pages, so neighbours sharing the first or last page change too.
bool VirtualProtectRegion(void* a_pv, uint64_t a_u64Bytes, bool a_bReadOnly) {
    DWORD old = 0;
    return ::VirtualProtect(a_pv, static_cast<SIZE_T>(a_u64Bytes), a_bReadOnly ? PAGE_READONLY : PAGE_READWRITE,
                            &old) != FALSE;
}

uint32_t AllocationGranularity() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

uint32_t InvalidHeapCount(uint32_t a_u32Max, bool a_bStopAtFirst) {
    HANDLE heaps[64];
    if (a_u32Max > 64) a_u32Max = 64;
    DWORD count = ::GetProcessHeaps(a_u32Max, heaps);
    // The call reports how many heaps exist, which may exceed the array.
    if (count > a_u32Max) count = a_u32Max;
    uint32_t failed = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (::HeapValidate(heaps[i], 0, nullptr)) continue;
        ++failed;
        if (a_bStopAtFirst) break;
    }
    return failed;
}

}  // namespace osplat
