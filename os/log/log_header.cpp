// The session header written before the first message of a session: the
// session line every session, and once per log object the system, OS,
// application and module lines.
#include <atomic>
#include <cinttypes>
#include <cstring>
#include <string>

#include "os/log/log_impl.h"
#include "os/platform/osversion.h"
#include "os/platform/process.h"
#include "os/platform/resource.h"
#include "os/platform/sysinfo.h"

namespace {

constexpr const char* kLogVersion = "4.46.0.0";
constexpr const char* kNoneProvided = "(none provided)";

std::atomic<PFNLOGHEADERSOURCE> s_pfnHeaderSource{nullptr};

// What a module line shows: the path and the four parts of its file version.
struct ModuleFacts {
    char szPath[OS_PATH_SIZE];
    uint32_t au32Version[4];
};

void ReadModule(ModuleFacts* a_pmodule) {
    std::string path;
    if (!osplat::ModulePath(path)) path.clear();
    LogCopyBounded(a_pmodule->szPath, sizeof(a_pmodule->szPath), path.c_str(), path.size());
    uint32_t high = 0, low = 0;
    // Without version information the parts stay 0.
    if (!osplat::ResFileVersion(path.empty() ? nullptr : path.c_str(), &high, &low)) high = low = 0;
    a_pmodule->au32Version[0] = high >> 16;
    a_pmodule->au32Version[1] = high & 0xFFFF;
    a_pmodule->au32Version[2] = low >> 16;
    a_pmodule->au32Version[3] = low & 0xFFFF;
}

// Everything the once-only lines print, gathered before the write lock is
// taken: the source above may take its time and log (those lines are
// dropped, the slot being busy).
struct OnceFacts {
    osplat::SystemInfoRecord sysinfo;
    uint64_t u64ProcessAffinity;
    uint64_t u64SystemAffinity;
    OsLogHeaderFacts facts;
    const char* szIntegrity;
    char szOs[16];
    ModuleFacts app;
};

void GatherOnce(OnceFacts* a_ponce) {
    std::memset(a_ponce, 0, sizeof(*a_ponce));
    osplat::ProcessAffinityMasks(&a_ponce->u64ProcessAffinity, &a_ponce->u64SystemAffinity);
    osplat::GetSystemInfoRecord(&a_ponce->sysinfo);
    a_ponce->facts.szBuild = "";
    a_ponce->facts.szPackage = "";
    if (PFNLOGHEADERSOURCE source = s_pfnHeaderSource.load(std::memory_order_acquire)) source(&a_ponce->facts, true);
    const char* integrity = osplat::IntegrityClassName(osplat::IntegrityClass());
    a_ponce->szIntegrity = integrity ? integrity : "";
    // "windows", or the system's own name in lower case ("linux").
    const char* family = osplat::OsFamilyName();
    if (!family || !*family) family = "windows";
    size_t i = 0;
    for (; family[i] && i + 1 < sizeof(a_ponce->szOs); ++i)
        a_ponce->szOs[i] = (family[i] >= 'A' && family[i] <= 'Z') ? static_cast<char>(family[i] - 'A' + 'a') : family[i];
    a_ponce->szOs[i] = '\0';
    // The application module is the executable: the module line names it too.
    ReadModule(&a_ponce->app);
}

// Appends the slot's line when it could be formatted; a line that could not
// is left out rather than written with a length of -1.
void AppendLine(COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int a_iLength) {
    if (a_iLength <= 0) return;
    osplat::LogSinkAppend(&a_pimpl->m_file, a_pslot->szLine, static_cast<size_t>(a_iLength));
    if (a_pimpl->m_bFlushAlways) osplat::LogSinkFlush(&a_pimpl->m_file);
}

int FormatSessionLine(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot) {
    const OsTimeRecord& t = a_pslot->timerecord;
    int n = LogFormatPrefix(a_pimpl, a_pslot, 0);
    if (n < 0) return n;
    return LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE,
                       "### (%04d/%02d/%02d %02d:%02d:%02d.%03d) Debug=%d DebugFilter=<%s> Version=~%s\r\n",
                       t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                       static_cast<int>(a_pimpl->m_u32DebugConfigured), a_pimpl->m_szFilterConfigured, kLogVersion);
}

int FormatSystemLine(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int32_t a_i32Sequence, const OnceFacts& a_once) {
    const osplat::SystemInfoRecord& s = a_once.sysinfo;
    const OsLogHeaderFacts& f = a_once.facts;
    if (LogFormatPrefix(a_pimpl, a_pslot, a_i32Sequence) < 0) return -1;
    if (LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE,
                    "### systemInfo <arch:%d ps:%d pmask:0x%08x ncpu:%d cputype:%d cpulevel:%d cpurev:%d",
                    static_cast<int>(s.u32Architecture), static_cast<int>(s.u32PageSize),
                    static_cast<unsigned>(s.u64ActiveMask), static_cast<int>(s.u32Processors),
                    static_cast<int>(s.u32ProcessorType), static_cast<int>(s.u32Level),
                    static_cast<int>(s.u32Revision)) < 0)
        return -1;
    // Masks as Windows prints a 64-bit pointer: 16 upper-case digits.
    if (LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE,
                    " bits:proc-%d/mach-%d spd:~%d pid:%llu pmem:%" PRId64 "/%" PRId64 " vmem:%" PRId64 "/%" PRId64
                    " memload:%d proc-affinity:0x%016" PRIX64 " sys-affinity:0x%016" PRIX64,
                    f.i32ProcessBits, f.i32MachineBits, f.i32Mhz, static_cast<unsigned long long>(osplat::ProcessId()),
                    f.i64TotalPhysical, f.i64AvailablePhysical, f.i64TotalVirtual, f.i64AvailableVirtual,
                    f.i32MemoryLoad, a_once.u64ProcessAffinity, a_once.u64SystemAffinity) < 0)
        return -1;
    return LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE, " integrity:%s>\r\n", a_once.szIntegrity);
}

int FormatOsLine(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int32_t a_i32Sequence, const OnceFacts& a_once) {
    const OsLogHeaderFacts& f = a_once.facts;
    if (LogFormatPrefix(a_pimpl, a_pslot, a_i32Sequence) < 0) return -1;
    return LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE,
                       "### osInfo <Os:%s Major:%d Minor:%d Build:%d/0x%08x Platform:%d Info:[%s]>\r\n",
                       a_once.szOs, static_cast<int>(f.u32Major), static_cast<int>(f.u32Minor),
                       static_cast<int>(f.u32Build), f.u32Build, static_cast<int>(f.u32Platform), f.szServicePack);
}

int FormatModuleLine(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int32_t a_i32Sequence, const char* a_szWhat,
                     const ModuleFacts& a_module, const OsLogHeaderFacts& a_facts) {
    if (LogFormatPrefix(a_pimpl, a_pslot, a_i32Sequence) < 0) return -1;
    return LogSStrCatf(a_pslot->szLine, OS_LOG_LINE_SIZE, "### %s <%s> internal=%d.%d.%d.%d build=%s package=%s\r\n",
                       a_szWhat, a_module.szPath, static_cast<int>(a_module.au32Version[0]),
                       static_cast<int>(a_module.au32Version[1]), static_cast<int>(a_module.au32Version[2]),
                       static_cast<int>(a_module.au32Version[3]), a_facts.szBuild ? a_facts.szBuild : kNoneProvided,
                       a_facts.szPackage ? a_facts.szPackage : kNoneProvided);
}

}  // namespace

void LogSetHeaderSource(PFNLOGHEADERSOURCE a_pfnSource) { s_pfnHeaderSource.store(a_pfnSource, std::memory_order_release); }

void LogWriteSessionHeader(COsLogImpl* a_pimpl, OsLogSlot* a_pslot) {
    const bool once = a_pimpl->m_bOnceLinesDue.load(std::memory_order_acquire);
    // Large for a stack frame only once per log object; gathered outside the
    // write lock, so another thread's line never waits for the source above.
    OnceFacts* ponce = nullptr;
    OnceFacts gathered;
    if (once) {
        GatherOnce(&gathered);
        ponce = &gathered;
    }

    // The flags are claimed and every due line appended in one hold of the
    // write lock, so two threads starting together neither write a line twice
    // nor cut the file behind lines already written.
    OsSpinLockAcquire(&a_pimpl->m_u32WriteLock);
    if (a_pimpl->m_i32SessionStart.load(std::memory_order_relaxed)) {
        a_pimpl->m_i32SessionStart.store(0, std::memory_order_release);
        a_pimpl->m_i32Sequence = 0;
        if (!a_pimpl->m_bAppend) osplat::LogSinkTruncate(a_pslot->szOpenPath);
        AppendLine(a_pimpl, a_pslot, FormatSessionLine(a_pimpl, a_pslot));
    }
    if (ponce && a_pimpl->m_bOnceLinesDue.load(std::memory_order_relaxed)) {
        if (!a_pimpl->m_bSystemHeader) {
            a_pimpl->m_bSystemHeader = true;
            AppendLine(a_pimpl, a_pslot, FormatSystemLine(a_pimpl, a_pslot, ++a_pimpl->m_i32Sequence, *ponce));
            AppendLine(a_pimpl, a_pslot, FormatOsLine(a_pimpl, a_pslot, ++a_pimpl->m_i32Sequence, *ponce));
        }
        if (!a_pimpl->m_bAppHeader) {
            a_pimpl->m_bAppHeader = true;
            AppendLine(a_pimpl, a_pslot,
                       FormatModuleLine(a_pimpl, a_pslot, ++a_pimpl->m_i32Sequence, "appInfo", ponce->app, ponce->facts));
        }
        if (!a_pimpl->m_bModuleHeader) {
            a_pimpl->m_bModuleHeader = true;
            AppendLine(a_pimpl, a_pslot,
                       FormatModuleLine(a_pimpl, a_pslot, ++a_pimpl->m_i32Sequence, "dllInfo", ponce->app, ponce->facts));
        }
        a_pimpl->m_bOnceLinesDue.store(false, std::memory_order_release);
    }
    OsSpinLockRelease(&a_pimpl->m_u32WriteLock);
}
