#define OS_LOG_UNIT "os_cosidentify"  // the unit name its log lines have always carried
#include "os/system/identify.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/log/log.h"
#include "os/platform/cpu.h"
#include "os/string/sstr.h"
#include "os/system/sysinfo.h"

namespace {

struct ProcessorRecord {
    uint32_t u32Index;
    char szVendor[64];
    uint32_t u32Family;
    uint32_t u32Model;
    char szModel[64];
    uint32_t u32Stepping;
    int32_t i32Mhz;
    uint32_t u32CacheSize;
    uint32_t u32Level;
    uint32_t u32ProcessBits;
    uint32_t u32MachineBits;
    uint8_t bFpu, bMmx, bSse, bSse2, bSse3, bSsse3, bSse41, bSse42, bPopcnt, bHyperThreading, bSse4a, b3dNow;
};

struct Identity {
    char szVersion[64];
    char szKernelVersion[64];
    char szBuild[128];
    char szName[260];
    uint32_t u32Identified;
    uint32_t u32Ordinal;
    int32_t i32ProcessorCount;
    std::vector<ProcessorRecord> processors;
    osplat::MemoryStatus memory;
};

Identity s_identity;

uint8_t Bit(uint32_t a_u32, int a_iBit) { return static_cast<uint8_t>((a_u32 >> a_iBit) & 1u); }

// One field by bisection between a_low and a_high; the midpoint is taken
// in 64 bits so that a wide range cannot wrap.
template <typename T>
int32_t Bisect(T* a_pfield, uint32_t a_u32TypeBit, const osplat::OsVersionRecord* a_precord, uint64_t a_low,
               uint64_t a_high, OsVersionVerifier a_verify) {
    auto verifies = [&](uint8_t a_u8Condition) { return a_verify(a_precord, a_u32TypeBit, a_u8Condition); };
    *a_pfield = static_cast<T>((a_low + a_high) / 2);
    for (;;) {
        if (verifies(osplat::VER_COND_EQUAL)) return 1;
        if (verifies(osplat::VER_COND_GREATER)) a_low = *a_pfield;
        else a_high = *a_pfield;
        *a_pfield = static_cast<T>((a_low + a_high) / 2);
        if (*a_pfield == a_low) {
            if (verifies(osplat::VER_COND_EQUAL)) return 1;
            *a_pfield = static_cast<T>(a_high);
            if (verifies(osplat::VER_COND_EQUAL)) return 1;
            *a_pfield = 0;
            return 0;
        }
        if (a_low == a_high) {
            *a_pfield = 0;
            return 0;
        }
    }
}

void IdentifyProcessor(ProcessorRecord* a_precord, uint32_t a_u32MachineBits) {
    osplat::CpuIdRegisters regs;
    a_precord->u32ProcessBits = sizeof(void*) * 8;
    a_precord->u32MachineBits = a_u32MachineBits;
    if (!osplat::CpuId(0, 0, &regs)) return;
    std::memcpy(a_precord->szVendor, &regs.ebx, 4);
    std::memcpy(a_precord->szVendor + 4, &regs.edx, 4);
    std::memcpy(a_precord->szVendor + 8, &regs.ecx, 4);
    a_precord->szVendor[12] = '\0';
    osplat::CpuId(1, 0, &regs);
    a_precord->u32Family = (regs.eax >> 8) & 0xF;
    a_precord->u32Model = (regs.eax >> 4) & 0xF;
    a_precord->u32Stepping = regs.eax & 0xF;
    a_precord->bFpu = Bit(regs.edx, 0);
    a_precord->bMmx = Bit(regs.edx, 23);
    a_precord->bSse = Bit(regs.edx, 25);
    a_precord->bSse2 = Bit(regs.edx, 26);
    a_precord->bHyperThreading = Bit(regs.edx, 28);
    a_precord->bSse3 = Bit(regs.ecx, 0);
    a_precord->bSsse3 = Bit(regs.ecx, 9);
    a_precord->bSse41 = Bit(regs.ecx, 19);
    a_precord->bSse42 = Bit(regs.ecx, 20);
    a_precord->bPopcnt = Bit(regs.ecx, 23);
    osplat::CpuId(0x80000000u, 0, &regs);
    uint32_t u32Highest = regs.eax;
    char szBrand[49] = {};
    for (uint32_t leaf = 0x80000000u; leaf <= u32Highest && leaf < 0x80000100u; ++leaf) {
        osplat::CpuId(leaf, 0, &regs);
        if (leaf == 0x80000001u) {
            a_precord->bSse4a = Bit(regs.ecx, 6);
            a_precord->b3dNow = Bit(regs.edx, 31);
        } else if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
            std::memcpy(szBrand + (leaf - 0x80000002u) * 16, &regs, 16);
        } else if (leaf == 0x80000006u) {
            a_precord->u32CacheSize = regs.ecx >> 16;
        }
    }
    const char* szStart = szBrand;
    while (*szStart == ' ' || *szStart == '\t') ++szStart;
    SStrCpy(a_precord->szModel, sizeof(a_precord->szModel), szStart);
}

// The getters each item serves.
constexpr uint8_t F = 1, I = 2, L = 4, S = 8;

uint8_t Served(uint32_t a_u32Id) {
    static const uint8_t table[52] = {
        0,     S,     S,     S,     I | S, I | L, I | L, I | L, I | L, L,     L,     L,     L,
        L,     L,     I | L, I | L, I | L, F | I | L, F | I | L, F | I | L, F | I | L, F | I | L, F | L,
        F | I | L, F | I | L, F | I | L, F | I | L, F | I | L, I | L, I | L, I | L, S, I | L, I | L, S,
        I | L, I | L, F | I | L, S, S, S, S, S, S, S, S, S, F | I | L, S, S, S};
    return a_u32Id < 52 ? table[a_u32Id] : 0;
}

// Common steps of the getters; null when the request is refused.
const ProcessorRecord* Prepare(uint32_t a_u32Id, int32_t a_i32Index, uint8_t a_u8Getter) {
    if (s_identity.i32ProcessorCount == 0) IdentifyOs();
    if (a_i32Index < 0 || a_i32Index >= s_identity.i32ProcessorCount) {
        OSLOG(OS_LOG_ASSERT, "Unsupported...%ld >= %ld", static_cast<long>(a_i32Index),
              static_cast<long>(s_identity.i32ProcessorCount));
        return nullptr;
    }
    if (!(Served(a_u32Id) & a_u8Getter)) {
        OSLOG(OS_LOG_ASSERT, "Unsupported...%d", static_cast<int>(a_u32Id));
        return nullptr;
    }
    return &s_identity.processors[static_cast<size_t>(a_i32Index)];
}

uint8_t FlagOf(const ProcessorRecord& a_r, uint32_t a_u32Id) {
    switch (a_u32Id) {
        case OS_CFGINFO_CPU_IS_FPU: return a_r.bFpu;
        case OS_CFGINFO_CPU_IS_MMX: return a_r.bMmx;
        case OS_CFGINFO_CPU_IS_SSE: return a_r.bSse;
        case OS_CFGINFO_CPU_IS_SSE2: return a_r.bSse2;
        case OS_CFGINFO_CPU_IS_SSE3: return a_r.bSse3;
        case OS_CFGINFO_CPU_IS_SSSE3: return a_r.bSsse3;
        case OS_CFGINFO_CPU_IS_SSE41: return a_r.bSse41;
        case OS_CFGINFO_CPU_IS_SSE42: return a_r.bSse42;
        case OS_CFGINFO_CPU_IS_SSE4A: return a_r.bSse4a;
        case OS_CFGINFO_CPU_IS_POPCNT: return a_r.bPopcnt;
        case OS_CFGINFO_CPU_IS_3DNOW: return a_r.b3dNow;
        case OS_CFGINFO_CPU_IS_HYPERTHREADING: return a_r.bHyperThreading;
        case OS_CFGINFO_VOLUME_ISSYSTEM: return 0;  // served per volume by the getters
        default: return 0;
    }
}

int64_t NumberOf(const ProcessorRecord& a_r, uint32_t a_u32Id) {
    const osplat::MemoryStatus& m = s_identity.memory;
    switch (a_u32Id) {
        case OS_CFGINFO_OS_KERNELVERSIONSTRING: {
            const char* sz = s_identity.szKernelVersion;
            if (*sz == '0') ++sz;
            return std::strtol(sz, nullptr, 10);
        }
        case OS_CFGINFO_OS_IDENTIFIED: return s_identity.u32Identified;
        case OS_CFGINFO_OS_ORDINAL: return s_identity.u32Ordinal;
        case OS_CFGINFO_MEM_TOTALPHYSICAL: return static_cast<int64_t>(m.u64TotalPhysical);
        case OS_CFGINFO_MEM_AVAILABLEPHYSICAL: return static_cast<int64_t>(m.u64AvailablePhysical);
        case OS_CFGINFO_MEM_TOTALVIRTUAL: return static_cast<int64_t>(m.u64TotalVirtual);
        case OS_CFGINFO_MEM_AVAILABLEVIRTUAL: return static_cast<int64_t>(m.u64AvailableVirtual);
        case OS_CFGINFO_MEM_TOTALPAGEFILE: return static_cast<int64_t>(m.u64TotalPageFile);
        case OS_CFGINFO_MEM_AVAILABLEPAGEFILE: return static_cast<int64_t>(m.u64AvailablePageFile);
        case OS_CFGINFO_MEM_LOAD: return m.u32Load;
        case OS_CFGINFO_CPU_CACHESIZE: return a_r.u32CacheSize;
        case OS_CFGINFO_CPU_FAMILY: return a_r.u32Family;
        case OS_CFGINFO_CPU_LEVEL: return a_r.u32Level;
        case OS_CFGINFO_CPU_MODEL: return a_r.u32Model;
        case OS_CFGINFO_CPU_MHZ: return a_r.i32Mhz;
        case OS_CFGINFO_CPU_STEPPING: return a_r.u32Stepping;
        case OS_CFGINFO_CPU_TOTAL: return s_identity.i32ProcessorCount;
        case OS_CFGINFO_CPU_PROCESSBITS: return a_r.u32ProcessBits;
        case OS_CFGINFO_CPU_MACHINEBITS: return a_r.u32MachineBits;
        default: return FlagOf(a_r, a_u32Id);
    }
}

// Whether a condition code holds for a comparison that came out equal or
// greater (neither: less).
bool ConditionHolds(uint32_t a_u32Condition, bool a_bEqual, bool a_bGreater) {
    switch (a_u32Condition) {
        case 1: return a_bEqual;
        case 2: return a_bGreater;
        case 3: return a_bEqual || a_bGreater;
        case 4: return !a_bEqual && !a_bGreater;
        case 5: return !a_bGreater;
        default: return false;
    }
}

// Major, minor and service pack (major, then minor) form one version, as the
// system's own check compares them: the first field that differs decides,
// under the condition of the highest field asked for. ">= 6.1" holds on 10.0.
constexpr uint32_t kVersionOrder[] = {osplat::VER_MAJORVERSION_BIT, osplat::VER_MINORVERSION_BIT,
                                      osplat::VER_SERVICEPACKMAJOR_BIT, osplat::VER_SERVICEPACKMINOR_BIT};
constexpr uint32_t kVersionBits = osplat::VER_MAJORVERSION_BIT | osplat::VER_MINORVERSION_BIT |
                                  osplat::VER_SERVICEPACKMAJOR_BIT | osplat::VER_SERVICEPACKMINOR_BIT;

uint32_t ConditionOf(uint64_t a_u64Conditions, uint32_t a_u32TypeBit) {
    uint32_t bit = 0;
    while ((1u << bit) != a_u32TypeBit) ++bit;
    return static_cast<uint32_t>((a_u64Conditions >> (bit * 3)) & 7);
}

bool VerifiesUnder(const osplat::OsVersionRecord* a_precord, uint32_t a_u32TypeMask, uint64_t a_u64Conditions,
                   OsVersionVerifier a_verify) {
    if (a_u32TypeMask & kVersionBits) {
        uint32_t condition = 0;
        bool equal = true, greater = false;
        for (uint32_t typeBit : kVersionOrder) {
            if (!(a_u32TypeMask & typeBit)) continue;
            if (!condition) condition = ConditionOf(a_u64Conditions, typeBit);
            if (a_verify(a_precord, typeBit, osplat::VER_COND_EQUAL)) continue;
            equal = false;
            greater = a_verify(a_precord, typeBit, osplat::VER_COND_GREATER);
            break;
        }
        if (!ConditionHolds(condition, equal, greater)) return false;
    }
    for (uint32_t bit = 0; bit < 8; ++bit) {
        uint32_t typeBit = 1u << bit;
        if (!(a_u32TypeMask & typeBit) || (typeBit & kVersionBits)) continue;
        bool equal = a_verify(a_precord, typeBit, osplat::VER_COND_EQUAL);
        bool greater = a_verify(a_precord, typeBit, osplat::VER_COND_GREATER);
        if (!ConditionHolds(ConditionOf(a_u64Conditions, typeBit), equal, greater)) return false;
    }
    return true;
}

}  // namespace

int32_t GetVersionByBisection(osplat::OsVersionRecord* a_posversion, OsVersionVerifier a_verifier) {
    OsVersionVerifier verify = a_verifier ? a_verifier : osplat::VerifyVersionField;
    std::memset(a_posversion, 0, sizeof(*a_posversion));
    a_posversion->dwOSVersionInfoSize = sizeof(*a_posversion);
    using namespace osplat;
    int32_t found = Bisect(&a_posversion->dwPlatformId, VER_PLATFORMID_BIT, a_posversion, 0, 0xFFFFFFFFu, verify);
    found &= Bisect(&a_posversion->dwMajorVersion, VER_MAJORVERSION_BIT, a_posversion, 0, 0xFFFFFFFFu, verify);
    found &= Bisect(&a_posversion->dwMinorVersion, VER_MINORVERSION_BIT, a_posversion, 0, MinorVersionCeiling(),
                    verify);
    found &= Bisect(&a_posversion->dwBuildNumber, VER_BUILDNUMBER_BIT, a_posversion, 0, 0xFFFFFFFFu, verify);
    found &= Bisect(&a_posversion->wServicePackMajor, VER_SERVICEPACKMAJOR_BIT, a_posversion, 0, 0xFFFF, verify);
    found &= Bisect(&a_posversion->wServicePackMinor, VER_SERVICEPACKMINOR_BIT, a_posversion, 0, 0xFFFF, verify);
    found &= Bisect(&a_posversion->wSuiteMask, VER_SUITENAME_BIT, a_posversion, 0, 0xFFFF, verify);
    found &= Bisect(&a_posversion->wProductType, VER_PRODUCT_TYPE_BIT, a_posversion, 0, 0xFF, verify);
    if (a_posversion->wServicePackMajor)
        SStrPrintf(a_posversion->szCSDVersion, sizeof(a_posversion->szCSDVersion), "Service Pack %d",
                   static_cast<int>(a_posversion->wServicePackMajor));
    return found;
}

int32_t OsNameFromVersion(const osplat::OsVersionRecord* a_posversion, char* a_szName, uint32_t a_u32Size) {
    uint32_t major = a_posversion->dwMajorVersion, minor = a_posversion->dwMinorVersion;
    bool workstation = a_posversion->wProductType == 1;
    struct Row {
        const char* name;
        int32_t ordinal;
    } row{nullptr, 1};
    if (a_posversion->dwPlatformId == 2) {
        if (major == 4) row = {"WinNT", 6};
        else if (major == 5) row = minor == 0 ? Row{"Win2K", 7} : Row{"WinXP", 8};
        else if (major == 6 && minor == 0) row = workstation ? Row{"WinVista", 10} : Row{"Win2008", 11};
        else if (major == 6 && minor == 1) row = workstation ? Row{"Win7", 12} : Row{"Win2008R2", 13};
        else if (major == 6 && minor == 2) row = workstation ? Row{"Win8", 14} : Row{"Win2012", 15};
        else if (major == 6) row = workstation ? Row{"Win8.1", 16} : Row{"Win2012R2", 17};
    }
    if (row.name) SStrCpy(a_szName, a_u32Size, row.name);
    else
        SStrPrintf(a_szName, a_u32Size, a_posversion->dwPlatformId == 2 ? "WinNT%02d%02d" : "WinXX%02d%02d",
                   static_cast<int>(major), static_cast<int>(minor));
    return row.ordinal;
}

int32_t OsVersionCompare(const osplat::OsVersionRecord* a_posversion, uint32_t a_u32TypeMask, uint64_t a_u64First,
                         uint64_t a_u64Second, OsVersionVerifier a_verifier) {
    OsVersionVerifier verify = a_verifier ? a_verifier : osplat::VerifyVersionField;
    if (VerifiesUnder(a_posversion, a_u32TypeMask, a_u64First, verify)) return 0;
    if (VerifiesUnder(a_posversion, a_u32TypeMask, a_u64Second, verify)) return 1;
    return -1;
}

int32_t OsCoreCount() {
    osplat::CpuIdRegisters regs;
    if (!osplat::CpuId(0, 0, &regs) || regs.eax < 4 || regs.eax > 0x7FFFFFFFu) return 1;
    osplat::CpuId(4, 0, &regs);
    if ((regs.eax & 0x1F) == 0) return 1;  // no cache reported
    return static_cast<int32_t>((regs.eax >> 26) & 0x3F) + 1;
}

void IdentifyOs() {
    if (s_identity.u32Identified) return;
    osplat::OsVersionRecord version;
    GetVersionByBisection(&version);
    SStrPrintf(s_identity.szVersion, sizeof(s_identity.szVersion), "%02d%02d", static_cast<int>(version.dwMajorVersion),
               static_cast<int>(version.dwMinorVersion));
    SStrCpy(s_identity.szKernelVersion, sizeof(s_identity.szKernelVersion), s_identity.szVersion);
    SStrPrintf(s_identity.szBuild, sizeof(s_identity.szBuild), "%d", static_cast<int>(version.dwBuildNumber));
    const char* szFamily = osplat::OsFamilyName();
    if (szFamily && *szFamily) {
        SStrCpy(s_identity.szName, sizeof(s_identity.szName), szFamily);
        s_identity.u32Ordinal = 1;
    } else {
        s_identity.u32Ordinal = static_cast<uint32_t>(OsNameFromVersion(&version, s_identity.szName, sizeof(s_identity.szName)));
    }
    s_identity.u32Identified = 1;
    uint32_t u32MachineBits = osplat::MachineBits();
    int32_t count = osplat::ProcessorCount();
    if (count < 1) count = 1;
    s_identity.processors.assign(static_cast<size_t>(count) + 1, ProcessorRecord{});
    IdentifyProcessor(&s_identity.processors[0], u32MachineBits);
    for (int32_t i = 1; i < count; ++i) {
        s_identity.processors[static_cast<size_t>(i)] = s_identity.processors[0];
        s_identity.processors[static_cast<size_t>(i)].u32Index = static_cast<uint32_t>(i);
    }
    std::vector<int32_t> mhz(static_cast<size_t>(count), -1);
    osplat::ProcessorsMhz(mhz.data(), count);
    for (int32_t i = 0; i < count; ++i) s_identity.processors[static_cast<size_t>(i)].i32Mhz = mhz[static_cast<size_t>(i)];
    s_identity.i32ProcessorCount = count;
    RefreshMemoryStatus();
}

void RefreshMemoryStatus() { osplat::GetMemoryStatus(&s_identity.memory); }

uint8_t GetInfoFlag(uint32_t a_u32Id, int32_t a_i32Index) {
    const ProcessorRecord* p = Prepare(a_u32Id, a_i32Index, F);
    if (p && a_u32Id == OS_CFGINFO_VOLUME_ISSYSTEM) return SysInfoVolumeIsSystem(a_i32Index);
    return p ? FlagOf(*p, a_u32Id) : 0;
}

int32_t GetInfoInt(uint32_t a_u32Id, int32_t a_i32Index) {
    const ProcessorRecord* p = Prepare(a_u32Id, a_i32Index, I);
    if (p && a_u32Id == OS_CFGINFO_VOLUME_ISSYSTEM) return SysInfoVolumeIsSystem(a_i32Index);
    return p ? static_cast<int32_t>(NumberOf(*p, a_u32Id)) : 0;
}

int64_t GetInfoInt64(uint32_t a_u32Id, int32_t a_i32Index) {
    const ProcessorRecord* p = Prepare(a_u32Id, a_i32Index, L);
    if (!p) return 0;
    if (a_u32Id == OS_CFGINFO_VOLUME_ISSYSTEM) return SysInfoVolumeIsSystem(a_i32Index);
    if (a_u32Id == OS_CFGINFO_MEM_AVAILABLEPHYSICAL || a_u32Id == OS_CFGINFO_MEM_AVAILABLEVIRTUAL ||
        a_u32Id == OS_CFGINFO_MEM_AVAILABLEPAGEFILE || a_u32Id == OS_CFGINFO_MEM_LOAD)
        RefreshMemoryStatus();
    return NumberOf(*p, a_u32Id);
}

const char* GetInfoString(uint32_t a_u32Id, int32_t a_i32Index) {
    const ProcessorRecord* p = Prepare(a_u32Id, a_i32Index, S);
    if (!p) return nullptr;
    switch (a_u32Id) {
        case OS_CFGINFO_OS_BUILDSTRING: return s_identity.szBuild;
        case OS_CFGINFO_OS_NAMESTRING: return s_identity.szName;
        case OS_CFGINFO_OS_VERSIONSTRING: return s_identity.szVersion;
        case OS_CFGINFO_OS_KERNELVERSIONSTRING: return s_identity.szKernelVersion;
        case OS_CFGINFO_CPU_MODELSTRING: return *p->szModel ? p->szModel : "***none***";
        case OS_CFGINFO_CPU_VENDORSTRING: return *p->szVendor ? p->szVendor : "***none***";
        case OS_CFGINFO_NETWORK_TIME: {
            const char* time = GetNetworkTime(nullptr);
            return time ? time : "***none***";
        }
        case OS_CFGINFO_NETWORK_HOSTNAME: return GetHostName();
        default:
            if (a_u32Id >= OS_CFGINFO_BOARD_MANUFACTURER && a_u32Id <= OS_CFGINFO_VIDEO_DESCRIPTION)
                return SysInfoString(a_u32Id, a_i32Index);
            return "***none***";
    }
}

void OsIdentifyReset() {
    s_identity.szVersion[0] = s_identity.szKernelVersion[0] = s_identity.szBuild[0] = s_identity.szName[0] = '\0';
    s_identity.u32Identified = 0;
    s_identity.u32Ordinal = 0;
    s_identity.i32ProcessorCount = 0;
    s_identity.processors.clear();
    s_identity.memory = osplat::MemoryStatus{};
}

void OsIdentify() { IdentifyOs(); }

const char* OsIdentifyGetOsName() { return GetInfoString(OS_CFGINFO_OS_NAMESTRING, 0); }
