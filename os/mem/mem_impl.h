// The memory service's one flat implementation object: counters, the
// 1024-slot address table with its records, and an address index beside it.
// Other parts of the memory service change the table only through Manage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "os/include/types.h"
#include "os/mem/mem.h"

// Made only with new: its storage comes as fresh zero pages from the system,
// so the big tables below start empty without being cleared, and a page of
// them is touched only when a slot on it is first used.
class COsMemImpl {
public:
    COsMemImpl() {}  // user-provided: new COsMemImpl() must not clear the tables again
    static void* operator new(size_t a_sizetBytes) noexcept;
    static void* operator new(size_t a_sizetBytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* a_pv) noexcept;

    int32_t m_i32Method = OS_MEM_METHOD_GLOBALALLOC;
    uint32_t m_u32AllocCalls = 0;  // AC
    uint32_t m_u32HeldCount = 0;   // CC
    uint64_t m_u64HeldBytes = 0;   // CB
    uint64_t m_u64PeakBytes = 0;   // PB
    uint32_t m_u32FreeCalls = 0;   // FC
    int32_t m_i32Owns = 0;
    void* m_apvTable[OS_MEM_TABLE_SIZE];
    OsMemEntry m_aosmementry[OS_MEM_TABLE_SIZE];
    uint32_t m_u32Granularity = 0;
    OsSpinLockWord m_lock{0};
    int32_t m_i32SharedMode = 0;
    PFNOSMEMALLOC m_pfnalloc = nullptr;
    PFNOSMEMFREE m_pfnfree = nullptr;
    PFNOSMEMLOCK m_pfnlock = nullptr;
    PFNOSMEMUNLOCK m_pfnunlock = nullptr;

    // Lowest slot holding the address, or -1.
    int32_t FindSlot(const void* a_pv) const;
    // Takes the first free slot for the address; -1 when the table is full.
    int32_t AddSlot(void* a_pv);
    // Empties the slot and clears its record.
    void RemoveSlot(int32_t a_i32Slot);
    // Puts a new address into a slot in use.
    void ChangeSlot(int32_t a_i32Slot, void* a_pvNew);
    int32_t SlotOf(const OsMemEntry* a_posmementry) const;

private:
    // Open addressing by address (linear probing, deletion by backward shift)
    // so that a lookup does not scan the table. Buckets hold slot + 1.
    static constexpr uint32_t kIndexSize = 2 * OS_MEM_TABLE_SIZE;
    uintptr_t m_auIndexKey[kIndexSize];
    uint16_t m_au16IndexSlot[kIndexSize];
    // Bit i set while slot i is in use, so the first free slot is quick to find.
    uint64_t m_au64Used[OS_MEM_TABLE_SIZE / 64];
    // No word below this one has a free bit.
    int32_t m_i32FirstOpenWord = 0;

    static uint32_t Home(uintptr_t a_uKey);
    void IndexInsert(uintptr_t a_uKey, int32_t a_i32Slot);
    void IndexErase(uintptr_t a_uKey, int32_t a_i32Slot);
};

// The text of one dump line for a slot (without the log prefix); false when
// the slot is not listed, because of the filter or because it is empty.
bool OsMemFormatDumpLine(const COsMemImpl* a_posmemimpl, int32_t a_i32Slot, const void* a_pvFilter, char* a_szLine,
                         size_t a_sizetLine);

// Releases a mapped view entered as a memorymap entry through the registered
// hook; false when it was not released, or no hook is registered.
bool OsMemViewRelease(void* a_pvView, const OsMemEntry* a_posmementry);

// Hands the report's name to the registered writer, if there is one.
void OsMemReportWrite(const char* a_szName);

// The dump's name of an entry type ("?%d" outside the known ones).
void OsMemTypeName(int32_t a_i32Type, char* a_szName, size_t a_sizetName);
