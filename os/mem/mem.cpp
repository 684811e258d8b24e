// The memory service front: allocation, release, hand-over, external blocks
// and their callbacks, access protection, heap checks.
#define OS_LOG_UNIT "os_cosmem"  // the unit name its log lines have always carried
#include "os/mem/mem.h"

#include <cstdlib>
#include <cstring>

#include "os/mem/mem_impl.h"
#include "os/platform/fault.h"
#include "os/platform/memory.h"

// Obtains memory from the C heap, global memory, virtual memory or a registered callback, records
// each block through Manage and keeps running totals, so that a later release can look up the
// address and use the matching release call. The methods of COsMem share one COsMemImpl, which
// holds the lock word, the counters, the callbacks and the allocation method. Manage must run with
// the lock word held, so callers either let a method take it or pass a_bLock false when they
// already hold it. The free functions at the end forward to g_posmem, which stays null until a
// COsMem has been constructed.
COsMem* g_posmem = nullptr;

namespace {

// Letters of the trace lines by entry type.
constexpr char kAllocLetters[] = ".mgvfe..";
// Indexed by EOSMEMTYPE: 1 gives 'm', 3 gives 'v', 6 gives 'd'. The allocation table has '.' at 6,
// so a callback block is traced with '.' when it arrives and 'd' when it leaves.
constexpr char kFreeLetters[] = ".mgvfed..";

// The largest request: room for the 64 trailing bytes and for rounding up to
// whole pages, so the accounted size still fits its 32 bits.
constexpr uint64_t kMaxRequest = 0xFFFF0000u - OS_MEM_SLACK;

// a_sizetCount excludes the string's terminator, hence the sizeof minus 1 at the calls. A type
// outside the table yields '.', so a damaged entry can still be traced without reading past the
// letters.
char Letter(const char* a_szLetters, size_t a_sizetCount, int32_t a_i32Type) {
    if (a_i32Type < 0 || static_cast<size_t>(a_i32Type) >= a_sizetCount) return '.';
    return a_szLetters[a_i32Type];
}

bool Tracing() { return OsLogEnabled(); }

// The Debug value doubles as a set of bits: any non-zero value turns tracing on, but the heap
// walks run only when OS_LOG_HEAPCHECK is among its bits.
bool HeapChecking() { return g_poslog && (g_poslog->IsEnabled() & OS_LOG_HEAPCHECK) != 0; }

// Validates every process heap when heap checking is on; one message per bad heap.
void ValidateHeaps(const char* a_szMessage, const char* a_szFile, int a_iLine) {
    if (!HeapChecking()) return;
    uint32_t failed = osplat::InvalidHeapCount(64, false);
    for (uint32_t i = 0; i < failed; ++i) {
        OSLOG(OS_LOG_ASSERT, "%s", a_szMessage);
        // The second line carries the caller's file and line, since the first one can only point
        // into this file.
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    }
}

// Holds the lock word for a scope, or does nothing when a_bTake is false because the caller
// already holds it. A null m_plock means there is nothing to release, which is what lets Release
// run early and the destructor run again after it.
class LockScope {
public:
    LockScope(OsSpinLockWord* a_plock, bool a_bTake) : m_plock(a_bTake ? a_plock : nullptr) {
        if (m_plock) OsSpinLockAcquire(m_plock);
    }
    ~LockScope() { Release(); }
    void Release() {
        if (m_plock) OsSpinLockRelease(m_plock);
        // Clearing the pointer keeps the destructor from releasing the word a second time, when
        // another thread might already hold it.
        m_plock = nullptr;
    }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    OsSpinLockWord* m_plock;
};

// Releases a block as its type says; false when the release threw or a
// mapped view was not released.
bool ReleaseBlock(COsMemImpl* a_posmemimpl, OsMemEntry* a_posmementry, void* a_pv) {
    // The release may run a callback or hook from another module; an exception from it is turned
    // into false here, so that the caller can restore its counters and keep the entry.
    try {
        switch (a_posmementry->m_eosmemtype) {
            case EOSMEMTYPE_MALLOC:
                std::free(a_pv);
                break;
            case EOSMEMTYPE_GLOBALALLOC:
                osplat::GlobalFreeBlock(a_pv);
                break;
            case EOSMEMTYPE_VIRTUAL:
                osplat::VirtualFreeBlock(a_pv);
                break;
            case EOSMEMTYPE_MEMORYMAP:
                // The release needs the whole record, not just the address. On false the entry has
                // to stay in the table, because the view is still there.
                if (!OsMemViewRelease(a_pv, a_posmementry)) return false;
                break;
            case EOSMEMTYPE_DSM:
                // A skipped call would still return true, so OsMemFree checks for a missing
                // m_pfnfree before coming here.
                if (a_posmemimpl->m_pfnfree) a_posmemimpl->m_pfnfree(a_pv);
                break;
            // External entries end up here: nothing is freed, yet the result is true, so OsMemFree
            // drops the record and the memory stays with its owner.
            default:
                break;
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

// The front becomes g_posmem even when the implementation could not be created. The methods
// therefore test m_posmemimpl first and report failure instead of relying on a successful
// construction.
COsMem::COsMem(int32_t a_i32Method, int32_t a_i32Owns) {
    m_posmemimpl = OSMEMNEW(COsMemImpl);
    if (m_posmemimpl) {
        m_posmemimpl->m_u32Granularity = osplat::AllocationGranularity();
        m_posmemimpl->m_i32Method = a_i32Method;
        m_posmemimpl->m_i32Owns = a_i32Owns;
    } else {
        OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    }
    g_posmem = this;
}

COsMem::~COsMem() {
    if (m_posmemimpl && m_posmemimpl->m_i32Owns) OSMEMDELETE(m_posmemimpl);
    m_posmemimpl = nullptr;
    // A front constructed later may have replaced this one; only the current one clears the
    // pointer.
    if (g_posmem == this) g_posmem = nullptr;
}

// Runs in a fixed order: check the request, take the lock, get the block, enter it in the table,
// count and trace it, then undo the entry for a hand-over. Null means failure, and by then the
// table has been listed in the log and the report writer called, except for a missing
// implementation or an oversized request, which return early.
void* COsMem::OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock,
                         const char* a_szName) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here...");
        return nullptr;
    }
    // A zero request is logged but still served: with the malloc method it becomes a block of 0 +
    // 64 = 64 bytes.
    if (a_sizetBytes == 0) {
        OSLOG(OS_LOG_ERROR, "mem>>> a_sizetBytes is 0...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ASSERT,
                  "mem>>> Error occurred here (we're going to keep going)...");
    }
    // A larger size would wrap when the 64 bytes are added and hand back a tiny block.
    if (static_cast<uint64_t>(a_sizetBytes) > kMaxRequest) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_sizetBytes is too large...%llu",
              static_cast<unsigned long long>(a_sizetBytes));
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here...");
        return nullptr;
    }
    // The cast loses nothing, because the check above limits the request to 0xFFFEFFC0; adding the
    // 64 trailing bytes gives at most 0xFFFF0000.
    const uint32_t size = static_cast<uint32_t>(a_sizetBytes);
    const bool handOver = (a_u32Flag & OS_MEM_HANDOVER) != 0;
    LockScope lock(&impl->m_lock, a_bLock);

    // Counts attempts, not successes: a request that fails below still raises AC while CC and CB
    // stay as they were.
    impl->m_u32AllocCalls += 1;
    ValidateHeaps("mem>>> HeapValidate before allocation failed...", a_szFile, a_iLine);

    void* block = nullptr;
    EOSMEMTYPE type = EOSMEMTYPE_UNDEFINED;
    uint32_t accounted = 0;
    bool fromCallback = false;
    // When this returns true no allocator is called, block stays null and the request takes the
    // ordinary failure path at the end.
    if (osplat::FaultStrikes(osplat::FaultCall::Alloc)) {
        OSLOG(OS_LOG_ASSERT, "mem>>> memory manager failed to allocate...");
    } else if (handOver && impl->m_pfnalloc) {
        fromCallback = true;
        try {
            block = impl->m_pfnalloc(size);
        } catch (...) {
            block = nullptr;
        }
        type = EOSMEMTYPE_DSM;
        accounted = size;
    } else if ((a_u32Flag & 0x7FFF) == OS_LOG_MEMORYVIRTUAL) {
        block = osplat::VirtualAllocBlock(uint64_t{size} + OS_MEM_SLACK);
        type = EOSMEMTYPE_VIRTUAL;
        uint64_t region = 0;
        // Accounts for what the system really set aside, not what was asked. If the query fails
        // the size stays 0, and since the release subtracts the recorded size, the totals still
        // balance.
        if (block && osplat::VirtualRegionSize(block, &region)) accounted = static_cast<uint32_t>(region);
    } else if (impl->m_i32Method == OS_MEM_METHOD_MALLOC) {
        // calloc supplies the zero filling that the service promises. A request for 100 bytes is
        // allocated and accounted as 164.
        block = std::calloc(1, size_t{size} + OS_MEM_SLACK);
        type = EOSMEMTYPE_MALLOC;
        accounted = size + OS_MEM_SLACK;
        if (!block) OSLOG(OS_LOG_ASSERT, "mem>>> memory manager failed to allocate...");
    } else if (impl->m_i32Method == OS_MEM_METHOD_GLOBALALLOC) {
        block = osplat::GlobalAllocBlock(uint64_t{size} + OS_MEM_SLACK, (a_u32Flag & OS_MEM_MOVABLE) != 0);
        type = EOSMEMTYPE_GLOBALALLOC;
        // Uses the size the system reports for the block, which may exceed the request plus 64.
        if (block) accounted = static_cast<uint32_t>(osplat::GlobalBlockSize(block));
    } else {
        OSLOG(OS_LOG_ASSERT, "mem>>> unrecognized method...%d", static_cast<int>(impl->m_i32Method));
    }

    OsMemEntry* entry = nullptr;
    if (block) {
        entry = Manage(block, nullptr, nullptr, EOSMEMTRACKER_ADD);
        // Counters change only once the entry exists, so CC and CB describe what the table holds.
        // The entry keeps the same accounted size that the release will later subtract.
        if (entry) {
            entry->m_eosmemtype = type;
            entry->m_u32Size = accounted;
            entry->m_u32Offset = 0;
            entry->m_u32ViewSize = accounted;
            impl->m_u32HeldCount += 1;
            impl->m_u64HeldBytes += accounted;
            if (impl->m_u64HeldBytes > impl->m_u64PeakBytes) impl->m_u64PeakBytes = impl->m_u64HeldBytes;
        } else {
            // An untracked block could never be released through the service: give it back.
            OSLOG(OS_LOG_ASSERT, fromCallback ? ">>> memory manager failed to allocate..."
                                              : "mem>>> memory manager failed to allocate...");
            // ReleaseBlock reads only the type for the kinds of block made here, so a zeroed
            // record with the type filled in is enough.
            OsMemEntry temporary = {};
            temporary.m_eosmemtype = type;
            ReleaseBlock(impl, &temporary, block);
            block = nullptr;
        }
    }

    ValidateHeaps("mem>>> HeapValidate after allocation failed...", a_szFile, a_iLine);

    const uint32_t level = a_u32Flag & 0xFFFF;
    if (Tracing())
        LogPrintf(g_poslog, a_szFile, a_iLine, level,
                  "mem>>> %c+   AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
                  entry ? Letter(kAllocLetters, sizeof(kAllocLetters) - 1, type) : '.', block,
                  static_cast<int>(accounted), static_cast<int>(impl->m_u32AllocCalls),
                  static_cast<int>(impl->m_u32FreeCalls), static_cast<int>(impl->m_u32HeldCount),
                  static_cast<unsigned long long>(impl->m_u64HeldBytes),
                  static_cast<unsigned long long>(impl->m_u64PeakBytes), a_szName ? a_szName : "");

    // The block now belongs to another module, so its entry and its share of CC and CB go at once,
    // and FC rises as if it had been freed; the peak keeps it. The allocation is traced first, so
    // the log shows a '+' line followed by a '-*' line. A callback block is afterwards unknown to
    // the table: OsMemLock and OsMemUnlock take their path for unlisted handles, and
    // OsMemFreeExternal releases it.
    if (handOver && block) {
        impl->m_u32FreeCalls += 1;
        impl->m_u32HeldCount -= 1;
        impl->m_u64HeldBytes -= accounted;
        if (Tracing())
            LogPrintf(g_poslog, a_szFile, a_iLine, level,
                      "mem>>> %c-*  AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
                      Letter(kFreeLetters, sizeof(kFreeLetters) - 1, type), block, static_cast<int>(accounted),
                      static_cast<int>(impl->m_u32AllocCalls), static_cast<int>(impl->m_u32FreeCalls),
                      static_cast<int>(impl->m_u32HeldCount), static_cast<unsigned long long>(impl->m_u64HeldBytes),
                      static_cast<unsigned long long>(impl->m_u64PeakBytes), a_szName ? a_szName : "");
        Manage(nullptr, nullptr, entry, EOSMEMTRACKER_REMOVE);
    }

    if (!block) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here...");
        // The listing is made while the lock is still held, so the table cannot change under it;
        // the lock is dropped only for the report.
        OsMemDump(nullptr);
        lock.Release();  // the report writer may allocate
        OsMemReportWrite("ZrnMemCrash.txt");
    }
    return block;
}

// Finds the entry by address, lowers the counters, traces, and only then releases the block. If
// the release fails, the counters are put back and the entry stays, so the table keeps matching
// what is held.
void COsMem::OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return;
    }
    if (!a_pv) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Attempt to free a NULL value...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
        return;
    }
    const bool handOver = (a_u32Flag & OS_MEM_HANDOVER) != 0;
    // This path returns before the lock and the lookup, and leaves the counters alone, since the
    // handle was never counted.
    if (handOver && !impl->m_pfnfree) {
        // Another module's global memory handle, never in our table.
        if (Tracing()) OSLOG(OS_LOG_INFO, "mem>>> freeing value given to us by another DLL...%p", a_pv);
        osplat::GlobalFreeBlock(a_pv);
        return;
    }

    LockScope lock(&impl->m_lock, a_bLock);
    OsMemEntry* entry = Manage(a_pv, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Can't find managed item...%p", a_pv);
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
        return;
    }
    ValidateHeaps("mem>>> HeapValidate before free failed...", a_szFile, a_iLine);

    const int32_t type = entry->m_eosmemtype;
    const uint32_t size = entry->m_u32Size;
    // Counting comes before the trace so that the line shows the totals after the release: with 3
    // blocks and 500 bytes held, freeing one of 164 is logged as CC 2 and CB 336.
    impl->m_u32FreeCalls += 1;
    impl->m_u32HeldCount -= 1;
    impl->m_u64HeldBytes -= size;
    if (Tracing())
        LogPrintf(g_poslog, a_szFile, a_iLine, a_u32Flag & 0xFFF,
                  "mem>>> %c-%s AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
                  Letter(kFreeLetters, sizeof(kFreeLetters) - 1, type), handOver ? "**" : "  ", a_pv,
                  static_cast<int>(size), static_cast<int>(impl->m_u32AllocCalls),
                  static_cast<int>(impl->m_u32FreeCalls), static_cast<int>(impl->m_u32HeldCount),
                  static_cast<unsigned long long>(impl->m_u64HeldBytes),
                  static_cast<unsigned long long>(impl->m_u64PeakBytes), entry->m_szName);

    // A hand-over only forgets the block; the memory is not released, because the other module now
    // owns it. Its trace line is marked '**'.
    if (handOver) {
        Manage(nullptr, nullptr, entry, EOSMEMTRACKER_REMOVE);
    } else if (type == EOSMEMTYPE_DSM && !impl->m_pfnfree) {
        // The trace line above is written all the same; the entry stays, so
        // its counting is undone as for a release that failed.
        impl->m_u32FreeCalls -= 1;
        impl->m_u32HeldCount += 1;
        impl->m_u64HeldBytes += size;
        OSLOG(OS_LOG_ASSERT, "mem>>> m_pfnfree is null...");
        return;
    } else if (type < EOSMEMTYPE_MALLOC || type > EOSMEMTYPE_DSM) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized eosmemtype...%d", static_cast<int>(type));
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
        // No release call matches such a type, so only the record goes; the lowered counters stay
        // in step with the table.
        Manage(nullptr, nullptr, entry, EOSMEMTRACKER_REMOVE);
        return;
    } else if (ReleaseBlock(impl, entry, a_pv)) {
        Manage(nullptr, nullptr, entry, EOSMEMTRACKER_REMOVE);
    } else {
        // The block is still held: undo the counting.
        impl->m_u32FreeCalls -= 1;
        impl->m_u32HeldCount += 1;
        impl->m_u64HeldBytes += size;
        // The same text is logged when a mapped view was not released, in which case nothing need
        // have been thrown.
        OSLOG(OS_LOG_ASSERT, "mem>>> Exception thrown during free...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    }
    ValidateHeaps("mem>>> HeapValidate after free failed...", a_szFile, a_iLine);
}

// Does not consult the table or touch the counters, so the trace line has neither size nor totals.
// A failure shows only in the log.
void COsMem::OsMemFreeExternal(void* a_handle, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return;
    }
    if (!a_handle) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Attempt to free a NULL value...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
        return;
    }
    LockScope lock(&impl->m_lock, a_bLock);
    if (Tracing()) LogPrintf(g_poslog, a_szFile, a_iLine, a_u32Flag & 0xFFF, "mem>>> x   AD:%p ", a_handle);
    try {
        // Unlisted handles go to the registered callback if there is one, otherwise to global
        // memory; OsMemLock and OsMemUnlock choose the same way.
        if (impl->m_pfnfree)
            impl->m_pfnfree(a_handle);
        else
            osplat::GlobalFreeBlock(a_handle);
    } catch (...) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Exception thrown during free...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    }
}

// Enters the block so that it shows up in the listing and totals. A later OsMemFree on the address
// removes the entry and subtracts the size, but does not free the memory.
EOSSTS COsMem::OsMemTrackExternal(void* a_pv, uint32_t a_u32Size) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    LockScope lock(&impl->m_lock, true);
    impl->m_u32AllocCalls += 1;
    OsMemEntry* entry = Manage(a_pv, nullptr, nullptr, EOSMEMTRACKER_ADD);
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Manage failed...<%p>", a_pv);
        return EOSSTS_FAILURE;
    }
    entry->m_eosmemtype = EOSMEMTYPE_EXTERNAL;
    entry->m_u32Size = a_u32Size;
    entry->m_u32Offset = 0;
    entry->m_u32ViewSize = a_u32Size;
    impl->m_u32HeldCount += 1;
    impl->m_u64HeldBytes += a_u32Size;
    if (Tracing())
        OSLOG(OS_LOG_MEMORYVIRTUAL, "mem>>> e+   AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu",
              a_pv, static_cast<int>(a_u32Size), static_cast<int>(impl->m_u32AllocCalls),
              static_cast<int>(impl->m_u32FreeCalls), static_cast<int>(impl->m_u32HeldCount),
              static_cast<unsigned long long>(impl->m_u64HeldBytes),
              static_cast<unsigned long long>(impl->m_u64PeakBytes));
    return EOSSTS_SUCCESS;
}

// Turns a handle into a usable pointer; despite the name it does not leave the service's lock word
// held. Malloc, virtual, mapped and external entries are refused with null, since only global and
// callback memory is reached through handles.
void* COsMem::OsMemLock(void* a_handle) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return nullptr;
    }
    if (!a_handle) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_handle is null...");
        return nullptr;
    }
    LockScope lock(&impl->m_lock, true);
    OsMemEntry* entry = Manage(a_handle, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
    // An unlisted handle is not an error here: it may have been handed over or have come from
    // another module.
    if (!entry) return impl->m_pfnlock ? impl->m_pfnlock(a_handle) : osplat::GlobalLockBlock(a_handle);
    switch (entry->m_eosmemtype) {
        case EOSMEMTYPE_GLOBALALLOC:
            return osplat::GlobalLockBlock(a_handle);
        case EOSMEMTYPE_DSM:
            if (impl->m_pfnlock) return impl->m_pfnlock(a_handle);
            OSLOG(OS_LOG_ASSERT, "mem>>> m_pfnlock is null...");
            return nullptr;
        default:
            OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized memtype...%d", static_cast<int>(entry->m_eosmemtype));
            return nullptr;
    }
}

// Mirrors the choices of OsMemLock, so that a handle is unlocked by the counterpart of whatever
// locked it.
void COsMem::OsMemUnlock(void* a_handle) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return;
    }
    if (!a_handle) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_handle is null...");
        return;
    }
    LockScope lock(&impl->m_lock, true);
    OsMemEntry* entry = Manage(a_handle, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
    if (!entry) {
        if (impl->m_pfnunlock)
            impl->m_pfnunlock(a_handle);
        else
            osplat::GlobalUnlockBlock(a_handle);
        return;
    }
    switch (entry->m_eosmemtype) {
        case EOSMEMTYPE_GLOBALALLOC:
            osplat::GlobalUnlockBlock(a_handle);
            break;
        case EOSMEMTYPE_DSM:
            if (impl->m_pfnunlock)
                impl->m_pfnunlock(a_handle);
            else
                OSLOG(OS_LOG_ASSERT, "mem>>> m_pfnunlock is null...");
            break;
        default:
            OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized memtype...%d", static_cast<int>(entry->m_eosmemtype));
            break;
    }
}

// Works only on virtual blocks, as protection applies to whole pages and other kinds may share
// theirs with unrelated data.
EOSSTS COsMem::SetAccess(void* a_pv, int32_t a_eosmemaccess) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    LockScope lock(&impl->m_lock, true);
    // A null address skips the lookup and is reported as unmanaged.
    OsMemEntry* entry = a_pv ? Manage(a_pv, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS) : nullptr;
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "mem>>> SetAccess on unmanaged handle...");
        return EOSSTS_FAILURE;
    }
    if (entry->m_eosmemtype != EOSMEMTYPE_VIRTUAL) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized memtype...%d", static_cast<int>(entry->m_eosmemtype));
        return EOSSTS_FAILURE;
    }
    uint64_t region = 0;
    if (!osplat::VirtualRegionSize(a_pv, &region)) {
        OSLOG(OS_LOG_ASSERT, "mem>>> VirtualQuery failed...");
        return EOSSTS_FAILURE;
    }
    if (a_eosmemaccess != EOSMEMACCESS_READONLY && a_eosmemaccess != EOSMEMACCESS_READWRITE) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized a_eosmemaccess...%d", static_cast<int>(a_eosmemaccess));
        return EOSSTS_FAILURE;
    }
    // Protection covers the whole region the query reported, so the trailing and rounded-up bytes
    // change along with the requested ones.
    if (!osplat::VirtualProtectRegion(a_pv, region, a_eosmemaccess == EOSMEMACCESS_READONLY)) {
        OSLOG(OS_LOG_ASSERT, "mem>>> VirtualProtect failed...");
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS COsMem::OsMemSetCallbacks(PFNOSMEMALLOC a_pfnalloc, PFNOSMEMFREE a_pfnfree, PFNOSMEMLOCK a_pfnlock,
                                 PFNOSMEMUNLOCK a_pfnunlock) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    // All four callbacks are required together. A block obtained from one module must also be
    // locked and freed by it; a rejected call leaves the previous set in place.
    if (!a_pfnalloc || !a_pfnfree || !a_pfnlock || !a_pfnunlock) {
        OSLOG(OS_LOG_ASSERT, "mem>>> null argument...");
        return EOSSTS_FAILURE;
    }
    impl->m_pfnalloc = a_pfnalloc;
    impl->m_pfnfree = a_pfnfree;
    impl->m_pfnlock = a_pfnlock;
    impl->m_pfnunlock = a_pfnunlock;
    return EOSSTS_SUCCESS;
}

uint32_t COsMem::OsMemGetGranularity() {
    if (!m_posmemimpl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        // Returns 1 rather than 0, so a caller can still divide by the granularity or round to it.
        return 1;
    }
    return m_posmemimpl->m_u32Granularity;
}

// Returns 1 on every path, even when a bad heap is found; the outcome can be read only from the
// log.
int32_t COsMem::OsMemHeapCheck(const char* a_szFile, int a_iLine) {
    if (!m_posmemimpl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return 1;
    }
    // The bit is tested first, so no heap is walked while heap checking is off.
    if (HeapChecking() && osplat::InvalidHeapCount(64, true) != 0) {
        OSLOG(OS_LOG_ASSERT, "mem>>> HeapValidate failed...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    }
    return 1;
}

EOSSTS COsMem::GetStats(OsMemStats* a_posmemstats) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl || !a_posmemstats) return EOSSTS_FAILURE;
    // Taking the lock makes the five values belong to the same moment, for instance a held count
    // that matches the held bytes.
    LockScope lock(&impl->m_lock, true);
    a_posmemstats->u32AllocCalls = impl->m_u32AllocCalls;
    a_posmemstats->u32HeldCount = impl->m_u32HeldCount;
    a_posmemstats->u64HeldBytes = impl->m_u64HeldBytes;
    a_posmemstats->u64PeakBytes = impl->m_u64PeakBytes;
    a_posmemstats->u32FreeCalls = impl->m_u32FreeCalls;
    return EOSSTS_SUCCESS;
}

void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock,
                 const char* a_szName) {
    // Without a service there is no front to log from, so the message is written with the caller's
    // file and line.
    if (!g_posmem) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        return nullptr;
    }
    return g_posmem->OsMemAlloc(a_sizetBytes, a_szFile, a_iLine, a_u32Flag, a_bLock, a_szName);
}

void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock) {
    if (!g_posmem) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        return;
    }
    g_posmem->OsMemFree(a_pv, a_szFile, a_iLine, a_u32Flag, a_bLock);
}

// Takes no caller position, so its message about a missing service points to this file instead.
EOSSTS OsMemSetAccess(void* a_pv, int32_t a_eosmemaccess) {
    if (!g_posmem) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        return EOSSTS_FAILURE;
    }
    return g_posmem->SetAccess(a_pv, a_eosmemaccess);
}
