// Process-wide state of the layer, shared by the start, the stop and the
// arguments document. Written only on the thread that starts the layer.
#pragma once
#include <cstdint>

#include "os/cfg/cfg.h"
#include "os/include/types.h"

constexpr int OS_ARGUMENTS_SIZE = 2048;

struct OsServicesState {
    char szUniqueName[OS_NAME_SIZE];
    char szCallersUniqueName[OS_NAME_SIZE];
    char szInheritedRootPath[OS_PATH_SIZE];
    char szArguments[OS_ARGUMENTS_SIZE];
    bool bEnvironmentOwner;
};

extern OsServicesState g_osservices;

// The start-up state a configuration store is built with, as it stands now.
OsCfgStartup OsServicesCfgStartup();

// Start-up settings gathered before the singletons exist.
struct OsStartSettings {
    uint32_t u32Debug = 0;
    EOSCFGENTITY eoscfgentity = EOSCFGENTITY_NONE;
    char szLogFile[OS_PATH_SIZE] = {};
    char szLogFilter[OS_PATH_SIZE] = {};
    int32_t i32MemoryMethod = OS_MEM_METHOD_GLOBALALLOC;
    bool bForceSetAccess = false;
    OsVersionBlock version = {};
};

// Reads the settings of a built-in arguments document on top of
// a_psettings (the debug level is combined, the rest replaced); a non-empty
// unique name becomes the process's unique name.
void OsServicesReadBuiltin(const char* a_szDocument, OsStartSettings* a_psettings);

// The program's built-in arguments document; each program sets it before
// OsServicesStart.
extern const char* g_szOsServicesBuiltinArguments;

// Cleans a value read from a document: a wrapped _T("...") form loses its
// wrapper; "0" and "NULL" in any letter case become empty.
void OsServicesCleanValue(char* a_szValue);
