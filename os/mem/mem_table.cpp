// The tracking table: slots, the address index, the Manage primitive and the
// table listing.
#define OS_LOG_UNIT "os_cosmemtable"  // the unit name its log lines have always carried
#include <cstdio>
#include <cstring>

#include "os/mem/mem_impl.h"
#include "os/platform/memory.h"

// Whole zero pages from the system: a calloc of this size may come from the
// heap and be cleared byte by byte, which a run that tracks a handful of
// blocks would pay for at every start.
void* COsMemImpl::operator new(size_t a_sizetBytes) noexcept { return osplat::VirtualAllocBlock(a_sizetBytes); }
void* COsMemImpl::operator new(size_t a_sizetBytes, const std::nothrow_t&) noexcept {
    return osplat::VirtualAllocBlock(a_sizetBytes);
}
void COsMemImpl::operator delete(void* a_pv) noexcept {
    if (a_pv) osplat::VirtualFreeBlock(a_pv);
}

OsMemEntry* COsMem::Manage(const void* a_pvKey, void* a_pvExtra, OsMemEntry* a_posmementry,
                           EOSMEMTRACKER a_eosmemtracker) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return nullptr;
    }
    switch (a_eosmemtracker) {
        case EOSMEMTRACKER_ADD: {
            if (!a_pvKey) return nullptr;
            int32_t slot = impl->AddSlot(const_cast<void*>(a_pvKey));
            if (slot < 0) {
                OSLOG(OS_LOG_ASSERT, "mem>>> No free slots...");
                return nullptr;
            }
            return &impl->m_aosmementry[slot];
        }
        case EOSMEMTRACKER_REMOVE:
        case EOSMEMTRACKER_CHANGEADDRESS: {
            int32_t slot = a_posmementry ? impl->SlotOf(a_posmementry) : impl->FindSlot(a_pvKey);
            if (slot < 0 || !impl->m_apvTable[slot]) {
                OSLOG(OS_LOG_ASSERT, "mem>>> Failed to find address...");
                return nullptr;
            }
            if (a_eosmemtracker == EOSMEMTRACKER_REMOVE) {
                impl->RemoveSlot(slot);
                return nullptr;
            }
            if (!a_pvExtra) {
                // A slot holding null would read as free.
                impl->RemoveSlot(slot);
                return nullptr;
            }
            impl->ChangeSlot(slot, a_pvExtra);
            return &impl->m_aosmementry[slot];
        }
        case EOSMEMTRACKER_FINDADDRESS: {
            int32_t slot = impl->FindSlot(a_pvKey);
            if (slot < 0) return nullptr;
            impl->m_aosmementry[slot].m_pvAddress = impl->m_apvTable[slot];
            return &impl->m_aosmementry[slot];
        }
        case EOSMEMTRACKER_FINDNAME:
        case EOSMEMTRACKER_FINDNEXTNAME: {
            const char* text = static_cast<const char*>(a_pvKey);
            auto* index = static_cast<int32_t*>(a_pvExtra);
            bool next = a_eosmemtracker == EOSMEMTRACKER_FINDNEXTNAME;
            int32_t start = 0;
            if (next) {
                if (!index) return nullptr;
                start = *index < 0 ? 0 : *index;
            }
            if (text && text[0]) {
                for (int32_t slot = start; slot < OS_MEM_TABLE_SIZE; ++slot) {
                    if (!impl->m_apvTable[slot]) continue;
                    const char* name = impl->m_aosmementry[slot].m_szName;
                    if (name[0] == '\0') continue;
                    bool match = next ? std::strstr(name, text) != nullptr : std::strcmp(name, text) == 0;
                    if (!match) continue;
                    if (next) *index = slot;
                    impl->m_aosmementry[slot].m_pvAddress = impl->m_apvTable[slot];
                    return &impl->m_aosmementry[slot];
                }
            }
            if (next) *index = OS_MEM_TABLE_SIZE;
            return nullptr;
        }
        default:
            OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized a_eosmemtracker...%d", static_cast<int>(a_eosmemtracker));
            return nullptr;
    }
}

void OsMemTypeName(int32_t a_i32Type, char* a_szName, size_t a_sizetName) {
    static const char* const kNames[] = {"undefined", "malloc", "globalalloc", "virtual",
                                         "memorymap", "external", "dsm", "last"};
    if (a_i32Type >= 0 && a_i32Type <= EOSMEMTYPE_LAST)
        std::snprintf(a_szName, a_sizetName, "%.15s", kNames[a_i32Type]);
    else
        std::snprintf(a_szName, a_sizetName, "?%d", static_cast<int>(a_i32Type));
}

bool OsMemFormatDumpLine(const COsMemImpl* a_posmemimpl, int32_t a_i32Slot, const void* a_pvFilter, char* a_szLine,
                         size_t a_sizetLine) {
    if (!a_posmemimpl || a_i32Slot < 0 || a_i32Slot >= OS_MEM_TABLE_SIZE) return false;
    void* slot = a_posmemimpl->m_apvTable[a_i32Slot];
    if (a_pvFilter && slot != a_pvFilter) return false;
    const OsMemEntry& entry = a_posmemimpl->m_aosmementry[a_i32Slot];
    if (entry.m_eosmemtype == 0 && !entry.m_pvAddress && !slot && entry.m_u32Size == 0 && entry.m_u32Offset == 0 &&
        entry.m_u32ViewSize == 0 && !entry.m_pvFile && !entry.m_pvMapping && entry.m_szName[0] == '\0')
        return false;
    char type[16];
    OsMemTypeName(entry.m_eosmemtype, type, sizeof(type));
    std::snprintf(a_szLine, a_sizetLine, "mem>>> %04d %12s %p(%p) s:%u o:%u v:%u f:%p m:%p <%s>",
                  static_cast<int>(a_i32Slot), type, entry.m_pvAddress, slot, entry.m_u32Size, entry.m_u32Offset,
                  entry.m_u32ViewSize, entry.m_pvFile, entry.m_pvMapping, entry.m_szName);
    return true;
}

void COsMem::OsMemDump(const void* a_pvFilter) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return;
    }
    if (!OsLogEnabled()) return;
    OSLOG(OS_LOG_INFO, "mem>>> OsMemDump begin...");
    // A name fills at most the 260 bytes of its record.
    char line[OS_PATH_SIZE + 192];
    for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot)
        if (OsMemFormatDumpLine(impl, slot, a_pvFilter, line, sizeof(line))) OSLOG(OS_LOG_INFO, "%s", line);
    OSLOG(OS_LOG_INFO, "mem>>> OsMemDump end...");
}
