// Shared and mapped memory: OsMemSharedAlloc, with both sides of the link
// document that hands paging-file memory from one process to another. The
// table's lock is held only while the table changes: never across file,
// mapping or process calls, nor the report.
#define OS_LOG_UNIT "os_cosmem"  // the unit name its log lines have always carried
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/mem/mem_shared_impl.h"
#include "os/platform/error.h"
#include "os/platform/mapping.h"
#include "os/platform/process.h"

namespace {

std::atomic<PFNOSMEMMAPSETTINGS> s_pfnMapSettings{nullptr};

constexpr uint32_t kLinkMax = 256;
constexpr char kLinkFormat[] = "<osmem>\n\t<pid>%llx</pid>\t<maphandle>%p</maphandle>\n<maxsize>%d</maxsize></osmem>\n";

bool Tracing() { return OsLogEnabled(); }

// What one call has opened so far, released again when it fails.
struct Pending {
    osplat::MapFile* file = nullptr;
    osplat::MapSection* section = nullptr;
    void* view = nullptr;
    bool locked = false;

    void Release() {
        if (view) osplat::MapViewRelease(view, 0);
        if (section) osplat::MapSectionClose(section);
        if (locked) osplat::MapFileUnlock(file, 0, 1);
        if (file) osplat::MapFileClose(file);
        *this = Pending();
    }
};

// Windows' creation dispositions, as the failure line shows them.
int Disposition(int32_t a_eossharedalloc) {
    switch (a_eossharedalloc) {
        case OS_SHAREDALLOC_OPEN: return 3;
        case OS_SHAREDALLOC_OPENALWAYS: return 4;
        default: return 2;
    }
}

osplat::MapOpen OpenKind(int32_t a_eossharedalloc) {
    switch (a_eossharedalloc) {
        case OS_SHAREDALLOC_CREATE: return osplat::MapOpen::CreateAlways;
        case OS_SHAREDALLOC_TEMPORARY: return osplat::MapOpen::Temporary;
        case OS_SHAREDALLOC_OPEN: return osplat::MapOpen::OpenExisting;
        default: return osplat::MapOpen::OpenAlways;
    }
}

// A hexadecimal number after the tag, "0x" allowed; 0 when there is none.
uint64_t HexAfter(const char* a_szTag) {
    const char* p = a_szTag;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint64_t value = 0;
    for (int digits = 0; digits < 16; ++digits, ++p) {
        int digit = (*p >= '0' && *p <= '9')   ? *p - '0'
                    : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                    : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                               : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

uint64_t DecimalAfter(const char* a_szTag) {
    uint64_t value = 0;
    for (int digits = 0; digits < 10 && *a_szTag >= '0' && *a_szTag <= '9'; ++digits, ++a_szTag)
        value = value * 10 + static_cast<uint64_t>(*a_szTag - '0');
    return value;
}

}  // namespace

bool OsMemParseLink(const char* a_szName, const char* a_szDocument, OsMemLinkDocument* a_plink) {
    struct Field {
        const char* tag;
        const char* missing;
        const char* zero;
        bool hex;
        uint64_t* value;
    } fields[] = {
        {"<pid>", "mem>>> failed to find the pid...<%s> <%s>", "mem>>> failed to convert pid...<%s> <%s>", true,
         &a_plink->pid},
        {"<maphandle>", "mem>>> failed to find the maphandle...<%s> <%s>",
         "mem>>> failed to convert maphandle...<%s> <%s>", true, &a_plink->token},
        {"<maxsize>", "mem>>> failed to find the maxsize...<%s> <%s>", "mem>>> failed to convert maxsize...<%s> <%s>",
         false, &a_plink->size},
    };
    for (const Field& field : fields) {
        const char* at = std::strstr(a_szDocument, field.tag);
        if (!at) {
            OSLOG(OS_LOG_ASSERT, field.missing, a_szName, a_szDocument);
            return false;
        }
        at += std::strlen(field.tag);
        *field.value = field.hex ? HexAfter(at) : DecimalAfter(at);
        if (*field.value == 0) {
            OSLOG(OS_LOG_ASSERT, field.zero, a_szName, a_szDocument);
            return false;
        }
    }
    return true;
}

void OsMemSetMapSettingsHook(PFNOSMEMMAPSETTINGS a_pfnsettings) { s_pfnMapSettings.store(a_pfnsettings); }

const char* OsMemSharedModeName(int32_t a_eossharedmode) {
    switch (a_eossharedmode) {
        case OS_SHAREDMODE_UNDEFINED: return "OS_SHAREDMODE_UNDEFINED";
        case OS_SHAREDMODE_MAPFILEASNEEDED: return "OS_SHAREDMODE_MAPFILEASNEEDED";
        case OS_SHAREDMODE_MAPFILEALL: return "OS_SHAREDMODE_MAPFILEALL";
        case OS_SHAREDMODE_MAPPAGEFILEASNEEDED: return "OS_SHAREDMODE_MAPPAGEFILEASNEEDED";
        case OS_SHAREDMODE_MAPPAGEFILEALL: return "OS_SHAREDMODE_MAPPAGEFILEALL";
        case OS_SHAREDMODE_LAST: return "OS_SHAREDMODE_LAST";
        default: return nullptr;
    }
}

void* COsMem::OsMemSharedAlloc(int32_t a_eossharedalloc, const char* a_szName, uint32_t a_u32Size,
                               uint32_t a_u32Offset, int32_t a_sizetView, int32_t a_eossharedlock, uint32_t a_u32Flags,
                               const char* a_szFile, int a_iLine) {
    COsMemImpl* impl = m_posmemimpl;
    if (!impl) {
        OSLOG(OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        return nullptr;
    }
    if (a_sizetView <= 0 && a_eossharedalloc != OS_SHAREDALLOC_OPEN) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_sizetView can only be -1 for OS_SHAREDALLOC_OPEN...");
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        return nullptr;
    }
    const uint32_t granularity = impl->m_u32Granularity ? impl->m_u32Granularity : 4096;
    const char* name = a_szName && *a_szName ? a_szName : nullptr;
    const char* shown = name ? name : "";

    OsMemMapSettings settings = {0, 0, 0, 1};
    if (PFNOSMEMMAPSETTINGS hook = s_pfnMapSettings.load()) hook(&settings);
    int32_t mode;
    {
        OsSpinLockAcquire(&impl->m_lock);
        mode = impl->m_i32SharedMode;
        OsSpinLockRelease(&impl->m_lock);
    }
    if (mode == OS_SHAREDMODE_UNDEFINED) {
        if (Tracing())
            OSLOG(OS_LOG_INFO, "mem>>> ForceMemoryMap=%d Platform=%d Windows=%d", settings.i32ForceMemoryMap,
                  settings.i32Platform, settings.i32Windows);
        int32_t chosen = settings.i32ForceMemoryMap != 0 ? settings.i32ForceMemoryMap
                         : settings.i32Ordinal == 7     ? OS_SHAREDMODE_MAPFILEASNEEDED
                                                        : OS_SHAREDMODE_MAPPAGEFILEASNEEDED;
        OsSpinLockAcquire(&impl->m_lock);
        if (impl->m_i32SharedMode == OS_SHAREDMODE_UNDEFINED) impl->m_i32SharedMode = chosen;
        mode = impl->m_i32SharedMode;
        OsSpinLockRelease(&impl->m_lock);
        if (Tracing()) {
            if (const char* modeName = OsMemSharedModeName(mode))
                OSLOG(OS_LOG_INFO, "mem>>> shared mode is %s", modeName);
            else
                OSLOG(OS_LOG_INFO, "mem>>> shared mode is unknown...%d", static_cast<int>(mode));
        }
    }
    OsSpinLockAcquire(&impl->m_lock);
    impl->m_u32AllocCalls += 1;
    impl->m_u32HeldCount += 1;
    OsSpinLockRelease(&impl->m_lock);

    uint32_t flags = a_u32Flags;
    const int32_t force = settings.i32ForceMemoryMap;
    if (force == 2 || force == 4 || mode == OS_SHAREDMODE_MAPFILEALL || mode == OS_SHAREDMODE_MAPPAGEFILEALL)
        flags |= OS_SHAREDFLAG_WHOLE;
    if (a_eossharedalloc == OS_SHAREDALLOC_TEMPORARY && !(flags & OS_SHAREDFLAG_NOLINKTEMP) &&
        ((force & 0x2) != 0 || mode == OS_SHAREDMODE_MAPPAGEFILEASNEEDED || mode == OS_SHAREDMODE_MAPPAGEFILEALL))
        flags |= OS_SHAREDFLAG_LINK;
    const bool readOnly = a_eossharedalloc == OS_SHAREDALLOC_OPEN && (flags & OS_SHAREDFLAG_READONLY);
    const bool copyOnWrite = (flags & OS_SHAREDFLAG_COPYONWRITE) != 0;

    Pending pending;
    uint64_t size = a_u32Size;
    uint64_t fileSize = 0;
    auto fail = [&]() -> void* {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        pending.Release();
        OsMemDump(nullptr);
        OsMemReportWrite("ZrnMemCrash.txt");
        osplat::SetLastError(0);
        return nullptr;
    };

    if (name) {
        if (a_eossharedalloc < OS_SHAREDALLOC_CREATE || a_eossharedalloc > OS_SHAREDALLOC_OPENALWAYS) {
            OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized a_eossharedalloc...<%d>", static_cast<int>(a_eossharedalloc));
            return fail();
        }
        if (a_eossharedlock < OS_SHAREDLOCK_NONE || a_eossharedlock > OS_SHAREDLOCK_IFCREATED) {
            OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized a_eossharedlock...<%d>", static_cast<int>(a_eossharedlock));
            return fail();
        }
        const bool sequential = (flags & OS_SHAREDFLAG_SEQUENTIAL) != 0;
        bool existed = false;
        osplat::SetLastError(0);
        pending.file = osplat::MapFileOpen(name, OpenKind(a_eossharedalloc), readOnly, sequential, &existed);
        if (!pending.file && readOnly && osplat::GetLastError() == osplat::ERR_SHARING_VIOLATION) {
            // A temporary file of another process shares only with handles that
            // may write; the section and the view stay read-only, so the file
            // is neither grown nor changed.
            pending.file = osplat::MapFileOpen(name, OpenKind(a_eossharedalloc), false, sequential, &existed);
        }
        if (!pending.file) {
            OSLOG(OS_LOG_ASSERT, "mem>>> CreateFile failed...<%s> %d", name, Disposition(a_eossharedalloc));
            return fail();
        }
        if (a_eossharedlock == OS_SHAREDLOCK_FIRSTBYTE || (a_eossharedlock == OS_SHAREDLOCK_IFCREATED && !existed))
            pending.locked = osplat::MapFileLock(pending.file, 0, 1, false);
        osplat::MapFileSize(pending.file, &fileSize);
        if (a_eossharedalloc == OS_SHAREDALLOC_OPEN) {
            if (a_u32Size == 0) size = fileSize;
            if (!(flags & (OS_SHAREDFLAG_NOLINKTEMP | OS_SHAREDFLAG_NOLINKREAD)) && fileSize < kLinkMax)
                flags |= OS_SHAREDFLAG_LINK;
        }
        if (size > 0xFFFFFFFFull) {
            // The entry counts in 32 bits.
            OSLOG(OS_LOG_ASSERT, "mem>>> CreateFile failed...<%s> %d", name, Disposition(a_eossharedalloc));
            return fail();
        }
        const bool sets = a_eossharedalloc == OS_SHAREDALLOC_CREATE || a_eossharedalloc == OS_SHAREDALLOC_TEMPORARY ||
                          (a_eossharedalloc == OS_SHAREDALLOC_OPEN && (flags & OS_SHAREDFLAG_SETSIZE));
        if (!(flags & OS_SHAREDFLAG_LINK) && sets) {
            // In 64 bits: a size near 4 GiB must not round to nothing.
            uint64_t length = OsMemRoundUp(size, granularity);
            if (!osplat::MapFileSetSize(pending.file, length))
                OSLOG(OS_LOG_ASSERT, "mem>>> SetEndOfFile failed...");
            else
                fileSize = length;
        }
    }

    if ((flags & OS_SHAREDFLAG_LINK) && name && a_eossharedalloc != OS_SHAREDALLOC_TEMPORARY) {
        // The reading side: the small file may be a link document.
        if (fileSize >= kLinkMax) {
            OSLOG(OS_LOG_ASSERT, "XML link overflow...(got %d, but only have %d)", static_cast<int>(fileSize),
                  static_cast<int>(kLinkMax));
            return fail();
        }
        char document[kLinkMax] = {};
        bool isLink = false;
        if (fileSize >= 7) {
            osplat::MapSection* section = osplat::MapSectionCreate(pending.file, fileSize, true, copyOnWrite);
            if (!section) {
                OSLOG(OS_LOG_ASSERT, "mem>>> CreateFileMapping failed...<%s>", name);
                return fail();
            }
            void* view = osplat::MapViewCreate(section, 0, fileSize, true, copyOnWrite);
            if (!view) {
                OSLOG(OS_LOG_ASSERT, "mem>>> MapViewOfFile failed...<%s> %d %d", name, 0, static_cast<int>(fileSize));
                osplat::MapSectionClose(section);
                return fail();
            }
            // Anybody who may write the file may cut it meanwhile.
            const bool copied = osplat::MapViewCopy(document, view, fileSize);
            osplat::MapViewRelease(view, fileSize);
            osplat::MapSectionClose(section);
            if (!copied) {
                OSLOG(OS_LOG_ASSERT, "mem>>> MapViewOfFile failed...<%s> %d %d", name, 0, static_cast<int>(fileSize));
                return fail();
            }
            isLink = std::strncmp(document, "<osmem>", 7) == 0;
        }
        if (isLink) {
            OsMemLinkDocument link;
            if (!OsMemParseLink(name, document, &link)) return fail();
            pending.section = osplat::MapSectionFromProcess(link.pid, link.token, readOnly, copyOnWrite, pending.file);
            if (!pending.section) {
                if (osplat::GetLastError() == osplat::ERR_INVALID_PARAMETER)
                    OSLOG(OS_LOG_ASSERT, "mem>>> OpenProcess failed...<%s> <%s>", name, document);
                else
                    OSLOG(OS_LOG_ASSERT, "mem>>> DuplicateHandle failed...<%s> <%s>", name, document);
                return fail();
            }
            // The document is anybody's word: never past the section's real end.
            uint64_t real = 0;
            osplat::MapSectionSize(pending.section, &real);
            size = link.size < real ? link.size : real;
            if (size > 0xFFFFFFFFull) size = 0xFFFFFFFFull;
        } else {
            flags &= ~OS_SHAREDFLAG_LINK;
        }
    }

    if ((flags & OS_SHAREDFLAG_LINK) && name && a_eossharedalloc == OS_SHAREDALLOC_TEMPORARY) {
        // The creating side: paging-file memory, announced in the file.
        const uint64_t rounded = OsMemRoundUp(size, granularity);
        pending.section = osplat::MapSectionCreate(nullptr, rounded, false, copyOnWrite);
        if (!pending.section) {
            OSLOG(OS_LOG_ASSERT, "mem>>> CreateFileMapping (pagefile) failed (size = %d)...<%s>",
                  static_cast<int>(rounded), name);
            return fail();
        }
        char document[kLinkMax * 2] = {};
        int length = std::snprintf(document, sizeof(document), kLinkFormat,
                                   static_cast<unsigned long long>(osplat::ProcessId()),
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(osplat::MapSectionToken(pending.section))),
                                   static_cast<int>(size));
        if (length < 0 || length >= static_cast<int>(kLinkMax) - 1) {
            OSLOG(OS_LOG_ASSERT, "mem>>> requested XML link is too large...<%s> %d %d", document, length,
                  static_cast<int>(kLinkMax));
            return fail();
        }
        osplat::MapSection* linkSection =
            osplat::MapSectionCreate(pending.file, static_cast<uint64_t>(length) + 1, false, false);
        if (!linkSection) {
            OSLOG(OS_LOG_ASSERT, "mem>>> CreateFileMapping (link) failed...<%s>", name);
            return fail();
        }
        void* view = osplat::MapViewCreate(linkSection, 0, static_cast<uint64_t>(length) + 1, false, false);
        if (!view) {
            OSLOG(OS_LOG_ASSERT, "mem>>> MapViewOfFile failed...<%s> %d %d", name, 0, length + 1);
            osplat::MapSectionClose(linkSection);
            return fail();
        }
        std::memcpy(view, document, static_cast<size_t>(length) + 1);
        osplat::MapViewFlush(view, 0);
        osplat::MapViewRelease(view, static_cast<uint64_t>(length) + 1);
        osplat::MapSectionClose(linkSection);
    }

    if (!pending.section) {
        // Over the file, or over the paging file without a name.
        const uint64_t length = readOnly ? size : OsMemRoundUp(size, granularity);
        pending.section = osplat::MapSectionCreate(pending.file, length, readOnly, copyOnWrite);
        if (!pending.section) {
            OSLOG(OS_LOG_ASSERT, "mem>>> CreateFileMapping failed...<%s>", shown);
            return fail();
        }
    }

    // The view: never past the end, and never from an offset at or past it.
    if (a_u32Offset >= size) {
        OSLOG(OS_LOG_ASSERT, "mem>>> The offset is larger than the file...");
        return fail();
    }
    uint64_t view = a_sizetView > 0 ? static_cast<uint64_t>(a_sizetView) : size - a_u32Offset;
    if (view > size - a_u32Offset) view = size - a_u32Offset;
    uint32_t entrySize = static_cast<uint32_t>(size);
    if (a_sizetView > 0 && static_cast<uint64_t>(a_sizetView) < size) entrySize = static_cast<uint32_t>(a_sizetView);
    uint64_t sectionSize = 0;
    osplat::MapSectionSize(pending.section, &sectionSize);
    char* pointer = nullptr;
    if (flags & OS_SHAREDFLAG_WHOLE) {
        pending.view = osplat::MapViewCreate(pending.section, 0, 0, readOnly, copyOnWrite);
        if (pending.view) pointer = static_cast<char*>(pending.view) + a_u32Offset;
    } else {
        const uint64_t start = OsMemRoundDown(a_u32Offset, granularity);
        uint64_t length = a_u32Offset + view - start;
        if (sectionSize && start + length > sectionSize) length = sectionSize - start;
        pending.view = osplat::MapViewCreate(pending.section, start, length, readOnly, copyOnWrite);
        if (pending.view) pointer = static_cast<char*>(pending.view) + (a_u32Offset - start);
    }
    if (!pending.view) {
        OSLOG(OS_LOG_ASSERT, "mem>>> MapViewOfFile failed...<%s> %d %d", shown, static_cast<int>(a_u32Offset),
              static_cast<int>(view));
        return fail();
    }

    uint32_t mapFlags = 0;
    if (pending.locked) mapFlags |= OS_MAPFLAG_LOCKED;
    if (flags & OS_SHAREDFLAG_WHOLE) mapFlags |= OS_MAPFLAG_WHOLE;
    if (readOnly) mapFlags |= OS_MAPFLAG_READONLY;
    if (copyOnWrite) mapFlags |= OS_MAPFLAG_COPYONWRITE;
    if (a_eossharedalloc == OS_SHAREDALLOC_TEMPORARY && name) mapFlags |= OS_MAPFLAG_TEMPORARY;
    if (flags & OS_SHAREDFLAG_FLUSHFILE) mapFlags |= OS_MAPFLAG_FLUSHFILE;
    if (flags & OS_SHAREDFLAG_KEEP) mapFlags |= OS_MAPFLAG_KEEP;
    if (flags & OS_SHAREDFLAG_CUTATFREE) mapFlags |= OS_MAPFLAG_CUTATFREE;

    OsSpinLockAcquire(&impl->m_lock);
    OsMemEntry* entry = Manage(pointer, nullptr, nullptr, EOSMEMTRACKER_ADD);
    if (entry) {
        entry->m_eosmemtype = EOSMEMTYPE_MEMORYMAP;
        entry->m_u32Size = entrySize;
        entry->m_u32Offset = a_u32Offset;
        entry->m_u32ViewSize = static_cast<uint32_t>(view);
        entry->m_u32MapFlags = mapFlags;
        entry->m_pvFile = pending.file;
        entry->m_pvMapping = pending.section;
        std::snprintf(entry->m_szName, sizeof(entry->m_szName), "%s", shown);
        impl->m_u64HeldBytes += entrySize;
    }
    const uint32_t allocCalls = impl->m_u32AllocCalls, freeCalls = impl->m_u32FreeCalls;
    const uint32_t held = impl->m_u32HeldCount;
    const uint64_t heldBytes = impl->m_u64HeldBytes, peak = impl->m_u64PeakBytes;
    OsSpinLockRelease(&impl->m_lock);
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Manage failed...<%s>", shown);
        return fail();
    }
    if (OsMemFlushes(mapFlags) && !osplat::MapViewFlush(pending.view, 0))
        OSLOG(OS_LOG_ASSERT, "mem>>> FlushViewOfFile failed...");
    if (Tracing())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_MEMORYVIRTUAL,
                  "mem>>> f+   AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu %s",
                  static_cast<void*>(pointer), static_cast<int>(entrySize), static_cast<int>(allocCalls),
                  static_cast<int>(freeCalls), static_cast<int>(held), static_cast<unsigned long long>(heldBytes),
                  static_cast<unsigned long long>(peak), shown);
    osplat::SetLastError(0);
    return pointer;
}
