// The memory reports: a picture of the address space written beside the log
// (largest free and used stretches, modules, a page map), the sixteen largest
// free stretches for a caller, and giving memory back. The allocator's
// failure path writes the report, so nothing here allocates: fixed buffers,
// the platform's report file, no stdio streams.
#define OS_LOG_UNIT "os_cosmemreport"
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/mem/mem_impl.h"
#include "os/platform/clock.h"
#include "os/platform/cpu.h"
#include "os/platform/path.h"
#include "os/platform/report.h"
#include "os/platform/workingset.h"

namespace {

std::atomic<PFNOSMEMREPORTWRITER> s_pfnReportWriter{nullptr};
std::atomic<PFNOSMEMWORKINGSET> s_pfnWorkingSet{nullptr};
OsSpinLockWord s_u32ReportLock{0};

constexpr uint64_t kPage = 4096;
constexpr uint64_t kBlock = 0x40000;  // one map line: 64 pages
constexpr uint32_t kTop = 16;
constexpr uint32_t kModules = 256;

bool Tracing() { return OsLogEnabled(); }

bool Walk(osplat::WorkingSetVisit a_pfnVisit, void* a_pvContext, osplat::WorkingSetOutcome* a_poutcome) {
    PFNOSMEMWORKINGSET source = s_pfnWorkingSet.load(std::memory_order_acquire);
    return source ? source(a_pfnVisit, a_pvContext, a_poutcome)
                  : osplat::WorkingSetWalk(a_pfnVisit, a_pvContext, a_poutcome);
}

struct Chunk {
    uint64_t u64Start;
    uint64_t u64End;
    uint64_t u64Size;
};

// The sixteen largest, ascending by size; among equal sizes the one found
// first ranks higher.
struct Top16 {
    Chunk a[kTop];

    void Add(const Chunk& a_chunk) {
        if (a_chunk.u64Size <= a[0].u64Size) return;
        uint32_t at = 1;
        while (at < kTop && a[at].u64Size < a_chunk.u64Size) ++at;
        std::memmove(&a[0], &a[1], (at - 1) * sizeof(Chunk));
        a[at - 1] = a_chunk;
    }
};

// Runs of consecutive working-set pages below the address-space limit, and
// the free stretches between them.
struct Gathering {
    uint64_t u64Limit;
    uint32_t u32Pages;
    uint32_t u32Runs;
    bool bInRun;
    bool bEnded;
    uint64_t u64RunFirst;
    uint64_t u64RunLast;
    uint64_t u64PreviousLast;
    bool bHadRun;
    Top16 free;
    Top16 used;

    void CloseRun() {
        if (!bInRun) return;
        used.Add(Chunk{u64RunFirst, u64RunLast, u64RunLast - u64RunFirst + kPage});
        u64PreviousLast = u64RunLast;
        bHadRun = true;
        bInRun = false;
    }
    void OpenRun(uint64_t a_u64Address) {
        // The free stretch lies strictly between the used pages around it.
        uint64_t start = bHadRun ? u64PreviousLast + kPage : 0;
        if (a_u64Address > start) free.Add(Chunk{start, a_u64Address - kPage, a_u64Address - start});
        ++u32Runs;
        bInRun = true;
        u64RunFirst = u64RunLast = a_u64Address;
    }
};

bool GatherPage(const osplat::WorkingSetPage& a_page, void* a_pvContext) {
    auto* g = static_cast<Gathering*>(a_pvContext);
    ++g->u32Pages;
    if (g->bEnded) return true;
    if (a_page.u64Address >= g->u64Limit) {
        g->CloseRun();
        g->bEnded = true;
        return true;
    }
    if (g->bInRun && a_page.u64Address == g->u64RunLast + kPage) {
        g->u64RunLast = a_page.u64Address;
        return true;
    }
    if (g->bInRun && a_page.u64Address == g->u64RunLast) return true;  // the same page twice
    g->CloseRun();
    g->OpenRun(a_page.u64Address);
    return true;
}

// Logs the failing step as the report and the free-chunk list say it.
bool LogOutcome(const osplat::WorkingSetOutcome& a_outcome, bool a_bOk) {
    switch (a_outcome.step) {
        case osplat::WorkingSetStep::Library:
            OSLOG(OS_LOG_ERROR, "mem>>> sorry, can't find psapi.dll...");
            return false;
        case osplat::WorkingSetStep::Lookup:
            OSLOG(OS_LOG_ERROR, "mem>>> sorry, can't load QueryWorkingSet...");
            return false;
        case osplat::WorkingSetStep::Alloc:
            OSLOG(OS_LOG_ERROR, "mem>>> GlobalAlloc failed...");
            return false;
        case osplat::WorkingSetStep::Query:
            OSLOG(OS_LOG_ERROR, "mem>>> QueryWorkingSet failed...");
            return false;
        case osplat::WorkingSetStep::Overflow:
            OSLOG(OS_LOG_ERROR, "mem>>> Buffer overflow (we'll keep going)...%ld %ld", static_cast<long>(a_outcome.u32Count),
                  static_cast<long>(a_outcome.u32Capacity));
            return true;
        default:
            if (!a_bOk) OSLOG(OS_LOG_ERROR, "mem>>> QueryWorkingSet failed...");
            return a_bOk;
    }
}

bool Gather(Gathering* a_pgathering) {
    std::memset(a_pgathering, 0, sizeof(*a_pgathering));
    osplat::MemoryStatus status;
    osplat::GetMemoryStatus(&status);
    a_pgathering->u64Limit = status.u64TotalVirtual ? status.u64TotalVirtual : ~uint64_t{0};
    osplat::WorkingSetOutcome outcome = {};
    bool ok = Walk(GatherPage, a_pgathering, &outcome);
    if (!LogOutcome(outcome, ok)) return false;
    a_pgathering->CloseRun();
    return true;
}

using Writer = osplat::ReportWriter;

// Addresses as Windows prints a pointer: upper-case hexadecimal, as many
// digits as the pointer has, so the text sorts as the address does.
constexpr int kAddressDigits = static_cast<int>(sizeof(void*) * 2);

void PutTop(Writer& a_w, const Top16& a_top) {
    for (uint32_t i = kTop; i-- > 0;)
        a_w.Put("  %0*" PRIX64 ":%0*" PRIX64 " %12.3f MB\r\n", kAddressDigits, a_top.a[i].u64Start, kAddressDigits,
                a_top.a[i].u64End, static_cast<double>(a_top.a[i].u64Size) / 1000000.0);
    a_w.Put("\r\n");
}

char PageLetter(const osplat::WorkingSetPage& a_page) {
    uint8_t code = a_page.u8Protection & 0x1F;
    char letter;
    switch (code) {
        case 0: case 8: case 16: case 24: return '?';
        case 13: return 'c';
        case 1: case 9: letter = 'r'; break;
        case 2: case 3: case 6: case 7: case 10: case 11: case 14: case 15: letter = 'x'; break;
        case 4: case 12: letter = 'w'; break;
        case 5: letter = 'c'; break;
        default: letter = 'g'; break;
    }
    return a_page.bShared ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// The page map: one line per 256 KB block holding a working-set page, a
// blank line where blocks are skipped.
struct MapState {
    Writer* pwriter;
    uint64_t u64Highest;
    uint64_t u64Block;
    bool bOpen;
    bool bWritten;
    uint64_t u64LastWritten;
    char szPages[65];

    void Flush() {
        if (!bOpen) return;
        if ((bWritten && u64Block != u64LastWritten + kBlock) || (!bWritten && u64Block != 0)) pwriter->Put("\r\n");
        pwriter->Put("%0*" PRIX64 " %s\r\n", kAddressDigits, u64Block, szPages);
        bWritten = true;
        u64LastWritten = u64Block;
        bOpen = false;
    }
};

bool MapPage(const osplat::WorkingSetPage& a_page, void* a_pvContext) {
    auto* map = static_cast<MapState*>(a_pvContext);
    uint64_t block = a_page.u64Address & ~(kBlock - 1);
    if (block > map->u64Highest) return false;
    if (!map->bOpen || block != map->u64Block) {
        map->Flush();
        std::memset(map->szPages, '.', 64);
        map->szPages[64] = '\0';
        map->u64Block = block;
        map->bOpen = true;
    }
    map->szPages[(a_page.u64Address >> 12) & 63] = PageLetter(a_page);
    return true;
}

void PutModules(Writer& a_w) {
    // Not from the heap: this runs when memory has run out. Reports take
    // turns (s_u32ReportLock), so one static table serves them all.
    static osplat::ModuleRecord t_records[kModules];
    uint32_t count = 0, total = 0;
    osplat::ModuleStep step = osplat::ModuleStep::None;
    if (!osplat::ModuleList(t_records, kModules, &count, &total, &step)) {
        switch (step) {
            case osplat::ModuleStep::Library: OSLOG(OS_LOG_ERROR, "mem>>> sorry, can't find psapi.dll..."); break;
            case osplat::ModuleStep::LookupEnum: OSLOG(OS_LOG_ERROR, "mem>>> sorry, can't load EnumProcessModules..."); break;
            case osplat::ModuleStep::LookupInfo: OSLOG(OS_LOG_ERROR, "mem>>> sorry, can't load GetModuleInformation..."); break;
            default: OSLOG(OS_LOG_ERROR, "mem>>> EnumProcessModules failed..."); break;
        }
        return;
    }
    if (total > count) OSLOG(OS_LOG_ERROR, "mem>>> Only got %d of %d modules...", static_cast<int>(kModules), static_cast<int>(total));
    a_w.Put("DLLs\r\nAddress    Size     Filename\r\n"
            "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n");
    for (uint32_t i = 0; i < count; ++i)
        a_w.Put("%0*" PRIX64 " %10d %s\r\n", kAddressDigits, t_records[i].u64Base, static_cast<int>(t_records[i].u64Size),
                t_records[i].szPath);
}

// The report's path: the directory, then the name with "_hhmmssmmm" before
// its extension (or "ZrnMem_hhmmssmmm.txt" without a name).
bool ReportPath(const char* a_szDirectory, const char* a_szName, const OsTimeRecord& a_now, char* a_szPath) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "_%02d%02d%02d%03d", a_now.wHour % 100, a_now.wMinute % 100,
                  a_now.wSecond % 100, a_now.wMilliseconds % 1000);
    const char* name = a_szName && *a_szName ? a_szName : "ZrnMem";
    const char* dot = a_szName && *a_szName ? std::strrchr(name, '.') : nullptr;
    const char* extension = a_szName && *a_szName ? (dot ? dot : "") : ".txt";
    int stem = static_cast<int>(dot ? dot - name : static_cast<long>(std::strlen(name)));
    const char* directory = a_szDirectory ? a_szDirectory : "";
    size_t length = std::strlen(directory);
    // No folder is no folder: never the file system's root or the working one.
    if (length == 0) {
        a_szPath[0] = '\0';
        return false;
    }
    bool separator = length > 0 && !osplat::IsPathSeparator(directory[length - 1]);
    int n = std::snprintf(a_szPath, OS_PATH_SIZE, "%s%s%.*s%s%s", directory,
                          separator ? (osplat::OsPathSeparator() == '\\' ? "\\" : "/") : "", stem, name, suffix,
                          extension);
    if (n < 0 || n >= OS_PATH_SIZE) return false;
    osplat::PathNormalize(a_szPath, osplat::OsPathSeparator());
    return true;
}

// False when a part could not be gathered: the report is then not whole.
bool WriteReport(osplat::ReportFile* a_pfile, const OsTimeRecord& a_now) {
    Writer w(a_pfile);
    Gathering g;
    if (!Gather(&g)) return false;
    osplat::MemoryStatus status;
    osplat::GetMemoryStatus(&status);
    char application[OS_PATH_SIZE];
    osplat::ExecutablePathInto(application, sizeof(application));
    w.Put("ZRN Memory Dump (%04d/%02d/%02d %02d:%02d:%02d.%03d)\r\n\r\n", a_now.wYear, a_now.wMonth, a_now.wDay,
          a_now.wHour, a_now.wMinute, a_now.wSecond, a_now.wMilliseconds);
    auto mb = [](uint64_t a_u64) { return static_cast<double>(a_u64) / 1000000.0; };
    // The application module is the executable.
    w.Put("Application:          %.255s\r\nModule:               %s\r\n\r\n", application, application);
    w.Put("Memory Load:          %d%% in use\r\nTotal Physical:   %12.3f MB\r\nTotal Virtual:    %12.3f MB\r\n"
          "Total Pagefile:   %12.3f MB\r\nAvail Physical:   %12.3f MB\r\nAvail Virtual:    %12.3f MB\r\n"
          "Avail Pagefile:   %12.3f MB\r\nAvail Extended:   %12.3f MB\r\n\r\n",
          static_cast<int>(status.u32Load), mb(status.u64TotalPhysical), mb(status.u64TotalVirtual),
          mb(status.u64TotalPageFile), mb(status.u64AvailablePhysical), mb(status.u64AvailableVirtual),
          mb(status.u64AvailablePageFile), 0.0);
    w.Put("Bytes:            %12.3f MB\r\nPages:            %12d\r\nFree Chunks:      %12d\r\nUsed Chunks:      %12d\r\n\r\n",
          mb(uint64_t{g.u32Pages} * kPage), static_cast<int>(g.u32Pages), static_cast<int>(g.u32Runs),
          static_cast<int>(g.u32Runs));
    w.Put("Top 16 Largest Contiguous Free Chunks in User-Space:\r\n");
    PutTop(w, g.free);
    w.Put("Top 16 Largest Contiguous Used Chunks in User-Space:\r\n");
    PutTop(w, g.used);
    PutModules(w);
    w.Put("\r\nKey\r\n~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n\r\n"
          "r - readonly          w - read/write       x - executable\r\n"
          "c - copy-on-write     g - guard page       ? - not accessed\r\n"
          ". - free              (uppercase means it's shared)\r\n\r\n");
    w.Put("Memory Dump\r\n~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n\r\n");
    MapState map = {};
    map.pwriter = &w;
    map.u64Highest = osplat::HighestApplicationAddress();
    osplat::WorkingSetOutcome outcome = {};
    bool walked = Walk(MapPage, &map, &outcome);
    map.Flush();
    return walked;
}

}  // namespace

void OsMemSetReportWriter(PFNOSMEMREPORTWRITER a_pfnwriter) { s_pfnReportWriter.store(a_pfnwriter); }

void OsMemSetWorkingSetSource(PFNOSMEMWORKINGSET a_pfnsource) { s_pfnWorkingSet.store(a_pfnsource); }

void OsMemReportWrite(const char* a_szName) {
    if (PFNOSMEMREPORTWRITER writer = s_pfnReportWriter.load()) writer(a_szName);
}

void COsMem::DumpSystem(const char* a_szName) { OsMemReportWrite(a_szName); }

void OsMemWriteReport(const char* a_szDirectory, const char* a_szName) {
    if (Tracing()) OSLOG(OS_LOG_INFO, "mem>>> DumpSystem running...");
    osplat::CalendarTime time{};
    osplat::ClockLocalNow(time);
    OsTimeRecord now = osplat::ToTimeRecord(time);
    char path[OS_PATH_SIZE];
    osplat::ReportFile file;
    if (!ReportPath(a_szDirectory, a_szName, now, path) || !osplat::ReportOpen(path, &file)) {
        OSLOG(OS_LOG_ERROR, "mem>>> error creating...<%s>", path);
        return;
    }
    OsSpinLockAcquire(&s_u32ReportLock);
    // A report cut short goes with the file (ReportClose takes it away).
    if (!WriteReport(&file, now)) file.bWriteFailed = true;
    OsSpinLockRelease(&s_u32ReportLock);
    if (!osplat::ReportClose(&file)) OSLOG(OS_LOG_ERROR, "mem>>> error writing...<%s>", path);
}

EOSSTS OsMemFreeChunks(OsMemList* a_posmemlist) {
    if (!a_posmemlist) {
        OSLOG(OS_LOG_ASSERT, "mem>>> a_posmemlist is null...");
        return EOSSTS_FAILURE;
    }
    std::memset(a_posmemlist, 0, sizeof(*a_posmemlist));
    Gathering g;
    if (!Gather(&g)) return EOSSTS_FAILURE;
    a_posmemlist->u64Count = kTop;
    for (uint32_t i = 0; i < kTop; ++i) a_posmemlist->au64Size[i] = g.free.a[kTop - 1 - i].u64Size;
    return EOSSTS_SUCCESS;
}

void CleanRam() {
    osplat::MemoryStatus status;
    if (g_poslog) {
        osplat::GetMemoryStatus(&status);
        OSLOG(OS_LOG_ERROR, "mem>>> CleanRam Before: FreePhysical:%" PRId64 " FreeVirtual:%" PRId64,
              static_cast<int64_t>(status.u64AvailablePhysical), static_cast<int64_t>(status.u64AvailableVirtual));
    }
    osplat::FlushVolumesAndTrim();
    if (g_poslog) {
        osplat::GetMemoryStatus(&status);
        OSLOG(OS_LOG_ERROR, "mem>>> CleanRam After:  FreePhysical:%" PRId64 " FreeVirtual:%" PRId64,
              static_cast<int64_t>(status.u64AvailablePhysical), static_cast<int64_t>(status.u64AvailableVirtual));
    }
}
