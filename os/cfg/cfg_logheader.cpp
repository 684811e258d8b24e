// What the log's header lines need from above the log: processor and memory
// figures, the OS version, and the build and package versions.
#include <cstring>

#include "os/cfg/cfg.h"
#include "os/log/log.h"
#include "os/resource/resource.h"
#include "os/system/identify.h"

void CfgLogHeaderSource(OsLogHeaderFacts* a_pfacts, bool a_bVersions) {
    if (!a_pfacts) return;
    a_pfacts->i32ProcessBits = GetInfoInt(OS_CFGINFO_CPU_PROCESSBITS, 0);
    a_pfacts->i32MachineBits = GetInfoInt(OS_CFGINFO_CPU_MACHINEBITS, 0);
    a_pfacts->i32Mhz = GetInfoInt(OS_CFGINFO_CPU_MHZ, 0);
    // The available values and the load are refreshed by these reads.
    a_pfacts->i64TotalPhysical = GetInfoInt64(OS_CFGINFO_MEM_TOTALPHYSICAL, 0);
    a_pfacts->i64AvailablePhysical = GetInfoInt64(OS_CFGINFO_MEM_AVAILABLEPHYSICAL, 0);
    a_pfacts->i64TotalVirtual = GetInfoInt64(OS_CFGINFO_MEM_TOTALVIRTUAL, 0);
    a_pfacts->i64AvailableVirtual = GetInfoInt64(OS_CFGINFO_MEM_AVAILABLEVIRTUAL, 0);
    a_pfacts->i32MemoryLoad = static_cast<int32_t>(GetInfoInt64(OS_CFGINFO_MEM_LOAD, 0));
    osplat::OsVersionRecord version;
    GetVersionByBisection(&version);
    a_pfacts->u32Major = version.dwMajorVersion;
    a_pfacts->u32Minor = version.dwMinorVersion;
    a_pfacts->u32Build = version.dwBuildNumber;
    a_pfacts->u32Platform = version.dwPlatformId;
    std::memcpy(a_pfacts->szServicePack, version.szCSDVersion, sizeof(a_pfacts->szServicePack));
    a_pfacts->szServicePack[sizeof(a_pfacts->szServicePack) - 1] = '\0';
    // Without the store both stay empty texts.
    if (!a_bVersions || !g_poscfg || !g_poscfg->m_poscfgimpl) return;
    a_pfacts->szPackage = GetPackageVersion();
    a_pfacts->szBuild = g_poscfg->GetVersionString(false);
}
