// The implementation behind COsCfg. Other parts of the store (defaults,
// directory layout, profiles) fill its members.
#pragma once
#include <cstdint>

#include "os/cfg/cfg.h"

class COsFile;

class COsCfgImpl {
public:
    const char* GetItem(uint32_t a_u32Section, uint32_t a_u32Tag) const;
    const char* GetItemByName(const char* a_szSection, const char* a_szTag) const;
    EOSSTS SetItem(uint32_t a_u32Section, uint32_t a_u32Tag, const char* a_szValue);
    // Empties every slot of the matrix.
    void ClearItems();

    // Keeps what start-up told the store.
    void SetStartup(const OsCfgStartup& a_startup);

    // Reads the three local-table addresses from a host's arguments document.
    void SetLocalItems(const char* a_szArguments);

    // The slot matrix; row 0 and column 0 are never used.
    const char* m_apszSlot[OS_CFG_ROWS * OS_CFG_COLUMNS];

    char m_szSystemDirectory[OS_PATH_SIZE];
    char m_szHomeDirectory[OS_PATH_SIZE];
    char m_szLibraryPath[OS_PATH_SIZE];
    char m_szSharedRootWriteableDirectory[OS_PATH_SIZE];
    char m_szSharedRootCommonDirectory[OS_PATH_SIZE];
    char m_szSharedUserRootDirectory[OS_PATH_SIZE];
    char m_szSharedCommonDirectory[OS_PATH_SIZE];
    char m_szSharedDeviceDirectory[OS_PATH_SIZE];
    char m_szSharedUserDirectory[OS_PATH_SIZE];
    char m_szRootWriteableDirectory[OS_PATH_SIZE];
    char m_szRootCommonDirectory[OS_PATH_SIZE];
    char m_szUserRootDirectory[OS_PATH_SIZE];
    char m_szCommonDirectory[OS_PATH_SIZE];
    char m_szUserDirectory[OS_PATH_SIZE];
    char m_szDriverDirectory[OS_PATH_SIZE];
    char m_szLogDirectory[OS_PATH_SIZE];
    char m_szFwDirectory[OS_PATH_SIZE];
    char m_szNemraDirectory[OS_PATH_SIZE];
    char m_szUiDirectory[OS_PATH_SIZE];
    char m_szTmpDirectory[OS_PATH_SIZE];
    char m_szSimulatorFilename[OS_PATH_SIZE];
    char m_szConfigFilenameConstIni[OS_PATH_SIZE];
    char m_szConfigFilename[OS_PATH_SIZE];
    char m_szSharedConfigFilenameConstIni[OS_PATH_SIZE];
    char m_szSharedConfigFilename[OS_PATH_SIZE];
    char m_szLogFilename[OS_PATH_SIZE];
    char m_szGuiFilename[OS_PATH_SIZE];
    char m_szDesktopDirectory[OS_PATH_SIZE];
    char m_szSharedDesktopDirectory[OS_PATH_SIZE];
    char m_szMultimediaDirectory[OS_PATH_SIZE];
    char m_szVirtualizedDirectory[OS_PATH_SIZE];
    char m_szLocalLowDirectory[OS_PATH_SIZE];
    char m_szApplication[OS_PATH_SIZE];

    char m_szFudge[128];  // the caller's unique name

    char m_szRootDirectory[OS_PATH_SIZE];
    char m_szModelDirectory[OS_PATH_SIZE];
    char m_szModelDirectoryReal[OS_PATH_SIZE];
    char m_szProgramFileName[OS_PATH_SIZE];

    const char* m_szLibraryName;  // points into one of the path buffers

    char m_szLogTimeStamp[OS_PATH_SIZE];
    char m_szTmp[OS_PATH_SIZE];

    char m_szFileData[65536];  // the configuration file's text

    char m_szUnitsBehavior[10];

    uint8_t m_u8ForceSetAccess;

    char m_szLogDebug[16];
    char m_szLogFilter[128];
    char m_szDebugDisplayLength[16];
    char m_szForceSocketMonitorTimeout[16];
    char m_szForceUsbMonitorTimeout[16];
    char m_szUiTimeout[16];

    char m_szCompanyName[OS_PATH_SIZE];
    char m_szCompanyNameShort[OS_PATH_SIZE];
    char m_szCopyright[OS_PATH_SIZE];
    char m_szProductFamily[OS_PATH_SIZE];
    char m_szProductName[OS_PATH_SIZE];
    char m_szUrlCompany[OS_PATH_SIZE];
    char m_szUrlSupport[OS_PATH_SIZE];
    char m_szMacMfgIdentity[OS_PATH_SIZE];

    COsFile* m_posfileLogLock;

    EOSCFGENTITY m_eoscfgentity;

    // From start-up.
    bool m_bEnvironmentOwner;
    char m_szInheritedRootPath[OS_PATH_SIZE];

    // 262 until the log directory was created the first time.
    EOSSTS m_eosstsLogDirectory;
    // The first step that failed in making and securing the shared root and
    // its common folder, with the folder it failed on; 0 when none did.
    EOSSTS m_eosstsRootDirectory;
    char m_szRootFailure[OS_PATH_SIZE];
    uint32_t m_u32RootError;  // the system's error word of that failure, 0 when none

    // Host tables: counts are named entries plus one.
    int32_t m_i32LocalSections;
    int32_t m_i32LocalTags;
    const OsCfgName* m_plocalsection;
    const OsCfgName* m_plocaltag;
    const char* const* m_ppszLocalData;

    // The environment list: the copied strings and the index of pairs.
    char* m_pszEnvBlock;
    OsEnvPair* m_penvpairs;

    OsVersionBlock m_version;

    // The companion library of the interface path.
    void* m_pvInterfaceLibrary;
    char* m_pszInterfaceReply;
    void* m_pfnInterfaceEntry;

    uint8_t m_u8VersionOverridden;
};
