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

// Shared and mapped memory.
// How the file of a shared allocation is reached.
enum EOSSHAREDALLOC : int32_t {
    OS_SHAREDALLOC_CREATE = 1,     // create, replacing any file there
    OS_SHAREDALLOC_TEMPORARY = 2,  // create, removed when its last handle closes
    OS_SHAREDALLOC_OPEN = 3,       // open an existing file
    OS_SHAREDALLOC_OPENALWAYS = 4  // open, creating it when missing
};
// The first-byte lock of the file.
enum EOSSHAREDLOCK : int32_t {
    OS_SHAREDLOCK_NONE = 1,
    OS_SHAREDLOCK_FIRSTBYTE = 2,
    OS_SHAREDLOCK_IFCREATED = 3  // only when this call created the file
};
// The process's sharing policy.
enum EOSSHAREDMODE : int32_t {
    OS_SHAREDMODE_UNDEFINED = 0,
    OS_SHAREDMODE_MAPFILEASNEEDED = 1,
    OS_SHAREDMODE_MAPFILEALL = 2,
    OS_SHAREDMODE_MAPPAGEFILEASNEEDED = 3,
    OS_SHAREDMODE_MAPPAGEFILEALL = 4,
    OS_SHAREDMODE_LAST = 5
};
// Request flags of OsMemSharedAlloc.
constexpr uint32_t OS_SHAREDFLAG_WHOLE = 0x1;        // map the whole section, point in at the offset
constexpr uint32_t OS_SHAREDFLAG_LINK = 0x2;         // paging-file memory announced by a link document
constexpr uint32_t OS_SHAREDFLAG_NOLINKTEMP = 0x4;   // never link mode for a temporary file
constexpr uint32_t OS_SHAREDFLAG_NOLINKREAD = 0x8;   // never read an opened small file as a link document
constexpr uint32_t OS_SHAREDFLAG_READONLY = 0x10;    // for open only
constexpr uint32_t OS_SHAREDFLAG_SETSIZE = 0x20;     // opening sets the size as creating does
constexpr uint32_t OS_SHAREDFLAG_COPYONWRITE = 0x40;
constexpr uint32_t OS_SHAREDFLAG_CUTATFREE = 0x80;   // at release, cut the file to the entry's size
constexpr uint32_t OS_SHAREDFLAG_SEQUENTIAL = 0x100;
constexpr uint32_t OS_SHAREDFLAG_KEEP = 0x200;       // kept in the entry, nothing more
constexpr uint32_t OS_SHAREDFLAG_FLUSHFILE = 0x400;  // at release, flush the file's buffers
// Mapping flags of a memorymap entry.
constexpr uint32_t OS_MAPFLAG_LOCKED = 0x1;
constexpr uint32_t OS_MAPFLAG_WHOLE = 0x2;
constexpr uint32_t OS_MAPFLAG_READONLY = 0x4;
constexpr uint32_t OS_MAPFLAG_COPYONWRITE = 0x8;
constexpr uint32_t OS_MAPFLAG_TEMPORARY = 0x10;
constexpr uint32_t OS_MAPFLAG_FLUSHFILE = 0x20;
constexpr uint32_t OS_MAPFLAG_KEEP = 0x40;
constexpr uint32_t OS_MAPFLAG_CUTATFREE = 0x80;

// An entry's settings, as the look-ups give them.
struct OsMemSettings {
    int32_t i32Slot;
    void* pvAddress;
    int32_t i32Type;
    uint32_t u32Size;
    uint32_t u32Offset;
    uint32_t u32ViewSize;
    char szName[OS_PATH_SIZE];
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

    // Shared and mapped memory: a view of a named file, or of unnamed
    // paging-file memory, entered as a memorymap entry and released by
    // OsMemFree. a_sizetView -1 (open only): to the end of the file.
    void* OsMemSharedAlloc(int32_t a_eossharedalloc, const char* a_szName, uint32_t a_u32Size, uint32_t a_u32Offset,
                           int32_t a_sizetView, int32_t a_eossharedlock, uint32_t a_u32Flags, const char* a_szFile,
                           int a_iLine);
    // Moves the view to another offset; null (the old view kept) on failure.
    void* OsMemSharedRemap(void* a_pv, uint32_t a_u32Offset, uint32_t a_u32View, const char* a_szFile, int a_iLine,
                           bool a_bLock);
    // 9 when the entry holds its first-byte lock afterwards, else 10; 1 on failure.
    EOSSTS OsMemSharedLock(void* a_pv, const char* a_szFile, int a_iLine);
    EOSSTS OsMemSharedIsLocked(void* a_pv, const char* a_szFile, int a_iLine);
    EOSSTS OsMemSharedUnlock(void* a_pv, const char* a_szFile, int a_iLine);
    EOSSTS OsMemFlush(void* a_pv);
    EOSSTS OsMemCheckMapped(void* a_pv);
    EOSSTS OsMemGetSettings(void* a_pv, OsMemSettings* a_posmemsettings, bool a_bQuiet);
    EOSSTS OsMemGetSettingsByName(const char* a_szFile, OsMemSettings* a_posmemsettings, bool a_bQuiet);
    // The previous mode.
    int32_t OsMemSetSharedMode(int32_t a_eossharedmode);
    EOSSTS OsMemSetSharedModeSilent(int32_t a_eossharedmode, const char* a_szFile, int a_iLine);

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

// The release of the views OsMemSharedAlloc makes, for the hook above.
bool OsMemSharedViewRelease(void* a_pvView, const OsMemEntry* a_posmementry);

// What the first shared allocation needs to choose the shared mode, from
// the configuration and OS identification above: the ForceMemoryMap value,
// the platform and Windows information items and the OS ordinal. Without
// it all are 0 and the ordinal 1.
struct OsMemMapSettings {
    int32_t i32ForceMemoryMap;
    int32_t i32Platform;
    int32_t i32Windows;
    int32_t i32Ordinal;
};
typedef bool (*PFNOSMEMMAPSETTINGS)(OsMemMapSettings* a_possettings);
void OsMemSetMapSettingsHook(PFNOSMEMMAPSETTINGS a_pfnsettings);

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

// ---- Bits and raw memory -------------------------------------------------
// Routines on caller buffers: they never take the service's lock or touch the
// table. Bit 0 of a buffer is the most significant bit (0x80) of byte 0.
// Positions, counts and sizes are 64-bit; sizes are in bytes. A range
// (first, count) fits a buffer of a_u64Size bytes when count <= 8 * size and
// first <= 8 * size - count, for sizes below 2^61.

// Sets (a_iValue nonzero) or clears the bits of the range. 0, or 1 (logged)
// for a null buffer, a zero size or count, or a range that does not fit.
EOSSTS OsMemSetBits(void* a_pvBuffer, uint64_t a_u64Size, uint64_t a_u64First, uint64_t a_u64Count, int a_iValue);
// Copies a_u64Count bits; ranges that overlap are copied as if through a
// temporary. 0, or 1 (logged, nothing written) as above for either side.
EOSSTS OsMemCpyBits(void* a_pvDst, uint64_t a_u64DstSize, uint64_t a_u64DstFirst, const void* a_pvSrc,
                    uint64_t a_u64SrcSize, uint64_t a_u64SrcFirst, uint64_t a_u64Count);
// Writes the bits of the range to the log as "1" and "0" (level 1), with a
// ruler of indices above them when asked; a count of 0 means up to the end
// of the buffer. Long ranges are written in groups of 800 bits.
EOSSTS OsMemDumpBits(const void* a_pvBuffer, uint64_t a_u64Size, uint64_t a_u64First, uint64_t a_u64Count,
                     bool a_bRuler);
// Reserves (does not commit) address space; null on failure.
void* OsMemReserve(uint64_t a_u64Size);
// Releases what OsMemReserve returned; 1 for an address it did not return.
EOSSTS OsMemRelease(void* a_pvAddress);
// Replaces a_u32Width bits at a_u32Shift (both modulo 32) of the word by the
// value, which the caller keeps within the width. Returns the pointer.
uint32_t* OsMemSetBitField(uint32_t* a_pu32Word, uint32_t a_u32Shift, uint32_t a_u32Width, uint32_t a_u32Value);
// Swaps the bytes of every whole pair within the length; the source may be
// the destination. An odd last byte is not touched.
void OsMemSwapBytes(void* a_pvDst, const void* a_pvSrc, int64_t a_i64Length);
// Adds the bytes to the accumulator and returns it folded to 16 bits with
// end-around carry.
uint32_t OsMemChecksum(const void* a_pvData, uint64_t a_u64Length, uint32_t* a_pu32Accumulator);
// A list ended by two zero bytes <-> one zero-terminated string (a key byte,
// then the list XORed with it), in place within a_sizetCapacity bytes. The
// packed form is one byte longer than the list. Pack: 0, or 1 with nothing
// written when the list or its packed form does not fit or every non-zero
// byte value occurs. Unpack: the index of the packed terminator (1 for an
// empty list), or 0 with nothing written when there is none in the capacity.
EOSSTS OsMemPackMultiString(uint8_t* a_pu8Buffer, size_t a_sizetCapacity);
size_t OsMemUnpackMultiString(uint8_t* a_pu8Buffer, size_t a_sizetCapacity);
