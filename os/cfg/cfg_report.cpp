// The configuration report: the environment, the machine, every value of
// the store, the local items and the directory layout, in one text file for
// support. Also the system buffers and the reset between starts.
#define OS_LOG_UNIT "os_coscfgreport"
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/cfg/caller_impl.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/env.h"
#include "os/platform/report.h"
#include "os/system/env.h"
#include "os/system/identify.h"
#include "os/system/sysinfo.h"
#include "os/time/time.h"

namespace {

using osplat::ReportWriter;

const char* NameOf(const OsCfgName* a_ptable, uint32_t a_u32Number) {
    for (const OsCfgName* entry = a_ptable; entry && entry->u32Number; ++entry)
        if (entry->u32Number == a_u32Number && entry->szName) return entry->szName;
    return nullptr;
}

// "%-48s <%s>" with the name, or "0x%06x" of the number when it has none.
void ItemLine(ReportWriter& a_writer, const char* a_szName, uint32_t a_u32Number, const char* a_szValue) {
    char hex[16];
    if (!a_szName) {
        std::snprintf(hex, sizeof(hex), "0x%06x", a_u32Number);
        a_szName = hex;
    }
    a_writer.Put("%-48s <%s>\r\n", a_szName, a_szValue ? a_szValue : "");
}

void WriteCfgInfo(ReportWriter& a_w) {
    auto s = [](uint32_t a_u32Id) {
        const char* value = GetInfoString(a_u32Id, 0);
        return value ? value : "(null)";
    };
    auto i = [](uint32_t a_u32Id) { return GetInfoInt(a_u32Id, 0); };
    auto u = [](uint32_t a_u32Id) { return static_cast<unsigned long long>(GetInfoInt64(a_u32Id, 0)); };
    a_w.Text("\r\n*** CFG Info *********************************************\r\n\r\n");
    a_w.Put("OS_CFGINFO_OS_BUILDSTRING.............%s\r\n", s(OS_CFGINFO_OS_BUILDSTRING));
    a_w.Put("OS_CFGINFO_OS_NAMESTRING..............%s\r\n", s(OS_CFGINFO_OS_NAMESTRING));
    a_w.Put("OS_CFGINFO_OS_VERSIONSTRING...........%s\r\n", s(OS_CFGINFO_OS_VERSIONSTRING));
    a_w.Put("OS_CFGINFO_OS_KERNELVERSIONSTRING.....%s\r\n", s(OS_CFGINFO_OS_KERNELVERSIONSTRING));
    a_w.Put("OS_CFGINFO_MEM_TOTALPHYSICAL..........%llu\r\n", u(OS_CFGINFO_MEM_TOTALPHYSICAL));
    a_w.Put("OS_CFGINFO_MEM_AVAILABLEPHYSICAL......%llu\r\n", u(OS_CFGINFO_MEM_AVAILABLEPHYSICAL));
    a_w.Put("OS_CFGINFO_MEM_TOTALVIRTUAL...........%llu\r\n", u(OS_CFGINFO_MEM_TOTALVIRTUAL));
    a_w.Put("OS_CFGINFO_MEM_AVAILABLEVIRTUAL.......%llu\r\n", u(OS_CFGINFO_MEM_AVAILABLEVIRTUAL));
    a_w.Put("OS_CFGINFO_MEM_TOTALPAGEFILE..........%llu\r\n", u(OS_CFGINFO_MEM_TOTALPAGEFILE));
    a_w.Put("OS_CFGINFO_MEM_AVAILABLEPAGEFILE......%llu\r\n", u(OS_CFGINFO_MEM_AVAILABLEPAGEFILE));
    // The load as last refreshed, read through the 32-bit getter; "%u" for
    // the 32-bit value everywhere ("%lu" is 64 bits wide on Linux).
    a_w.Put("OS_CFGINFO_MEM_LOAD...................%u\r\n", static_cast<unsigned>(i(OS_CFGINFO_MEM_LOAD)));
    static const struct {
        const char* szFormat;
        uint32_t u32Id;
    } kInts[] = {
        {"OS_CFGINFO_CPU_CACHESIZE..............%d\r\n", OS_CFGINFO_CPU_CACHESIZE},
        {"OS_CFGINFO_CPU_FAMILY.................%d\r\n", OS_CFGINFO_CPU_FAMILY},
        {"OS_CFGINFO_CPU_IS_3DNOW...............%d\r\n", OS_CFGINFO_CPU_IS_3DNOW},
        {"OS_CFGINFO_CPU_IS_FPU.................%d\r\n", OS_CFGINFO_CPU_IS_FPU},
        {"OS_CFGINFO_CPU_IS_HYPERTHREADING......%d\r\n", OS_CFGINFO_CPU_IS_HYPERTHREADING},
        {"OS_CFGINFO_CPU_IS_MMX.................%d\r\n", OS_CFGINFO_CPU_IS_MMX},
        {"OS_CFGINFO_CPU_IS_POPCNT..............%d\r\n", OS_CFGINFO_CPU_IS_POPCNT},
        {"OS_CFGINFO_CPU_IS_SSE.................%d\r\n", OS_CFGINFO_CPU_IS_SSE},
        {"OS_CFGINFO_CPU_IS_SSE2................%d\r\n", OS_CFGINFO_CPU_IS_SSE2},
        {"OS_CFGINFO_CPU_IS_SSE3................%d\r\n", OS_CFGINFO_CPU_IS_SSE3},
        {"OS_CFGINFO_CPU_IS_SSE41...............%d\r\n", OS_CFGINFO_CPU_IS_SSE41},
        {"OS_CFGINFO_CPU_IS_SSE42...............%d\r\n", OS_CFGINFO_CPU_IS_SSE42},
        {"OS_CFGINFO_CPU_IS_SSE4A...............%d\r\n", OS_CFGINFO_CPU_IS_SSE4A},
        {"OS_CFGINFO_CPU_LEVEL..................%d\r\n", OS_CFGINFO_CPU_LEVEL},
        {"OS_CFGINFO_CPU_MACHINEBITS............%d\r\n", OS_CFGINFO_CPU_MACHINEBITS},
        {"OS_CFGINFO_CPU_MHZ....................%d\r\n", OS_CFGINFO_CPU_MHZ},
        {"OS_CFGINFO_CPU_MODEL..................%d\r\n", OS_CFGINFO_CPU_MODEL},
    };
    for (const auto& item : kInts) a_w.Put(item.szFormat, i(item.u32Id));
    a_w.Put("OS_CFGINFO_CPU_MODELSTRING............%s\r\n", s(OS_CFGINFO_CPU_MODELSTRING));
    a_w.Put("OS_CFGINFO_CPU_PROCESSBITS............%d\r\n", i(OS_CFGINFO_CPU_PROCESSBITS));
    a_w.Put("OS_CFGINFO_CPU_STEPPING...............%d\r\n", i(OS_CFGINFO_CPU_STEPPING));
    a_w.Put("OS_CFGINFO_CPU_TOTAL..................%d\r\n", i(OS_CFGINFO_CPU_TOTAL));
    a_w.Put("OS_CFGINFO_CPU_VENDORSTRING...........%s\r\n", s(OS_CFGINFO_CPU_VENDORSTRING));
}

void WriteStore(ReportWriter& a_w, const COsCfgImpl* a_p) {
    a_w.Text("\r\n*** OS Library Items *************************************\r\n");
    a_w.Text("\r\nOS_CFGSECTION_MAIN\r\n");
    for (uint32_t tag = 1; tag <= 172; ++tag)
        ItemLine(a_w, NameOf(g_aoscfgtag, tag), tag, a_p->GetItem(OS_CFGSECTION_MAIN, tag));
    a_w.Text("\r\nOS_CFGSECTION_SUPPORTEDSIZES\r\n");
    for (uint32_t tag = 216; tag <= 266; ++tag) {
        char name[8];
        std::snprintf(name, sizeof(name), "N%02u", tag - 216);
        ItemLine(a_w, name, tag, a_p->GetItem(OS_CFGSECTION_SUPPORTEDSIZES, tag));
    }
    a_w.Text("\r\nOS_CFGSECTION_ZRN_ALL\r\n");
    for (uint32_t tag = 174; tag <= 215; ++tag) {
        char name[48];
        unsigned quality = (tag - 174) / 2 * 5;
        std::snprintf(name, sizeof(name), "OS_CFGTAG_JPEGQUANTIZATION_%s_%02u", (tag - 174) % 2 ? "CBCR" : "Y", quality);
        ItemLine(a_w, name, tag, a_p->GetItem(OS_CFGSECTION_ZRN_ALL, tag));
    }
}

void WriteLocalItems(ReportWriter& a_w, const COsCfgImpl* a_p) {
    if (!a_p->m_ppszLocalData) {
        a_w.Text("\r\n*** There are no local items ************************\r\n");
        return;
    }
    a_w.Text("\r\n*** Local Items *************************************\r\n");
    for (int32_t s = 1; s < a_p->m_i32LocalSections; ++s) {
        const uint32_t section = OS_CFGLOCAL_BASE + static_cast<uint32_t>(s);
        if (const char* name = NameOf(a_p->m_plocalsection, section))
            a_w.Put("\r\n[%s]\r\n", name);
        else
            a_w.Put("\r\n[0x%06x]\r\n", static_cast<unsigned>(s));
        for (int32_t t = 1; t < a_p->m_i32LocalTags; ++t) {
            const uint32_t tag = OS_CFGLOCAL_BASE + static_cast<uint32_t>(t);
            ItemLine(a_w, NameOf(a_p->m_plocaltag, tag), static_cast<uint32_t>(t), a_p->GetItem(section, tag));
        }
    }
}

void WriteDirectories(ReportWriter& a_w, const COsCfgImpl* a_p) {
    // Null marks the "---" between groups.
    const struct {
        const char* szFormat;
        const char* szValue;
    } kMembers[] = {
        {"m_szSystemDirectory                 = <%s>\r\n", a_p->m_szSystemDirectory},
        {"m_szHomeDirectory                   = <%s>\r\n", a_p->m_szHomeDirectory},
        {"m_szLibraryPath                     = <%s>\r\n", a_p->m_szLibraryPath},
        {nullptr, nullptr},
        {"m_szSharedRootWriteableDirectory    = <%s>\r\n", a_p->m_szSharedRootWriteableDirectory},
        {"m_szSharedRootCommonDirectory       = <%s>\r\n", a_p->m_szSharedRootCommonDirectory},
        {"m_szSharedUserRootDirectory         = <%s>\r\n", a_p->m_szSharedUserRootDirectory},
        {"m_szSharedCommonDirectory           = <%s>\r\n", a_p->m_szSharedCommonDirectory},
        {"m_szSharedDeviceDirectory           = <%s>\r\n", a_p->m_szSharedDeviceDirectory},
        {"m_szSharedUserDirectory             = <%s>\r\n", a_p->m_szSharedUserDirectory},
        {nullptr, nullptr},
        {"m_szRootWriteableDirectory          = <%s>\r\n", a_p->m_szRootWriteableDirectory},
        {"m_szRootCommonDirectory             = <%s>\r\n", a_p->m_szRootCommonDirectory},
        {"m_szUserRootDirectory               = <%s>\r\n", a_p->m_szUserRootDirectory},
        {"m_szCommonDirectory                 = <%s>\r\n", a_p->m_szCommonDirectory},
        {"m_szUserDirectory                   = <%s>\r\n", a_p->m_szUserDirectory},
        {"m_szDriverDirectory                 = <%s>\r\n", a_p->m_szDriverDirectory},
        {"m_szLogDirectory                    = <%s>\r\n", a_p->m_szLogDirectory},
        {"m_szFwDirectory                     = <%s>\r\n", a_p->m_szFwDirectory},
        {"m_szNemraDirectory                  = <%s>\r\n", a_p->m_szNemraDirectory},
        {"m_szUiDirectory                     = <%s>\r\n", a_p->m_szUiDirectory},
        {"m_szTmpDirectory                    = <%s>\r\n", a_p->m_szTmpDirectory},
        {nullptr, nullptr},
        {"m_szSimulatorFilename               = <%s>\r\n", a_p->m_szSimulatorFilename},
        {nullptr, nullptr},
        {"m_szConfigFilenameConstIni          = <%s>\r\n", a_p->m_szConfigFilenameConstIni},
        {"m_szConfigFilename                  = <%s>\r\n", a_p->m_szConfigFilename},
        {"m_szSharedConfigFilenameConstIni    = <%s>\r\n", a_p->m_szSharedConfigFilenameConstIni},
        {"m_szSharedConfigFilename            = <%s>\r\n", a_p->m_szSharedConfigFilename},
        {"m_szLogFilename                     = <%s>\r\n", a_p->m_szLogFilename},
        {"m_szGuiFilename                     = <%s>\r\n", a_p->m_szGuiFilename},
        {nullptr, nullptr},
        {"m_szDesktopDirectory                = <%s>\r\n", a_p->m_szDesktopDirectory},
        {"m_szSharedDesktopDirectory          = <%s>\r\n", a_p->m_szSharedDesktopDirectory},
        {"m_szMultimediaDirectory             = <%s>\r\n", a_p->m_szMultimediaDirectory},
        {"m_szVirtualizedDirectory            = <%s>\r\n", a_p->m_szVirtualizedDirectory},
        {nullptr, nullptr},
        {"m_szApplication                     = <%s>\r\n", a_p->m_szApplication},
        {nullptr, nullptr},
        {"m_szFudge                           = <%s>\r\n", a_p->m_szFudge},
        {"m_szRootDirectory                   = <%s>\r\n", a_p->m_szRootDirectory},
        {"m_szModelDirectory                  = <%s>\r\n", a_p->m_szModelDirectory},
        {"m_szModelDirectoryReal              = <%s>\r\n", a_p->m_szModelDirectoryReal},
        {"m_szProgramFileName                 = <%s>\r\n", a_p->m_szProgramFileName},
        {"m_szLibraryName                     = <%s>\r\n", a_p->m_szLibraryName ? a_p->m_szLibraryName : ""},
        {"m_szLogTimeStamp                    = <%s>\r\n", a_p->m_szLogTimeStamp},
        {nullptr, nullptr},
        {"m_szTmp                             = <%s>\r\n", a_p->m_szTmp},
        {"m_szFileData                        = <%s>\r\n", a_p->m_szFileData},
        {"m_szUnitsBehavior                   = <%s>\r\n", a_p->m_szUnitsBehavior},
        {nullptr, nullptr},
        {"m_szLogDebug                        = <%s>\r\n", a_p->m_szLogDebug},
        {"m_szLogFilter                       = <%s>\r\n", a_p->m_szLogFilter},
        {"m_szDebugDisplayLength              = <%s>\r\n", a_p->m_szDebugDisplayLength},
        {"m_szForceSocketMonitorTimeout       = <%s>\r\n", a_p->m_szForceSocketMonitorTimeout},
        {"m_szForceUsbMonitorTimeout          = <%s>\r\n", a_p->m_szForceUsbMonitorTimeout},
        {"m_szUiTimeout                       = <%s>\r\n", a_p->m_szUiTimeout},
        {nullptr, nullptr},
        {"m_szCompanyName                     = <%s>\r\n", a_p->m_szCompanyName},
        {"m_szCompanyNameShort                = <%s>\r\n", a_p->m_szCompanyNameShort},
        {"m_szCopyright                       = <%s>\r\n", a_p->m_szCopyright},
        {"m_szProductFamily                   = <%s>\r\n", a_p->m_szProductFamily},
        {"m_szProductName                     = <%s>\r\n", a_p->m_szProductName},
        {nullptr, nullptr},
    };
    a_w.Text("\r\n*** Directories *************************************\r\n");
    a_w.Text("\r\n");
    a_w.Text("---\r\n");
    for (const auto& member : kMembers) {
        if (!member.szFormat)
            a_w.Text("---\r\n");
        else
            a_w.Put(member.szFormat, member.szValue);
    }
}

// The report's path for the directory: "zrnoscfg[_<model>].txt", or with
// "ZRN_OSCFGDIR" set, that directory and the UTC time stamp.
void ReportPath(const COsCfgImpl* a_p, const char* a_szDirectory, char* a_szPath) {
    OsFilePathCopy(a_szPath, OS_PATH_SIZE, a_szDirectory);
    char name[OS_PATH_SIZE] = "zrnoscfg";
    if (a_p && (a_p->m_eoscfgentity == EOSCFGENTITY_UTILITY || a_p->m_eoscfgentity == EOSCFGENTITY_APPUTILITY))
        std::snprintf(name, sizeof(name), "zrnoscfg_%s", a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL));
    char file[OS_PATH_SIZE];
    int n = std::snprintf(file, sizeof(file), "%s.txt", name);
    // A name that does not fit leaves no path, so the open fails and says so.
    if (n < 0 || n >= static_cast<int>(sizeof(file)) || OsFilePathAppend(a_szPath, OS_PATH_SIZE, file) != EOSSTS_SUCCESS)
        a_szPath[0] = '\0';

    char dump[1024];
    if (GetEnv("ZRN_OSCFGDIR", nullptr, sizeof(dump), dump) == EOSSTS_SUCCESS && *dump) {
        OsTimeRecord now;
        char stamp[24] = {};
        OsTimeSystem(&now);
        OsTimeToString(&now, stamp, sizeof(stamp));
        n = std::snprintf(a_szPath, OS_PATH_SIZE, "%s/zrnoscfg_%s.txt", dump, stamp);
        if (n < 0 || n >= OS_PATH_SIZE) a_szPath[0] = '\0';
    }
}

}  // namespace

EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl, const char* a_szDirectory) {
    const char* directory = a_szDirectory;
    if (!directory) {
        if (!a_poscfgimpl) OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        directory = a_poscfgimpl ? a_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "";
    }
    char folder[OS_PATH_SIZE];
    OsFilePathCopy(folder, sizeof(folder), directory);
    // No folder is no folder: never the file system's root or the working one.
    if (!*folder) {
        OSLOG(OS_LOG_ERROR, "Error creating...<%s>", folder);
        return EOSSTS_CANNOTCREATE;
    }
    EOSSTS created = OsFileCreateDirectory(folder);
    if (created != EOSSTS_SUCCESS && created != EOSSTS_ALREADYEXISTS) {
        OSLOG(OS_LOG_ERROR, "Error creating...<%s>", folder);
        return EOSSTS_CANNOTCREATE;
    }
    char path[OS_PATH_SIZE];
    ReportPath(a_poscfgimpl, folder, path);

    osplat::ReportFile file;
    if (!osplat::ReportOpen(path, &file)) {
        OSLOG(OS_LOG_ERROR, "Error creating...<%s>", path);
        return EOSSTS_CANNOTCREATE;
    }
    ReportWriter writer(&file);
    writer.Text("\r\n*** Environmentals ***************************************\r\n\r\n");
    std::vector<std::string> environment = osplat::EnvList();
    for (const std::string& entry : environment) {
        writer.Text(entry.c_str());
        writer.Text("\r\n");
    }
    WriteCfgInfo(writer);
    if (a_poscfgimpl) {
        WriteStore(writer, a_poscfgimpl);
        WriteLocalItems(writer, a_poscfgimpl);
        WriteDirectories(writer, a_poscfgimpl);
    }
    writer.Flush();
    // A report that could not be written whole is no success.
    return osplat::ReportClose(&file) ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS COsCfg::WriteConfigReport(const char* a_szDirectory) {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return EOSSTS_FAILURE;
    }
    return CfgReportWrite(m_poscfgimpl, a_szDirectory);
}

void CfgResetProcessState() {
    ProfileFreeAll();
    CfgResetSaneTwainVersion();
}

void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl) {
    (void)a_poscfgimpl;
    SysInfoFree();
}

void CfgMemReportWriter(const char* a_szName) {
    COsCfgImpl* impl = g_poscfg ? g_poscfg->m_poscfgimpl : nullptr;
    OsMemWriteReport(impl ? impl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "", a_szName);
}
