#define OS_LOG_UNIT "os_coscfg"  // the unit name its log lines have always carried
#include "os/include/strcase.h"
#include "os/cfg/cfg.h"

#include <cstdlib>
#include <cstring>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/cfg_impl.h"
#include "os/file/file.h"
#include "os/format/formats.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/resource/resource.h"
#include "os/string/sstr.h"

COsCfg* g_poscfg = nullptr;

namespace {

// Where the log finds its display length while the store exists.
int32_t DebugDisplayLength() {
    const char* value = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGDISPLAYLENGTH) : nullptr;
    return value ? static_cast<int32_t>(std::strtol(value, nullptr, 0)) : 0;
}

}  // namespace

namespace {

const char kEmpty[] = "";

// Number of the first entry named like a_szName, or the table's end marker.
uint32_t FindName(const OsCfgName* a_ptable, uint32_t a_u32End, const char* a_szName) {
    for (const OsCfgName* entry = a_ptable; entry->u32Number != a_u32End; ++entry) {
        if (entry->szName && StrEqualNoCase(entry->szName, a_szName)) return entry->u32Number;
    }
    return a_u32End;
}

int32_t CountNamed(const OsCfgName* a_ptable) {
    int32_t count = 0;
    while (a_ptable[count].szName) ++count;
    return count;
}

// The value after the first a_szTag, read as hexadecimal with an optional
// "0x" prefix; 0 when the tag is missing.
uintptr_t HexAfterTag(const char* a_szText, const char* a_szTag) {
    const char* p = std::strstr(a_szText, a_szTag);
    if (!p) return 0;
    p += std::strlen(a_szTag);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uintptr_t value = 0;
    for (;; ++p) {
        char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        value = (value << 4) | digit;
    }
    return value;
}

// The file service answers with the process store's temporary directory,
// and keeps the package service's temporaries and dump in the log folder; it
// hears of every change from here.
void PushTempDirectory() {
    const COsCfgImpl* impl = g_poscfg ? g_poscfg->m_poscfgimpl : nullptr;
    OsFileSetTempDirectory(impl ? impl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY) : nullptr);
    OsFileSetPackageDirectory(impl ? impl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr);
}

bool IsProcessStore(const COsCfgImpl* a_poscfgimpl) { return g_poscfg && g_poscfg->m_poscfgimpl == a_poscfgimpl; }

}  // namespace

const char* COsCfgImpl::GetItem(uint32_t a_u32Section, uint32_t a_u32Tag) const {
    if (a_u32Section >= OS_CFGLOCAL_BASE && a_u32Tag >= OS_CFGLOCAL_BASE) {
        if (!m_ppszLocalData) return kEmpty;
        if (a_u32Section >= OS_CFGLOCAL_BASE + static_cast<uint32_t>(m_i32LocalSections)) return kEmpty;
        if (a_u32Tag >= OS_CFGLOCAL_BASE + static_cast<uint32_t>(m_i32LocalTags)) return kEmpty;
        size_t index = static_cast<size_t>(a_u32Section - OS_CFGLOCAL_BASE) * static_cast<size_t>(m_i32LocalTags) +
                       (a_u32Tag - OS_CFGLOCAL_BASE);
        const char* value = m_ppszLocalData[index];
        return value ? value : kEmpty;
    }
    if (a_u32Section < 1 || a_u32Section > OS_CFGSECTION_LAST) return kEmpty;
    if (a_u32Tag < 1 || a_u32Tag > OS_CFGTAG_LAST) return kEmpty;
    const char* value = m_apszSlot[a_u32Section * OS_CFG_COLUMNS + a_u32Tag];
    return value ? value : kEmpty;
}

EOSSTS COsCfgImpl::SetItem(uint32_t a_u32Section, uint32_t a_u32Tag, const char* a_szValue) {
    if (a_u32Section >= OS_CFGLOCAL_BASE && a_u32Tag >= OS_CFGLOCAL_BASE) {
        if (!m_ppszLocalData) return EOSSTS_INVALIDARG;
        if (a_u32Section >= OS_CFGLOCAL_BASE + static_cast<uint32_t>(m_i32LocalSections)) return EOSSTS_INVALIDARG;
        if (a_u32Tag >= OS_CFGLOCAL_BASE + static_cast<uint32_t>(m_i32LocalTags)) return EOSSTS_INVALIDARG;
        // The host's table lives in the host's memory and is written in place.
        size_t index = static_cast<size_t>(a_u32Section - OS_CFGLOCAL_BASE) * static_cast<size_t>(m_i32LocalTags) +
                       (a_u32Tag - OS_CFGLOCAL_BASE);
        const_cast<const char**>(m_ppszLocalData)[index] = a_szValue;
        return EOSSTS_SUCCESS;
    }
    if (a_u32Section < 1 || a_u32Section > OS_CFGSECTION_LAST) return EOSSTS_INVALIDARG;
    if (a_u32Tag < 1 || a_u32Tag > OS_CFGTAG_LAST) return EOSSTS_INVALIDARG;
    m_apszSlot[a_u32Section * OS_CFG_COLUMNS + a_u32Tag] = a_szValue;
    if (a_u32Section == OS_CFGSECTION_MAIN && a_u32Tag == OS_CFGTAG_TMPDIRECTORY && IsProcessStore(this))
        PushTempDirectory();
    return EOSSTS_SUCCESS;
}

void COsCfgImpl::ClearItems() {
    std::memset(m_apszSlot, 0, sizeof(m_apszSlot));
    if (IsProcessStore(this)) PushTempDirectory();
}

const char* COsCfgImpl::GetItemByName(const char* a_szSection, const char* a_szTag) const {
    if (!a_szSection || !a_szTag) return kEmpty;
    if (m_ppszLocalData) {
        uint32_t section = FindName(m_plocalsection, OS_CFGLOCAL_BASE, a_szSection);
        uint32_t tag = FindName(m_plocaltag, OS_CFGLOCAL_BASE, a_szTag);
        if (section != OS_CFGLOCAL_BASE && tag != OS_CFGLOCAL_BASE) return GetItem(section, tag);
    }
    uint32_t section = FindName(g_aoscfgsection, 0, a_szSection);
    uint32_t tag = FindName(g_aoscfgtag, 0, a_szTag);
    if (section != 0 && tag != 0) return GetItem(section, tag);
    return kEmpty;
}

void COsCfgImpl::SetLocalItems(const char* a_szArguments) {
    m_i32LocalSections = m_i32LocalTags = 0;
    m_plocalsection = m_plocaltag = nullptr;
    m_ppszLocalData = nullptr;
    if (!a_szArguments || !*a_szArguments) return;
    // The host hands us addresses in its own memory: this only makes sense
    // for a host that lives in this process, which is the contract.
    auto* sections = reinterpret_cast<const OsCfgName*>(HexAfterTag(a_szArguments, "<cfgsectionptr>"));
    auto* tags = reinterpret_cast<const OsCfgName*>(HexAfterTag(a_szArguments, "<cfgtagptr>"));
    auto* data = reinterpret_cast<const char* const*>(HexAfterTag(a_szArguments, "<cfgdataptr>"));
    if (!sections || !tags || !data) return;
    int32_t sectionCount = CountNamed(sections);
    int32_t tagCount = CountNamed(tags);
    if (sectionCount == 0 || tagCount == 0) return;
    m_i32LocalSections = sectionCount + 1;
    m_i32LocalTags = tagCount + 1;
    m_plocalsection = sections;
    m_plocaltag = tags;
    m_ppszLocalData = data;
}

void COsCfgImpl::SetStartup(const OsCfgStartup& a_startup) {
    m_bEnvironmentOwner = a_startup.bEnvironmentOwner;
    SStrNcpy(m_szInheritedRootPath, sizeof(m_szInheritedRootPath),
             a_startup.szInheritedRootPath ? a_startup.szInheritedRootPath : "", UINT32_MAX);
}

COsCfg::COsCfg(const char* a_szUniqueName, EOSCFGENTITY a_eoscfgentity, const char* a_szArguments,
               const OsVersionBlock* a_pversion, bool a_bForceSetAccess, const OsCfgStartup& a_startup) {
    g_poscfg = this;
    LogSetDisplayLengthSource(&DebugDisplayLength);
    m_poscfgimpl = new (std::nothrow) COsCfgImpl();
    if (m_poscfgimpl) {
        m_poscfgimpl->m_eoscfgentity = a_eoscfgentity;
        SStrNcpy(m_poscfgimpl->m_szFudge, sizeof(m_poscfgimpl->m_szFudge), a_szUniqueName ? a_szUniqueName : "",
                 UINT32_MAX);
        m_poscfgimpl->m_eosstsLogDirectory = EOSSTS_LOGDIRNOTCREATED;
        m_poscfgimpl->SetStartup(a_startup);
    }
    PushTempDirectory();
    if (OsLogEnabled() && m_poscfgimpl)
        OSLOG(OS_LOG_INFO, "mem>>> addr:%p  size:%7d  new %s", static_cast<void*>(m_poscfgimpl),
              static_cast<int>(sizeof(COsCfgImpl)), "COsCfgImpl");
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
        return;
    }

    m_poscfgimpl->m_u8ForceSetAccess = a_bForceSetAccess ? 1 : 0;
    if (a_pversion) m_poscfgimpl->m_version = *a_pversion;

    m_poscfgimpl->SetLocalItems(a_szArguments);

    SStrCpy(m_poscfgimpl->m_szLogDebug, sizeof(m_poscfgimpl->m_szLogDebug), "0");
    m_poscfgimpl->m_szLogFilter[0] = '\0';
    SStrCpy(m_poscfgimpl->m_szDebugDisplayLength, sizeof(m_poscfgimpl->m_szDebugDisplayLength), "512");
    // A debugger stops the process for long stretches: keep the time-outs out of its way.
    bool debugger = osplat::IsDebuggerAttached();
    SStrCpy(m_poscfgimpl->m_szForceSocketMonitorTimeout, sizeof(m_poscfgimpl->m_szForceSocketMonitorTimeout),
            debugger ? "99999" : "10");
    SStrCpy(m_poscfgimpl->m_szForceUsbMonitorTimeout, sizeof(m_poscfgimpl->m_szForceUsbMonitorTimeout),
            debugger ? "99999" : "10");
    SStrCpy(m_poscfgimpl->m_szUiTimeout, sizeof(m_poscfgimpl->m_szUiTimeout), debugger ? "99999" : "0");

    if (g_poscfg && g_poscfg->m_poscfgimpl)
        CfgSetDefaults(g_poscfg->m_poscfgimpl);
    else
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");

    osplat::SetLastError(0);
}

COsCfg::~COsCfg() {
    if (m_poscfgimpl) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(m_poscfgimpl));
        ProfileFreeAll();
        CfgInterfaceClose(m_poscfgimpl);
        CfgFreeEnvList(m_poscfgimpl);
        if (m_poscfgimpl->m_posfileLogLock) {
            if (OsLogEnabled())
                OSLOG(OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(m_poscfgimpl->m_posfileLogLock));
            CfgCloseLogLock(m_poscfgimpl);
        }
        CfgFreeSystemBuffers(m_poscfgimpl);
        delete m_poscfgimpl;
        m_poscfgimpl = nullptr;
    }
    if (g_poscfg == this) {
        g_poscfg = nullptr;
        LogSetDisplayLengthSource(nullptr);
    }
    PushTempDirectory();
}

const char* COsCfg::GetItem(uint32_t a_u32Section, uint32_t a_u32Tag) {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    return m_poscfgimpl->GetItem(a_u32Section, a_u32Tag);
}

const char* COsCfg::GetItemByName(const char* a_szSection, const char* a_szTag) {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    return m_poscfgimpl->GetItemByName(a_szSection, a_szTag);
}

EOSSTS COsCfg::SetItem(uint32_t a_u32Section, uint32_t a_u32Tag, const char* a_szValue) {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return EOSSTS_FAILURE;
    }
    return m_poscfgimpl->SetItem(a_u32Section, a_u32Tag, a_szValue);
}

EOSSTS COsCfg::SetDefaults() {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return EOSSTS_FAILURE;
    }
    return CfgSetDefaults(m_poscfgimpl);
}

EOSSTS COsCfg::GetRootStatus(char* a_szFolder, uint32_t a_u32Size, uint32_t* a_pu32Error) {
    if (a_pu32Error) *a_pu32Error = 0;
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (a_szFolder && a_u32Size) SStrCpy(a_szFolder, a_u32Size, m_poscfgimpl->m_szRootFailure);
    if (a_pu32Error) *a_pu32Error = m_poscfgimpl->m_u32RootError;
    return m_poscfgimpl->m_eosstsRootDirectory;
}

const char* COsCfg::GetVersionString(bool a_bDotted) {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    static char s_szVersion[16];
    static char s_szVersionDotted[16];
    const char* version = m_poscfgimpl->m_u8VersionOverridden ? nullptr : GetPackageVersion();
    if (version && *version) {
        SStrCpy(s_szVersion, sizeof(s_szVersion), version);
    } else {
        int numbers[4];
        for (uint32_t i = 0; i < 4; ++i)
            numbers[i] = static_cast<int>(
                std::strtol(m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMAJORNUM + i), nullptr, 0));
        SStrPrintf(s_szVersion, sizeof(s_szVersion), "%02d%02d%02d%02d", numbers[0], numbers[1], numbers[2],
                   numbers[3]);
    }
    if (!a_bDotted) return s_szVersion;
    SStrVersion(s_szVersionDotted, sizeof(s_szVersionDotted), s_szVersion);
    return s_szVersionDotted;
}
