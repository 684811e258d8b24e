// The configuration store: one process-wide table of named string values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/cfg/cfg_tags.h"
#include "os/include/types.h"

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

    // 0 when the shared root and its common folder were made (or stood) and
    // secured; else the status of the first step that failed, with its
    // folder in a_szFolder. 1 without an implementation.
    EOSSTS GetRootStatus(char* a_szFolder, uint32_t a_u32Size);

    COsCfgImpl* m_poscfgimpl = nullptr;
};

// The process-wide store; null while none exists.
extern COsCfg* g_poscfg;

// Runs the directory query on a temporary store for a utility named
// a_szUniqueName (its root named by the brand): the writeable root, the name
// of the folder that holds the program's module, the one above it and the
// root joined with "zrn_tamsa".
EOSSTS CfgQueryDirectories(const char* a_szUniqueName, const OsCfgStartup& a_startup, char* a_szRoot,
                           uint32_t a_u32RootSize, char* a_szFolder, uint32_t a_u32FolderSize,
                           char* a_szParent = nullptr, uint32_t a_u32ParentSize = 0, char* a_szBrand = nullptr,
                           uint32_t a_u32BrandSize = 0);

// The configuration report: nothing is written, and it always fails (1).
EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl);

// Forgets what the store keeps for the process between starts: the text of
// the SaneTwainVersion default and the profile table.
void CfgResetProcessState();

// Opens an existing file for reading, shared for reading, and reads at most
// a_sizeMax bytes: 0, 257 when the file cannot be opened, 1 when the read failed.
EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);
