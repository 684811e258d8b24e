// Raw memory from the operating system: global-memory blocks (fixed or
// movable), committed virtual regions, the allocation granularity, process
// heap validation.
#pragma once
#include <cstdint>

namespace osplat {

// Global-memory blocks, zero-filled. A movable block is known by a handle
// that only GlobalLockBlock turns into a pointer; a fixed block's handle is
// its pointer. Null on failure.
void* GlobalAllocBlock(uint64_t a_u64Bytes, bool a_bMovable);
// True when released.
bool GlobalFreeBlock(void* a_hBlock);
// The usable size of the block, 0 for a bad handle.
uint64_t GlobalBlockSize(void* a_hBlock);
// Raises the lock count of a movable block and returns its memory.
void* GlobalLockBlock(void* a_hBlock);
// Lowers the lock count; true while the block stays locked.
bool GlobalUnlockBlock(void* a_hBlock);

// A committed, zero-filled, read-write region of whole pages. Null on failure.
void* VirtualAllocBlock(uint64_t a_u64Bytes);
// Address space reserved but not committed (no access, nothing counted
// against memory until committed). Null on failure. VirtualFreeBlock releases it.
void* ReserveRegion(uint64_t a_u64Bytes);
// Bytes from the page holding the address to the end of its region.
bool VirtualRegionSize(const void* a_pv, uint64_t* a_pu64Size);
// Releases a whole region given its base.
bool VirtualFreeBlock(void* a_pv);
// Read-only or read-write protection for pages from a page-aligned address.
bool VirtualProtectRegion(void* a_pv, uint64_t a_u64Bytes, bool a_bReadOnly);

// The alignment of virtual allocations and of mapped-view offsets.
uint32_t AllocationGranularity();

// Validates up to a_u32Max process heaps; returns how many failed, stopping
// at the first failure when asked.
uint32_t InvalidHeapCount(uint32_t a_u32Max, bool a_bStopAtFirst);

}  // namespace osplat
