// The configuration store: one process-wide table of named string values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/include/types.h"

// Section and tag numbers of the configuration store.

constexpr uint32_t OS_CFGSECTION_MAIN = 1;
constexpr uint32_t OS_CFGSECTION_BRAND = 2;
constexpr uint32_t OS_CFGSECTION_SIMULATION = 3;
constexpr uint32_t OS_CFGSECTION_SUPPORTEDSIZES = 4;
constexpr uint32_t OS_CFGSECTION_ZRN_ALL = 5;
constexpr uint32_t OS_CFGSECTION_LAST = 5;

constexpr uint32_t OS_CFGTAG_LAST = 266;
constexpr uint32_t OS_CFG_ROWS = 6;
constexpr uint32_t OS_CFG_COLUMNS = 267;

// Host-supplied local items are numbered from here.
constexpr uint32_t OS_CFGLOCAL_BASE = 1000;

enum : uint32_t {
    OS_CFGTAG_HOMEDIRECTORY = 1,
    OS_CFGTAG_HOMENAME = 2,
    OS_CFGTAG_ROOTCOMMONDIRECTORY = 3,
    OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED = 4,
    OS_CFGTAG_COMMONDIRECTORY = 5,
    OS_CFGTAG_DESKTOPDIRECTORY = 6,
    OS_CFGTAG_DESKTOPDIRECTORYSHARED = 7,
    OS_CFGTAG_USERDIRECTORY = 8,
    OS_CFGTAG_DRIVERDIRECTORY = 9,
    OS_CFGTAG_ROOTPATH = 10,
    OS_CFGTAG_ROOTPATHSHARED = 11,
    OS_CFGTAG_LOGDIRECTORY = 12,
    OS_CFGTAG_USERROOTDIRECTORY = 13,
    OS_CFGTAG_USERROOTDIRECTORYSHARED = 14,
    OS_CFGTAG_DEVICEDIRECTORYSHARED = 15,
    OS_CFGTAG_MODELDIRECTORY = 16,
    OS_CFGTAG_MODELDIRECTORYREAL = 17,
    OS_CFGTAG_MULTIMEDIADIRECTORY = 18,
    OS_CFGTAG_LOCALLOWDIRECTORY = 19,
    OS_CFGTAG_DRIVERNAME = 20,
    OS_CFGTAG_DRIVERPATH = 21,
    OS_CFGTAG_SYSTEMDIRECTORY = 22,
    OS_CFGTAG_TMPDIRECTORY = 23,
    OS_CFGTAG_PRETTYFAMILYNAME = 24,
    OS_CFGTAG_OSNAME = 25,
    OS_CFGTAG_OSPLATFORM = 26,
    OS_CFGTAG_OSVERSION = 27,
    OS_CFGTAG_OSBUILD = 28,
    OS_CFGTAG_DEFAULTLANGUAGE = 29,
    OS_CFGTAG_CONSTINI = 30,
    OS_CFGTAG_CONSTINISHARED = 31,
    OS_CFGTAG_ZRNLOG = 32,
    OS_CFGTAG_SETUP001INI = 33,
    OS_CFGTAG_RAMSCANTXT = 34,
    OS_CFGTAG_DEBUG = 35,
    OS_CFGTAG_DEBUGFILTER = 36,
    OS_CFGTAG_DEBUGREQUEST = 37,
    OS_CFGTAG_DEBUGDISPLAYLENGTH = 38,
    OS_CFGTAG_VERSIONMAJORNUM = 48,
    OS_CFGTAG_VERSIONMINORNUM = 49,
    OS_CFGTAG_VERSIONPATCHNUM = 50,
    OS_CFGTAG_VERSIONBUILDNUM = 51,
    OS_CFGTAG_VERSIONDAY = 52,
    OS_CFGTAG_VERSIONMONTH = 53,
    OS_CFGTAG_VERSIONYEAR = 54,
    OS_CFGTAG_VERSIONINFO = 55,
    OS_CFGTAG_MANUFACTURER = 56,
    OS_CFGTAG_SANETWAINVERSION = 57,
    OS_CFGTAG_UITIMEOUT = 62,
    OS_CFGTAG_LOGBACKUP = 63,
    OS_CFGTAG_FORCESOCKETMONITORTIMEOUT = 136,
    OS_CFGTAG_FORCETHREADAFFINITY = 138,
    OS_CFGTAG_FORCEUSBMONITORTIMEOUT = 142,
    OS_CFGTAG_APPLICATION = 150,
    OS_CFGTAG_COMPANYNAME = 165,
    OS_CFGTAG_COMPANYNAMESHORT = 166,
    OS_CFGTAG_COPYRIGHT = 167,
    OS_CFGTAG_PRODUCTFAMILY = 168,
    OS_CFGTAG_PRODUCTNAME = 169,
    OS_CFGTAG_URLCOMPANY = 170,
    OS_CFGTAG_URLSUPPORT = 171,
    OS_CFGTAG_MACMFGIDENTITY = 172,
    OS_CFGTAG_JPEGFIRST = 174,
    OS_CFGTAG_SUPPORTEDSIZEFIRST = 216
};

// One entry of a name table: a lookup name and its number.
struct OsCfgName {
    const char* szName;
    uint32_t u32Number;
};

// The static tables, each ended by an entry whose number is 0.
extern const OsCfgName g_aoscfgsection[];
extern const OsCfgName g_aoscfgtag[];

// The brand root names one folder under the machine-wide folder, and the
// installer runs with full rights: whatever its source (the utility's
// argument, "ZRN_COMPANYNAMESHORT", the BRAND resource), it must be one plain
// folder name.

// Null when the name is acceptable, else why not ("is empty", ...).
const char* CfgBrandRootProblem(const char* a_szBrand);

class COsCfgImpl;

// Seven 16-character fields: major, minor, patch, build, day, month, year.
constexpr int OS_VERSION_FIELDS = 7;
constexpr int OS_VERSION_FIELD_SIZE = 16;
struct OsVersionBlock {
    char sz[OS_VERSION_FIELDS][OS_VERSION_FIELD_SIZE];
};

// One variable of the environment list; the list ends with a null name.
struct OsEnvPair {
    const char* szName;
    const char* szValue;
};

// What start-up tells a store: whether this process owns the family's
// environment (the store then cleans old log folders and removes virtualized
// copies) and the root inherited from the caller's arguments.
struct OsCfgStartup {
    bool bEnvironmentOwner = false;
    const char* szInheritedRootPath = "";
};

class COsCfg {
public:
    // Makes this front the process-wide store, then builds and fills it.
    COsCfg(const char* a_szUniqueName, EOSCFGENTITY a_eoscfgentity, const char* a_szArguments,
           const OsVersionBlock* a_pversion, bool a_bForceSetAccess, const OsCfgStartup& a_startup = {});
    ~COsCfg();
    COsCfg(const COsCfg&) = delete;
    COsCfg& operator=(const COsCfg&) = delete;

    // Never null while the implementation exists; null without one.
    const char* GetItem(uint32_t a_u32Section, uint32_t a_u32Tag);
    const char* GetItemByName(const char* a_szSection, const char* a_szTag);
    // 0 stored, 3 out of range, 1 no implementation. The store keeps the
    // pointer, not a copy.
    EOSSTS SetItem(uint32_t a_u32Section, uint32_t a_u32Tag, const char* a_szValue);

    // The process environment as (name, value) pairs, rebuilt on each call;
    // null on failure.
    const OsEnvPair* GetEnvList();

    // Profile files: 0 found/changed/written, 1 not found or failed.
    EOSSTS ProfileGetString(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                            uint32_t a_u32Size);
    EOSSTS ProfileSetString(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue);
    EOSSTS ProfileDeleteKey(const char* a_szFile, const char* a_szSection, const char* a_szKey);
    EOSSTS ProfileWrite(const char* a_szFile);
    // The program's constant profile, copied on write from the shared one.
    EOSSTS ConstProfileGetString(const char* a_szSection, const char* a_szKey, char* a_szOut, uint32_t a_u32Size);
    EOSSTS ConstProfileSetString(const char* a_szSection, const char* a_szKey, const char* a_szValue);
    EOSSTS ConstProfileWrite();

    // The reply to the opening task: no companion library is loaded, so it is
    // the ready-made success reply, as when the library is not found. Null
    // without an implementation or memory.
    const char* CompanionInterface();

    // Runs the defaults again.
    EOSSTS SetDefaults();

    // The four version numbers as one string ("%02d%02d%02d%02d"), or with
    // a_bDotted in dotted form ("1.2.3.4"). From the tags when the
    // configuration file changed the major or minor number, else the package
    // version, falling back to the tags. Static buffers; null without an
    // implementation.
    const char* GetVersionString(bool a_bDotted);

    // 0 when the shared root and its common folder were made (or stood) and
    // secured; else the status of the first step that failed, with its
    // folder in a_szFolder and the system's error word for it (Windows
    // numbered, 0 when no system call said) in a_pu32Error. 1 without an
    // implementation.
    EOSSTS GetRootStatus(char* a_szFolder, uint32_t a_u32Size, uint32_t* a_pu32Error = nullptr);

    // The configuration report, as CfgReportWrite.
    EOSSTS WriteConfigReport(const char* a_szDirectory = nullptr);

    COsCfgImpl* m_poscfgimpl = nullptr;
};

// The process-wide store; null while none exists.
extern COsCfg* g_poscfg;

// Runs the directory query on a temporary store for a utility named
// a_szUniqueName: the writeable root (the machine folder or the inherited root,
// with no brand below it), the name of the folder that holds the program's
// module, the one above it and the root joined with "zrn_tamsa".
EOSSTS CfgQueryDirectories(const char* a_szUniqueName, const OsCfgStartup& a_startup, char* a_szRoot,
                           uint32_t a_u32RootSize, char* a_szFolder, uint32_t a_u32FolderSize,
                           char* a_szParent = nullptr, uint32_t a_u32ParentSize = 0, char* a_szBrand = nullptr,
                           uint32_t a_u32BrandSize = 0);

// The configuration report into the directory (null: the log directory): 0
// written, 259 when the directory or the file cannot be made, 1 when it could
// not be written whole.
EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl, const char* a_szDirectory = nullptr);

// The source of the log header's facts, registered with the log by start-up.
struct OsLogHeaderFacts;
void CfgLogHeaderSource(OsLogHeaderFacts* a_pfacts, bool a_bVersions);
// The memory report writer, registered with the memory service by start-up:
// the report goes into the log directory.
void CfgMemReportWriter(const char* a_szName);

// Forgets what the store keeps for the process between starts: the text of
// the SaneTwainVersion default and the profile table.
void CfgResetProcessState();

// Opens an existing file for reading, shared for reading, and reads at most
// a_sizeMax bytes: 0, 257 when the file cannot be opened, 1 when the read failed.
EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);
