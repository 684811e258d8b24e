#include "os/platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

// Every global block carries this header; the caller's memory follows it,
// so it keeps the heap's alignment.
struct alignas(std::max_align_t) GlobalHeader {
    uint64_t u64Size;
    uint32_t u32Magic;
    uint32_t u32Locks;
};
constexpr uint32_t kGlobalMagic = 0x474d454d;
// Blocks never move here, so a movable handle is its memory's address with
// a bit the heap never sets, telling it from a fixed block's pointer.
constexpr uintptr_t kMovableTag = 0x4;

GlobalHeader* HeaderOf(void* a_hBlock) {
    if (!a_hBlock) return nullptr;
    auto data = reinterpret_cast<uintptr_t>(a_hBlock) & ~kMovableTag;
    auto* header = reinterpret_cast<GlobalHeader*>(data) - 1;
    return header->u32Magic == kGlobalMagic ? header : nullptr;
}

bool IsMovable(void* a_hBlock) { return (reinterpret_cast<uintptr_t>(a_hBlock) & kMovableTag) != 0; }

uint64_t PageSize() {
    static const uint64_t size = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// mmap cannot be asked how large a region is, so live regions are kept here
// by base address.
std::mutex g_regionsLock;
std::map<uintptr_t, uint64_t> g_regions;

// Whole pages, kept in the live-region map so that only they are ever unmapped.
void* MapRegion(uint64_t a_u64Bytes, int a_iProtection, int a_iFlags) {
    uint64_t page = PageSize();
    if (a_u64Bytes == 0 || a_u64Bytes > SIZE_MAX - page) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t length = (a_u64Bytes + page - 1) / page * page;
    void* region = ::mmap(nullptr, length, a_iProtection, a_iFlags, -1, 0);
    if (region == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_regionsLock);
    g_regions[reinterpret_cast<uintptr_t>(region)] = length;
    return region;
}

}  // namespace

void* GlobalAllocBlock(uint64_t a_u64Bytes, bool a_bMovable) {
    if (a_u64Bytes > SIZE_MAX - sizeof(GlobalHeader)) {
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<GlobalHeader*>(std::calloc(1, sizeof(GlobalHeader) + a_u64Bytes));
    if (!header) {
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    header->u64Size = a_u64Bytes;
    header->u32Magic = kGlobalMagic;
    auto data = reinterpret_cast<uintptr_t>(header + 1);
    return reinterpret_cast<void*>(a_bMovable ? data | kMovableTag : data);
}

bool GlobalFreeBlock(void* a_hBlock) {
    GlobalHeader* header = HeaderOf(a_hBlock);
    if (!header) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    header->u32Magic = 0;
    std::free(header);
    return true;
}

uint64_t GlobalBlockSize(void* a_hBlock) {
    GlobalHeader* header = HeaderOf(a_hBlock);
    if (!header) {
        SetLastError(ERR_INVALID_HANDLE);
        return 0;
    }
    return header->u64Size;
}

void* GlobalLockBlock(void* a_hBlock) {
    GlobalHeader* header = HeaderOf(a_hBlock);
    if (!header) {
        SetLastError(ERR_INVALID_HANDLE);
        return nullptr;
    }
    if (IsMovable(a_hBlock)) ++header->u32Locks;
    return header + 1;
}

bool GlobalUnlockBlock(void* a_hBlock) {
    GlobalHeader* header = HeaderOf(a_hBlock);
    if (!header) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    if (!IsMovable(a_hBlock) || header->u32Locks == 0) {
        SetLastError(158);  // not locked
        return false;
    }
    if (--header->u32Locks == 0) {
        SetLastError(ERR_SUCCESS);
        return false;
    }
    return true;
}

void* VirtualAllocBlock(uint64_t a_u64Bytes) {
    return MapRegion(a_u64Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS);
}

// No access and no swap charged: the Linux form of reserving address space.
void* ReserveRegion(uint64_t a_u64Bytes) {
    return MapRegion(a_u64Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE);
}

bool VirtualRegionSize(const void* a_pv, uint64_t* a_pu64Size) {
    auto address = reinterpret_cast<uintptr_t>(a_pv);
    std::lock_guard<std::mutex> guard(g_regionsLock);
    auto it = g_regions.upper_bound(address);
    if (!a_pu64Size || it == g_regions.begin()) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    --it;
    if (address >= it->first + it->second) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    uint64_t pageStart = address / PageSize() * PageSize();
    *a_pu64Size = it->first + it->second - pageStart;
    return true;
}

bool VirtualFreeBlock(void* a_pv) {
    uint64_t length = 0;
    {
        std::lock_guard<std::mutex> guard(g_regionsLock);
        auto it = g_regions.find(reinterpret_cast<uintptr_t>(a_pv));
        if (it == g_regions.end()) {
            SetLastError(ERR_INVALID_PARAMETER);
            return false;
        }
        length = it->second;
        g_regions.erase(it);
    }
    if (::munmap(a_pv, length) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool VirtualProtectRegion(void* a_pv, uint64_t a_u64Bytes, bool a_bReadOnly) {
    if (!a_pv || reinterpret_cast<uintptr_t>(a_pv) % PageSize() != 0) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    if (::mprotect(a_pv, a_u64Bytes, a_bReadOnly ? PROT_READ : PROT_READ | PROT_WRITE) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// The page size: mmap places regions and view offsets on page boundaries, so
// rounding an address down to it finds the region's base.
uint32_t AllocationGranularity() { return static_cast<uint32_t>(PageSize()); }

// The C library offers no heap walk to validate; every heap counts as sound.
uint32_t InvalidHeapCount(uint32_t, bool) { return 0; }

}  // namespace osplat
