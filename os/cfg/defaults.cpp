#define OS_LOG_UNIT "os_cosdefaults"  // the unit name its log lines have always carried
#include <cstdlib>
#include <cstring>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/brand_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/system/env.h"
#include "os/system/identify.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/string/sstr.h"

namespace {

struct FixedDefault {
    uint32_t u32Section;
    uint32_t u32Tag;
    const char* szValue;
};

// Each 8 x 8 table row by row from the lowest frequency, 64 bytes in hex.
const char kJpegOnes[] =
    "01010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101"
    "010101010101";

const FixedDefault kFixedDefaults[] = {
    // Section 1: "0"
    {1, 37, "0"}, {1, 58, "0"}, {1, 60, "0"}, {1, 70, "0"}, {1, 73, "0"}, {1, 75, "0"}, {1, 78, "0"}, {1, 82, "0"},
    {1, 83, "0"}, {1, 85, "0"}, {1, 86, "0"}, {1, 87, "0"}, {1, 89, "0"}, {1, 90, "0"}, {1, 91, "0"}, {1, 97, "0"},
    {1, 98, "0"}, {1, 103, "0"}, {1, 104, "0"}, {1, 105, "0"}, {1, 107, "0"}, {1, 108, "0"}, {1, 109, "0"},
    {1, 111, "0"}, {1, 122, "0"}, {1, 124, "0"}, {1, 127, "0"}, {1, 129, "0"}, {1, 130, "0"}, {1, 134, "0"},
    {1, 135, "0"}, {1, 137, "0"}, {1, 138, "0"}, {1, 144, "0"}, {1, 146, "0"}, {1, 147, "0"}, {1, 148, "0"},
    {1, 151, "0"}, {1, 152, "0"}, {1, 153, "0"}, {1, 154, "0"}, {1, 155, "0"}, {1, 156, "0"}, {1, 157, "0"},
    {1, 158, "0"}, {1, 159, "0"}, {1, 160, "0"}, {1, 161, "0"}, {1, 162, "0"},
    // "1"
    {1, 79, "1"}, {1, 80, "1"}, {1, 81, "1"}, {1, 84, "1"}, {1, 92, "1"}, {1, 94, "1"}, {1, 117, "1"}, {1, 118, "1"},
    {1, 131, "1"}, {1, 132, "1"}, {1, 133, "1"}, {1, 141, "1"}, {1, 145, "1"}, {1, 149, "1"},
    // "2" and the rest
    {1, 112, "2"}, {1, 140, "2"}, {1, 143, "2"}, {1, 63, "3"}, {1, 139, "7"}, {1, 106, "10"}, {1, 128, "10"},
    {1, 67, "-1"}, {1, 72, "-1"}, {1, 101, "-1"}, {1, 64, "500"}, {1, 96, "511"}, {1, 113, "5000"},
    {1, 119, "5000"}, {1, 116, "10000"}, {1, 115, "40000"}, {1, 114, "70000"}, {1, 95, "16777216"},
    {1, 74, "177592500"}, {1, 102, "1800000000"}, {1, 57, "00000000"}, {1, 88, "WinSta0\\Default"},
    // empty
    {1, 55, ""}, {1, 56, ""}, {1, 59, ""}, {1, 61, ""}, {1, 65, ""}, {1, 66, ""}, {1, 68, ""}, {1, 69, ""},
    {1, 71, ""}, {1, 76, ""}, {1, 77, ""}, {1, 99, ""}, {1, 100, ""}, {1, 110, ""}, {1, 120, ""}, {1, 125, ""},
    {1, 126, ""},
    // Section 2
    {2, 165, "Tamsa Pelvor Inc."}, {2, 166, "Tamsa"}, {2, 167, "Tamsa Pelvor Inc."}, {2, 168, "Brightfold"},
    {2, 169, "TAMSA dOZEV Scanner"},
    // Section 3
    {3, 39, "0"}, {3, 40, "0"}, {3, 41, "false"},
    // Section 5
    {5, 190, "29292929323C4A5C2929292D353F4D6029292F363E4A586B292D36424E5B6C8032353E4E6072879F3C3F4A5B728CA9CA4A4D586C87A9D1FF5C606B809FCAFFFF"},
    {5, 191, "0C202020252B343F202023282E353E4A20272E3945505C6934373E4B5C70859B4D4F57657893B3D86E717A89A0C1EBFF9EA2ACBFDBFFFFFFE5EAF7FFFFFFFFFF"},
    {5, 194, "0C1114212A354356111421252D38475A1421272E3743536721252E3B4856677D2A2D37485A6E839D353843566E89A7CA4347536783A7D1FF565A677D9DCAFFFF"},
    {5, 195, "0C1818181B21273018181A1E22282F37181D222B343C454F27292F3845546474393B414B5A6E86A253555B677890B1DA7779818FA4C2ECFFACAFB9CBE6FFFFFF"},
    {5, 206, "0C0D0E12181E26310D0E1215192028330E12161A1F262F3A12151A2128303A4618191F28333E4A591E2026303E4D5E7226282F3A4A5E769231333A46597292B9"},
    {5, 207, "0C12121215181E24121214171A1E232A12161A20272D343C1E1F232A343F4B582B2D31394453657A3E40454E5B6D85A45A5B616C7C92B2DB82848C99ADCAF3FF"},
    {5, 210, "08090A0B0E12171D090A0B0D0F13181F0A0B0D1013171C230B0D1014181D232A0E0F13181F252D351213171D252F394517181C232D3947581D1F232A3545586F"},
    {5, 211, "0B0B0B0B0C0F12160B0B0C0E101215190B0D1013171B1F241213151A1F262D351A1B1E2229323D4A2627292F3641506336373B414A586B844E4F545C687A92B3"},
    {5, 214, kJpegOnes}, {5, 215, kJpegOnes},
};

// The SANETWAIN_VERSION text lives for the process, not for one store.
char s_szSaneTwainVersion[32];

// Numbers in configuration values: "0x" hexadecimal, leading 0 octal, else decimal.
long AutoNumber(const char* a_szText) { return a_szText ? std::strtol(a_szText, nullptr, 0) : 0; }

}  // namespace

// Directory and file tags point at their members, replacing whatever the
// configuration file said for them.
void CfgBindDirectoryTags(COsCfgImpl* a_p) {
    const struct {
        uint32_t u32Tag;
        const char* szValue;
    } bindings[] = {
        {OS_CFGTAG_HOMEDIRECTORY, a_p->m_szHomeDirectory},
        {OS_CFGTAG_HOMENAME, a_p->m_szProgramFileName},
        {OS_CFGTAG_ROOTCOMMONDIRECTORY, a_p->m_szRootCommonDirectory},
        {OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, a_p->m_szSharedRootCommonDirectory},
        {OS_CFGTAG_COMMONDIRECTORY, a_p->m_szCommonDirectory},
        {OS_CFGTAG_DESKTOPDIRECTORY, a_p->m_szDesktopDirectory},
        {OS_CFGTAG_DESKTOPDIRECTORYSHARED, a_p->m_szSharedDesktopDirectory},
        {OS_CFGTAG_USERDIRECTORY, a_p->m_szUserDirectory},
        {OS_CFGTAG_ROOTPATH, a_p->m_szRootWriteableDirectory},
        {OS_CFGTAG_ROOTPATHSHARED, a_p->m_szSharedRootWriteableDirectory},
        {OS_CFGTAG_LOGDIRECTORY, a_p->m_szLogDirectory},
        {OS_CFGTAG_USERROOTDIRECTORY, a_p->m_szUserRootDirectory},
        {OS_CFGTAG_USERROOTDIRECTORYSHARED, a_p->m_szSharedUserRootDirectory},
        {OS_CFGTAG_DEVICEDIRECTORYSHARED, a_p->m_szSharedDeviceDirectory},
        {OS_CFGTAG_MODELDIRECTORY, a_p->m_szModelDirectory},
        {OS_CFGTAG_MODELDIRECTORYREAL, a_p->m_szModelDirectoryReal},
        {OS_CFGTAG_MULTIMEDIADIRECTORY, a_p->m_szMultimediaDirectory},
        {OS_CFGTAG_LOCALLOWDIRECTORY, a_p->m_szLocalLowDirectory},
        {OS_CFGTAG_DRIVERNAME, a_p->m_szLibraryName ? a_p->m_szLibraryName : a_p->m_szLibraryPath},
        {OS_CFGTAG_DRIVERPATH, a_p->m_szLibraryPath},
        {OS_CFGTAG_SYSTEMDIRECTORY, a_p->m_szSystemDirectory},
        {OS_CFGTAG_TMPDIRECTORY, a_p->m_szTmpDirectory},
    };
    for (const auto& b : bindings) a_p->SetItem(OS_CFGSECTION_MAIN, b.u32Tag, b.szValue);
}

EOSSTS CfgSetDefaults(COsCfgImpl* a_p) {
    if (!a_p) return EOSSTS_FAILURE;

    OsIdentify();
    CfgBrandRead(a_p);
    if (SetDirectories(a_p) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "SetDirectories failed...");
        return EOSSTS_FAILURE;
    }
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "Setting configuration defaults...");

    a_p->ClearItems();
    a_p->m_szFileData[0] = '\0';

    for (const FixedDefault& d : kFixedDefaults) a_p->SetItem(d.u32Section, d.u32Tag, d.szValue);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, a_p->m_szLogDebug);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGFILTER, a_p->m_szLogFilter);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGDISPLAYLENGTH, a_p->m_szDebugDisplayLength);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCESOCKETMONITORTIMEOUT, a_p->m_szForceSocketMonitorTimeout);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCEUSBMONITORTIMEOUT, a_p->m_szForceUsbMonitorTimeout);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_UITIMEOUT, a_p->m_szUiTimeout);
    for (int i = 0; i < OS_VERSION_FIELDS; ++i)
        a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMAJORNUM + static_cast<uint32_t>(i), a_p->m_version.sz[i]);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_OSNAME, OsIdentifyGetOsName());

    long major = AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMAJORNUM));
    long minor = AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMINORNUM));

    EOSSTS loaded = CfgLoadFile(a_p, a_p->m_szFileData, sizeof(a_p->m_szFileData));
    if (loaded != EOSSTS_SUCCESS && loaded != EOSSTS_NOTFOUND) OSLOG(OS_LOG_ASSERT, "LoadFile failed...");
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "Done setting configuration defaults...");

    if (AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMAJORNUM)) != major ||
        AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMINORNUM)) != minor)
        a_p->m_u8VersionOverridden = 1;

    const char* desktop = a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY);
    if (*desktop && desktop != a_p->m_szDesktopDirectory) {
        SStrNcpy(a_p->m_szDesktopDirectory, OS_PATH_SIZE, desktop, UINT32_MAX);
        SStrNcpy(a_p->m_szSharedDesktopDirectory, OS_PATH_SIZE, desktop, UINT32_MAX);
    }

    CfgBindDirectoryTags(a_p);

    if (g_poslog) {
        uint32_t debug = g_poslog->IsEnabled() |
                         static_cast<uint32_t>(AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG)));
        g_poslog->Configure(a_p->m_szLogFilename, debug, a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGFILTER),
                            nullptr);
    }

    CfgBrandStore(a_p);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_ZRNLOG, a_p->m_szLogFilename);

    OsFilePathAppend(a_p->m_szFwDirectory, OS_PATH_SIZE, "");
    OsFilePathAppend(a_p->m_szNemraDirectory, OS_PATH_SIZE, "");
    OsFilePathAppend(a_p->m_szUiDirectory, OS_PATH_SIZE, "");

    if (a_p->m_eoscfgentity == EOSCFGENTITY_DRIVER && !*a_p->GetItem(OS_CFGSECTION_MAIN, 61))
        a_p->SetItem(OS_CFGSECTION_MAIN, 61, a_p->m_szNemraDirectory);

    // Files that live in the common directory for utilities, else in the user directory.
    const struct {
        uint32_t u32Tag;
        char* szMember;
        const char* szName;
    } placed[] = {{OS_CFGTAG_SETUP001INI, a_p->m_szGuiFilename, "setup001.ini"},
                  {OS_CFGTAG_RAMSCANTXT, a_p->m_szSimulatorFilename, "ramscan.txt"}};
    for (const auto& f : placed) {
        const char* given = a_p->GetItem(OS_CFGSECTION_MAIN, f.u32Tag);
        if (*given && given != f.szMember) {
            char copy[OS_PATH_SIZE];
            SStrNcpy(copy, sizeof(copy), given, UINT32_MAX);
            OsFilePathCopy(f.szMember, OS_PATH_SIZE, copy);
        } else {
            uint32_t base = OS_CFGTAG_USERDIRECTORY;
            if (a_p->m_eoscfgentity == EOSCFGENTITY_UTILITY)
                base = OS_CFGTAG_COMMONDIRECTORY;
            else if (a_p->m_eoscfgentity < EOSCFGENTITY_APPLICATION || a_p->m_eoscfgentity > EOSCFGENTITY_DLL)
                OSLOG(OS_LOG_ASSERT, "Unrecognized entity...%d", static_cast<int>(a_p->m_eoscfgentity));
            char path[OS_PATH_SIZE];
            SStrNcpy(path, sizeof(path), a_p->GetItem(OS_CFGSECTION_MAIN, base), UINT32_MAX);
            OsFilePathAppend(path, sizeof(path), f.szName);
            SStrCpy(f.szMember, OS_PATH_SIZE, path);
        }
        if (f.u32Tag == OS_CFGTAG_RAMSCANTXT && !OsFileExists(f.szMember)) {
            char path[OS_PATH_SIZE];
            SStrNcpy(path, sizeof(path), a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY), UINT32_MAX);
            OsFilePathAppend(path, sizeof(path), f.szName);
            SStrCpy(f.szMember, OS_PATH_SIZE, path);
        }
        a_p->SetItem(OS_CFGSECTION_MAIN, f.u32Tag, f.szMember);
    }

    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_OSNAME, OsIdentifyGetOsName());
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINI, a_p->m_szConfigFilename);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINISHARED, a_p->m_szSharedConfigFilename);

    if (AutoNumber(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_SANETWAINVERSION)) == 0) {
        GetEnv("SANETWAIN_VERSION", "00000000", sizeof(s_szSaneTwainVersion), s_szSaneTwainVersion);
        a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_SANETWAINVERSION, s_szSaneTwainVersion);
    }

    CfgIdentifyCaller(a_p);

    if (a_p->m_bEnvironmentOwner) CfgCleanOldLogDirectories(a_p);
    return EOSSTS_SUCCESS;
}

void CfgResetSaneTwainVersion() { s_szSaneTwainVersion[0] = '\0'; }
