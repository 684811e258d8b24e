// The memory service's one flat implementation object: counters, the
// 1024-slot address table with its records, and an address index beside it.
// Other parts of the memory service change the table only through Manage.
#pragma once
#include <bit>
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

    // The helpers below are defined in this header: every allocation and
    // release runs them, and a call that could be interposed in a shared
    // library is not inlined.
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

inline uint32_t COsMemImpl::Home(uintptr_t a_uKey) {
    uint64_t mixed = static_cast<uint64_t>(a_uKey) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(mixed >> (64 - std::countr_zero(kIndexSize))) & (kIndexSize - 1);
}

inline void COsMemImpl::IndexInsert(uintptr_t a_uKey, int32_t a_i32Slot) {
    uint32_t i = Home(a_uKey);
    while (m_au16IndexSlot[i] != 0) i = (i + 1) & (kIndexSize - 1);
    m_auIndexKey[i] = a_uKey;
    m_au16IndexSlot[i] = static_cast<uint16_t>(a_i32Slot + 1);
}

inline void COsMemImpl::IndexErase(uintptr_t a_uKey, int32_t a_i32Slot) {
    uint32_t i = Home(a_uKey);
    while (m_au16IndexSlot[i] != 0 &&
           (m_auIndexKey[i] != a_uKey || m_au16IndexSlot[i] != static_cast<uint16_t>(a_i32Slot + 1)))
        i = (i + 1) & (kIndexSize - 1);
    if (m_au16IndexSlot[i] == 0) return;
    // Pull later members of the probe run back over the hole so that every
    // key stays reachable from its home bucket.
    for (;;) {
        m_au16IndexSlot[i] = 0;
        m_auIndexKey[i] = 0;
        uint32_t j = i;
        for (;;) {
            j = (j + 1) & (kIndexSize - 1);
            if (m_au16IndexSlot[j] == 0) return;
            uint32_t home = Home(m_auIndexKey[j]);
            bool staysPut = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
            if (!staysPut) break;
        }
        m_auIndexKey[i] = m_auIndexKey[j];
        m_au16IndexSlot[i] = m_au16IndexSlot[j];
        i = j;
    }
}

inline int32_t COsMemImpl::FindSlot(const void* a_pv) const {
    if (!a_pv) return -1;
    auto key = reinterpret_cast<uintptr_t>(a_pv);
    int32_t best = -1;
    // The same address may be entered twice; the lowest slot wins, as a scan
    // from slot 0 would find it.
    for (uint32_t i = Home(key); m_au16IndexSlot[i] != 0; i = (i + 1) & (kIndexSize - 1)) {
        if (m_auIndexKey[i] != key) continue;
        int32_t slot = m_au16IndexSlot[i] - 1;
        if (best < 0 || slot < best) best = slot;
    }
    return best;
}

inline int32_t COsMemImpl::AddSlot(void* a_pv) {
    for (int32_t word = m_i32FirstOpenWord; word < OS_MEM_TABLE_SIZE / 64; ++word) {
        uint64_t freeBits = ~m_au64Used[word];
        if (freeBits == 0) {
            m_i32FirstOpenWord = word + 1;
            continue;
        }
        int32_t slot = word * 64 + std::countr_zero(freeBits);
        m_au64Used[word] |= uint64_t{1} << (slot % 64);
        m_apvTable[slot] = a_pv;
        IndexInsert(reinterpret_cast<uintptr_t>(a_pv), slot);
        OsMemEntry& entry = m_aosmementry[slot];
        entry.m_pvAddress = a_pv;
        return slot;
    }
    return -1;
}

inline void COsMemImpl::RemoveSlot(int32_t a_i32Slot) {
    IndexErase(reinterpret_cast<uintptr_t>(m_apvTable[a_i32Slot]), a_i32Slot);
    m_au64Used[a_i32Slot / 64] &= ~(uint64_t{1} << (a_i32Slot % 64));
    if (a_i32Slot / 64 < m_i32FirstOpenWord) m_i32FirstOpenWord = a_i32Slot / 64;
    m_apvTable[a_i32Slot] = nullptr;
    // The mapping flags stay: only a memorymap entry reads them, and it sets them anew.
    OsMemEntry& entry = m_aosmementry[a_i32Slot];
    entry.m_eosmemtype = EOSMEMTYPE_UNDEFINED;
    entry.m_pvAddress = nullptr;
    entry.m_u32Size = 0;
    entry.m_u32Offset = 0;
    entry.m_u32ViewSize = 0;
    entry.m_pvFile = nullptr;
    entry.m_pvMapping = nullptr;
    entry.m_szName[0] = '\0';
}

inline void COsMemImpl::ChangeSlot(int32_t a_i32Slot, void* a_pvNew) {
    IndexErase(reinterpret_cast<uintptr_t>(m_apvTable[a_i32Slot]), a_i32Slot);
    m_apvTable[a_i32Slot] = a_pvNew;
    IndexInsert(reinterpret_cast<uintptr_t>(a_pvNew), a_i32Slot);
    m_aosmementry[a_i32Slot].m_pvAddress = a_pvNew;
}

inline int32_t COsMemImpl::SlotOf(const OsMemEntry* a_posmementry) const {
    if (a_posmementry < m_aosmementry || a_posmementry >= m_aosmementry + OS_MEM_TABLE_SIZE) return -1;
    return static_cast<int32_t>(a_posmementry - m_aosmementry);
}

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
