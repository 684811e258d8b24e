// Mapped entries after they are made: release, remap, the first-byte lock,
// flush, checks, the two look-ups of an entry's settings and the shared mode.
#define OS_LOG_UNIT "os_cosmem"  // the unit name its log lines have always carried
#include <cstdio>
#include <cstring>

#include "os/mem/mem_shared_impl.h"
#include "os/platform/error.h"
#include "os/platform/mapping.h"
#include "os/platform/memory.h"

namespace {

bool Tracing() { return OsLogEnabled(); }

void CallerLine(const char* a_szFile, int a_iLine) {
    LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
}

// The memorymap entry of a pointer, with the table's lock held; null with the
// message logged.
OsMemEntry* MappedEntry(COsMem* a_posmem, void* a_pv) {
    OsMemEntry* entry = a_pv ? a_posmem->Manage(a_pv, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS) : nullptr;
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Manage didn't find mapping...");
        return nullptr;
    }
    if (entry->m_eosmemtype != EOSMEMTYPE_MEMORYMAP) {
        OSLOG(OS_LOG_ASSERT, "mem>>> This isn't a memory mapped pointer...");
        return nullptr;
    }
    return entry;
}

class Locked {
public:
    Locked(COsMemImpl* a_pimpl, bool a_bTake = true) : m_plock(a_bTake ? &a_pimpl->m_lock : nullptr) {
        if (m_plock) OsSpinLockAcquire(m_plock);
    }
    ~Locked() {
        if (m_plock) OsSpinLockRelease(m_plock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    OsSpinLockWord* m_plock;
};

}  // namespace

void* OsMemViewBase(const OsMemEntry* a_posmementry, void* a_pv, uint32_t a_u32Granularity) {
    auto address = reinterpret_cast<uintptr_t>(a_pv);
    if (a_posmementry->m_u32MapFlags & OS_MAPFLAG_WHOLE) return reinterpret_cast<void*>(address - a_posmementry->m_u32Offset);
    return reinterpret_cast<void*>(OsMemRoundDown(address, a_u32Granularity));
}

bool OsMemSharedViewRelease(void* a_pvView, const OsMemEntry* a_posmementry) {
    const uint32_t granularity = osplat::AllocationGranularity();
    void* base = OsMemViewBase(a_posmementry, a_pvView, granularity);
    const uint32_t flags = a_posmementry->m_u32MapFlags;
    if (OsMemFlushes(flags) && !osplat::MapViewFlush(base, 0)) OSLOG(OS_LOG_ASSERT, "mem>>> FlushViewOfFile failed...");
    if (!osplat::MapViewRelease(base, 0)) {
        OSLOG(OS_LOG_ASSERT, "mem>>> UnmapViewOfFile failed...");
        return false;
    }
    osplat::MapSectionClose(static_cast<osplat::MapSection*>(a_posmementry->m_pvMapping));
    auto* file = static_cast<osplat::MapFile*>(a_posmementry->m_pvFile);
    if (file) {
        if ((flags & OS_MAPFLAG_CUTATFREE) && !osplat::MapFileSetSize(file, a_posmementry->m_u32Size))
            OSLOG(OS_LOG_ASSERT, "mem>>> SetEndOfFile failed...");
        if ((flags & OS_MAPFLAG_FLUSHFILE) && OsMemFlushes(flags)) osplat::MapFileFlush(file);
        osplat::MapFileClose(file);
    }
    osplat::SetLastError(0);
    return true;
}

void* COsMem::OsMemSharedRemap(void* a_pv, uint32_t a_u32Offset, uint32_t a_u32View, const char* a_szFile,
                               int a_iLine, bool a_bLock) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        CallerLine(a_szFile, a_iLine);
        return nullptr;
    }
    const uint32_t granularity = impl->m_u32Granularity ? impl->m_u32Granularity : 4096;
    // What the new view needs, read under the lock; the mapping happens outside it.
    OsMemEntry snapshot;
    {
        Locked lock(impl, a_bLock);
        OsMemEntry* entry = MappedEntry(this, a_pv);
        if (!entry) {
            CallerLine(a_szFile, a_iLine);
            return nullptr;
        }
        if (a_u32Offset >= entry->m_u32Size) {
            OSLOG(OS_LOG_ASSERT, "mem>>> The offset is larger than the file...");
            CallerLine(a_szFile, a_iLine);
            return nullptr;
        }
        snapshot = *entry;
    }
    const uint32_t room = snapshot.m_u32Size - a_u32Offset;
    uint32_t view = a_u32View < room ? a_u32View : room;
    char* pointer = nullptr;
    void* oldBase = OsMemViewBase(&snapshot, a_pv, granularity);
    void* newBase = nullptr;
    if (snapshot.m_u32MapFlags & OS_MAPFLAG_WHOLE) {
        pointer = static_cast<char*>(oldBase) + a_u32Offset;
    } else {
        // The new view first: when it cannot be made, the old one stays.
        const bool readOnly = (snapshot.m_u32MapFlags & OS_MAPFLAG_READONLY) != 0;
        const bool copyOnWrite = (snapshot.m_u32MapFlags & OS_MAPFLAG_COPYONWRITE) != 0;
        auto* section = static_cast<osplat::MapSection*>(snapshot.m_pvMapping);
        uint64_t sectionSize = 0;
        osplat::MapSectionSize(section, &sectionSize);
        uint32_t offset = a_u32Offset;
        uint64_t start = 0, length = granularity;
        if (view != 0) {
            start = OsMemRoundDown(offset, granularity);
            length = (offset - start) + view;
        } else {
            offset = 0;
        }
        if (sectionSize && start + length > sectionSize) length = sectionSize - start;
        newBase = osplat::MapViewCreate(section, start, length, readOnly, copyOnWrite);
        if (!newBase) {
            if (view != 0)
                OSLOG(OS_LOG_ASSERT,
                      "mem>>> MapViewOfFile failed...<%s> 0x%0x uoff=%llu uview=%llu coff=%llu cview=%llu "
                      "pagesize=%llu aview=%llu size=%llu",
                      snapshot.m_szName, readOnly ? 4u : 6u, static_cast<unsigned long long>(a_u32Offset),
                      static_cast<unsigned long long>(a_u32View), static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(length), static_cast<unsigned long long>(granularity),
                      static_cast<unsigned long long>(view), static_cast<unsigned long long>(snapshot.m_u32Size));
            else
                OSLOG(OS_LOG_ASSERT, "mem>>> MapViewOfFile failed...<%s> 0x%08x %llu", snapshot.m_szName,
                      readOnly ? 4u : 6u, static_cast<unsigned long long>(granularity));
            CallerLine(a_szFile, a_iLine);
            osplat::SetLastError(0);
            return nullptr;
        }
        pointer = static_cast<char*>(newBase) + (offset - start);
        if (view == 0) pointer = static_cast<char*>(newBase);
        if (OsMemFlushes(snapshot.m_u32MapFlags) && !osplat::MapViewFlush(oldBase, 0))
            OSLOG(OS_LOG_ASSERT, "mem>>> FlushViewOfFile failed...");
    }
    const uint32_t newOffset = view == 0 && !(snapshot.m_u32MapFlags & OS_MAPFLAG_WHOLE) ? 0 : a_u32Offset;
    {
        Locked lock(impl, a_bLock);
        OsMemEntry* entry = Manage(a_pv, pointer, nullptr, EOSMEMTRACKER_CHANGEADDRESS);
        if (entry) {
            entry->m_u32Offset = newOffset;
            entry->m_u32ViewSize = view;
        }
    }
    if (newBase && !osplat::MapViewRelease(oldBase, 0)) {
        OSLOG(OS_LOG_ASSERT, "mem>>> UnmapViewOfFile failed...we'll keep going...");
        CallerLine(a_szFile, a_iLine);
    }
    if (Tracing())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_MEMORYVIRTUAL, "mem>>> remap: %p --> %p %9d %9d %s", a_pv,
                  static_cast<void*>(pointer), static_cast<int>(newOffset), static_cast<int>(view), snapshot.m_szName);
    osplat::SetLastError(0);
    return pointer;
}

namespace {

// The two checks every call on a view starts with, with their lines.
bool HasViewArguments(const COsMemImpl* a_pimpl, const void* a_pv) {
    if (!a_pimpl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return false;
    }
    if (!a_pv) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_pvMem is NULL...");
        return false;
    }
    return true;
}

enum class LockOp { Lock, Query, Unlock };

EOSSTS SharedLock(COsMem* a_posmem, void* a_pv, const char* a_szFile, int a_iLine, LockOp a_op) {
    COsMemImpl* impl = a_posmem->m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_pv) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_pvMem is NULL...");
        CallerLine(a_szFile, a_iLine);
        return EOSSTS_FAILURE;
    }
    Locked lock(impl);
    OsMemEntry* entry = MappedEntry(a_posmem, a_pv);
    if (!entry) {
        CallerLine(a_szFile, a_iLine);
        return EOSSTS_FAILURE;
    }
    auto* file = static_cast<osplat::MapFile*>(entry->m_pvFile);
    // A first-byte lock never waits, so it may be taken under the table's lock.
    if (a_op == LockOp::Lock && !(entry->m_u32MapFlags & OS_MAPFLAG_LOCKED) && file &&
        osplat::MapFileLock(file, 0, 1, false))
        entry->m_u32MapFlags |= OS_MAPFLAG_LOCKED;
    if (a_op == LockOp::Unlock && (entry->m_u32MapFlags & OS_MAPFLAG_LOCKED)) {
        entry->m_u32MapFlags &= ~OS_MAPFLAG_LOCKED;
        osplat::MapFileUnlock(file, 0, 1);
    }
    osplat::SetLastError(0);
    return (entry->m_u32MapFlags & OS_MAPFLAG_LOCKED) ? EOSSTS_LOCKED : EOSSTS_NOTLOCKED;
}

void Fill(COsMemImpl* a_pimpl, const OsMemEntry* a_posmementry, OsMemSettings* a_posmemsettings) {
    a_posmemsettings->i32Slot = a_pimpl->SlotOf(a_posmementry);
    a_posmemsettings->pvAddress = a_posmementry->m_pvAddress;
    a_posmemsettings->i32Type = a_posmementry->m_eosmemtype;
    a_posmemsettings->u32Size = a_posmementry->m_u32Size;
    a_posmemsettings->u32Offset = a_posmementry->m_u32Offset;
    a_posmemsettings->u32ViewSize = a_posmementry->m_u32ViewSize;
    std::snprintf(a_posmemsettings->szName, sizeof(a_posmemsettings->szName), "%s", a_posmementry->m_szName);
}

}  // namespace

EOSSTS COsMem::OsMemSharedLock(void* a_pv, const char* a_szFile, int a_iLine) {
    return SharedLock(this, a_pv, a_szFile, a_iLine, LockOp::Lock);
}

EOSSTS COsMem::OsMemSharedIsLocked(void* a_pv, const char* a_szFile, int a_iLine) {
    return SharedLock(this, a_pv, a_szFile, a_iLine, LockOp::Query);
}

EOSSTS COsMem::OsMemSharedUnlock(void* a_pv, const char* a_szFile, int a_iLine) {
    return SharedLock(this, a_pv, a_szFile, a_iLine, LockOp::Unlock);
}

EOSSTS COsMem::OsMemFlush(void* a_pv) {
    COsMemImpl* impl = m_posmemimpl;
    if (!HasViewArguments(impl, a_pv)) return EOSSTS_FAILURE;
    bool mapped = false;
    {
        Locked lock(impl);
        mapped = MappedEntry(this, a_pv) != nullptr;
    }
    // From the pointer to the end of its view; the flush waits on the disk,
    // so not under the table's lock.
    if (mapped && !osplat::MapViewFlush(a_pv, 0)) OSLOG(OS_LOG_ASSERT, "mem>>> FlushViewOfFile failed...");
    osplat::SetLastError(0);
    return EOSSTS_SUCCESS;
}

EOSSTS COsMem::OsMemCheckMapped(void* a_pv) {
    COsMemImpl* impl = m_posmemimpl;
    if (!HasViewArguments(impl, a_pv)) return EOSSTS_FAILURE;
    Locked lock(impl);
    MappedEntry(this, a_pv);
    return EOSSTS_SUCCESS;
}

namespace {

// Both look-ups: the entry found by address or by name fills the record.
// a_szKey is the key as the messages show it.
EOSSTS Settings(COsMem* a_posmem, const void* a_pvKey, EOSMEMTRACKER a_eosmemtracker, const char* a_szKey,
                OsMemSettings* a_posmemsettings, bool a_bQuiet) {
    COsMemImpl* impl = a_posmem->m_posmemimpl;
    std::memset(a_posmemsettings, 0, sizeof(*a_posmemsettings));
    Locked lock(impl);
    OsMemEntry* entry = a_posmem->Manage(a_pvKey, nullptr, nullptr, a_eosmemtracker);
    if (!entry) {
        if (!a_bQuiet)
            OSLOG(OS_LOG_ASSERT, "mem>>> Manage didn't find mapping...%s", a_szKey);
        else if (Tracing())
            OSLOG(OS_LOG_INFO, "mem>>> Manage didn't find mapping (this is okay)...%s", a_szKey);
        return EOSSTS_FAILURE;
    }
    Fill(impl, entry, a_posmemsettings);
    return EOSSTS_SUCCESS;
}

}  // namespace

EOSSTS COsMem::OsMemGetSettings(void* a_pv, OsMemSettings* a_posmemsettings, bool a_bQuiet) {
    if (!HasViewArguments(m_posmemimpl, a_pv)) return EOSSTS_FAILURE;
    if (!a_posmemsettings) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_posmemsettings is NULL...");
        return EOSSTS_FAILURE;
    }
    char key[32];
    std::snprintf(key, sizeof(key), "%p", a_pv);
    return Settings(this, a_pv, EOSMEMTRACKER_FINDADDRESS, key, a_posmemsettings, a_bQuiet);
}

EOSSTS COsMem::OsMemGetSettingsByName(const char* a_szFile, OsMemSettings* a_posmemsettings, bool a_bQuiet) {
    if (!m_posmemimpl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_szFile) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_szFile is NULL...");
        return EOSSTS_FAILURE;
    }
    if (!a_posmemsettings) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_posmemsettings is NULL...");
        return EOSSTS_FAILURE;
    }
    char key[OS_PATH_SIZE + 2];
    std::snprintf(key, sizeof(key), "<%s>", a_szFile);
    return Settings(this, a_szFile, EOSMEMTRACKER_FINDNAME, key, a_posmemsettings, a_bQuiet);
}

int32_t COsMem::OsMemSetSharedMode(int32_t a_eossharedmode) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return OS_SHAREDMODE_UNDEFINED;
    }
    int32_t previous;
    {
        Locked lock(impl);
        previous = impl->m_i32SharedMode;
        impl->m_i32SharedMode = a_eossharedmode;
    }
    if (Tracing()) {
        if (const char* name = OsMemSharedModeName(a_eossharedmode))
            OSLOG(OS_LOG_INFO, "mem>>> new shared mode is %s", name);
        else
            OSLOG(OS_LOG_INFO, "mem>>> new shared mode is unknown...%d", static_cast<int>(a_eossharedmode));
    }
    return previous;
}

EOSSTS COsMem::OsMemSetSharedModeSilent(int32_t a_eossharedmode, const char*, int) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    Locked lock(impl);
    impl->m_i32SharedMode = a_eossharedmode;
    return EOSSTS_SUCCESS;
}
