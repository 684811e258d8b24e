// The process's memory service: zero-filled blocks tracked in one table, with
// running counters and a trace line per allocation and release.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "os/include/types.h"
#include "os/log/log.h"
#include "os/platform/callconv.h"
#include "os/platform/workingset.h"

class COsMemImpl;

// Kinds of table entries.
enum EOSMEMTYPE : int32_t {
    EOSMEMTYPE_UNDEFINED = 0,
    EOSMEMTYPE_MALLOC = 1,
    EOSMEMTYPE_GLOBALALLOC = 2,
    EOSMEMTYPE_VIRTUAL = 3,
    EOSMEMTYPE_MEMORYMAP = 4,
    EOSMEMTYPE_EXTERNAL = 5,
    EOSMEMTYPE_DSM = 6,
    EOSMEMTYPE_LAST = 7
};

// Operations of the table primitive Manage.
enum EOSMEMTRACKER : int32_t {
    EOSMEMTRACKER_ADD = 1,
    EOSMEMTRACKER_REMOVE = 2,
    EOSMEMTRACKER_FINDADDRESS = 3,
    EOSMEMTRACKER_FINDNAME = 4,
    EOSMEMTRACKER_FINDNEXTNAME = 5,
    EOSMEMTRACKER_CHANGEADDRESS = 6
};

enum EOSMEMACCESS : int32_t { EOSMEMACCESS_READONLY = 1, EOSMEMACCESS_READWRITE = 2 };

// Bits of the memory flag besides its log level (the low 16 bits).
constexpr uint32_t OS_MEM_HANDOVER = 0x8000;  // the block belongs to another module
constexpr uint32_t OS_MEM_MOVABLE = 0x10000;  // globalalloc: a movable block, used through OsMemLock

constexpr int32_t OS_MEM_TABLE_SIZE = 1024;
// Every block but a callback's is this much larger than asked.
constexpr uint32_t OS_MEM_SLACK = 64;

// External memory callbacks, as a data source manager exports them.
typedef void*(OS_STDCALL* PFNOSMEMALLOC)(uint32_t a_u32Size);
typedef void(OS_STDCALL* PFNOSMEMFREE)(void* a_handle);
typedef void*(OS_STDCALL* PFNOSMEMLOCK)(void* a_handle);
typedef void(OS_STDCALL* PFNOSMEMUNLOCK)(void* a_handle);

// One record of the tracking table; slot i of the address table owns record i.
struct OsMemEntry {
    EOSMEMTYPE m_eosmemtype;
    void* m_pvAddress;      // mirrors the table slot, which is authoritative
    uint32_t m_u32Size;     // accounted size
    uint32_t m_u32Offset;   // pointer's offset inside a mapped view
    uint32_t m_u32ViewSize;
    char m_szName[OS_PATH_SIZE];  // per-thread key or mapping name; empty otherwise
    uint32_t m_u32MapFlags;
    void* m_pvFile;
    void* m_pvMapping;
};

// The running counters.
struct OsMemStats {
    uint32_t u32AllocCalls;   // AC
    uint32_t u32HeldCount;    // CC
    uint64_t u64HeldBytes;    // CB
    uint64_t u64PeakBytes;    // PB
    uint32_t u32FreeCalls;    // FC
};

class COsMem {
public:
    // Makes this front the process's memory service.
    COsMem(int32_t a_i32Method, int32_t a_i32Owns);
    ~COsMem();
    COsMem(const COsMem&) = delete;
    COsMem& operator=(const COsMem&) = delete;

    void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock,
                     const char* a_szName);
    void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock);
    // Releases a handle that is not in the table.
    void OsMemFreeExternal(void* a_handle, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock);
    // Accounts for a block that another component owns.
    EOSSTS OsMemTrackExternal(void* a_pv, uint32_t a_u32Size);
    void* OsMemLock(void* a_handle);
    void OsMemUnlock(void* a_handle);
    EOSSTS SetAccess(void* a_pv, int32_t a_eosmemaccess);
    EOSSTS OsMemSetCallbacks(PFNOSMEMALLOC a_pfnalloc, PFNOSMEMFREE a_pfnfree, PFNOSMEMLOCK a_pfnlock,
                             PFNOSMEMUNLOCK a_pfnunlock);
    uint32_t OsMemGetGranularity();
    // Lists the table; with a filter only the slot holding that address.
    void OsMemDump(const void* a_pvFilter);
    int32_t OsMemHeapCheck(const char* a_szFile, int a_iLine);
    // Per-thread named scratch blocks.
    void* OsMemAllocThreadSafe(const char* a_szName, uint64_t a_u64Bytes, const char* a_szFile, int a_iLine,
                               uint32_t a_u32Flag);
    void OsMemFreeThreadSafe(const char* a_szName, const char* a_szFile, int a_iLine, uint32_t a_u32Flag);
    // The table primitive; the caller holds the lock word. a_pvExtra is the
    // in/out slot index (int32_t*) for find-next and the new address for a
    // change of address.
    OsMemEntry* Manage(const void* a_pvKey, void* a_pvExtra, OsMemEntry* a_posmementry,
                       EOSMEMTRACKER a_eosmemtracker);
    // A snapshot of the counters; EOSSTS_FAILURE without implementation.
    EOSSTS GetStats(OsMemStats* a_posmemstats);
    // Writes the memory report through the registered writer (none: nothing).
    void DumpSystem(const char* a_szName);

    COsMemImpl* m_posmemimpl = nullptr;
};

// The process's memory service; null while none exists.
extern COsMem* g_posmem;

// Registration points for the services above the allocator, process-wide;
// each stays empty unless a service fills it, and null empties it again.

// Releases a mapped view the table holds as a memorymap entry: a_pvView is the
// address being freed, a_posmementry its record (mapping, file, offset, view
// size). True when the view is gone. Called with the table's lock held, so it
// must not allocate or free through this service. Without it such an entry
// cannot be released and stays held.
typedef bool (*PFNOSMEMVIEWRELEASE)(void* a_pvView, const OsMemEntry* a_posmementry);
void OsMemSetViewReleaseHook(PFNOSMEMVIEWRELEASE a_pfnrelease);

// Writes the memory report under a file name when an allocation fails, after
// the table has been listed in the log. Without it no report is written.
typedef void (*PFNOSMEMREPORTWRITER)(const char* a_szName);
void OsMemSetReportWriter(PFNOSMEMREPORTWRITER a_pfnwriter);

// The memory reports. The report itself, into a directory: "ZrnMem" or the
// name (its extension kept) with "_hhmmssmmm" of the local time; allocates
// nothing, so the allocator's failure path can write it. The writer that
// start-up registers calls it with the log directory.
void OsMemWriteReport(const char* a_szDirectory, const char* a_szName);
// The sixteen largest free stretches of the address space, largest first.
struct OsMemList {
    uint64_t u64Count;  // always 16
    uint64_t au64Size[16];
};
EOSSTS OsMemFreeChunks(OsMemList* a_posmemlist);
// Flushes the volumes and gives unused memory back to the system.
void CleanRam();
// The working set the reports read (null: the system's); tests put in a
// page list of their own.
using PFNOSMEMWORKINGSET = bool (*)(osplat::WorkingSetVisit a_pfnVisit, void* a_pvContext,
                                    osplat::WorkingSetOutcome* a_poutcome);
void OsMemSetWorkingSetSource(PFNOSMEMWORKINGSET a_pfnsource);

// Entry points that go through the process's memory service and log when it
// is missing.
void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag = OS_LOG_MEMORY,
                 bool a_bLock = true, const char* a_szName = nullptr);
void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag = OS_LOG_MEMORY,
               bool a_bLock = true);

// Read-only (1) or read-write (2) for a virtual block of the process's
// service: 0 done, 1 otherwise.
EOSSTS OsMemSetAccess(void* a_pv, int32_t a_eosmemaccess);

#define OSMEMALLOC(size) OsMemAlloc((size), OS_LOG_UNIT, __LINE__)
#define OSMEMFREE(ptr) OsMemFree((ptr), OS_LOG_UNIT, __LINE__)

// Implementation objects are created with the ordinary object allocation and
// traced with the creation and deletion lines every service writes.
template <typename T, typename... Args>
T* OsMemNewObject(const char* a_szFile, int a_iLine, const char* a_szClass, Args&&... a_args) {
    T* object = new (std::nothrow) T(static_cast<Args&&>(a_args)...);
    if (object && OsLogEnabled())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_INFO, "mem>>> addr:%p  size:%7d  new %s", static_cast<void*>(object),
                  static_cast<int>(sizeof(T)), a_szClass);
    return object;
}

template <typename T>
void OsMemDeleteObject(const char* a_szFile, int a_iLine, T* a_pobject) {
    if (!a_pobject) return;
    if (OsLogEnabled())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(a_pobject));
    delete a_pobject;
}

#define OSMEMNEW(T, ...) OsMemNewObject<T>(OS_LOG_UNIT, __LINE__, #T __VA_OPT__(, ) __VA_ARGS__)
#define OSMEMDELETE(p) OsMemDeleteObject(OS_LOG_UNIT, __LINE__, (p))
