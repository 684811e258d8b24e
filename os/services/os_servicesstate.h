// Process-wide state of the layer, shared by the start, the stop and the
// arguments document. Written only on the thread that starts the layer.
#pragma once
#include <cstdint>

#include "os/include/os_types.h"

constexpr int OS_ARGUMENTS_SIZE = 2048;

struct OsServicesState {
    char szUniqueName[OS_NAME_SIZE];
    char szCallersUniqueName[OS_NAME_SIZE];
    char szInheritedRootPath[OS_PATH_SIZE];
    char szArguments[OS_ARGUMENTS_SIZE];
    bool bEnvironmentOwner;
};

extern OsServicesState g_osservices;

// The program's built-in arguments document; each program sets it before
// OsServicesStart.
extern const char* g_szOsServicesBuiltinArguments;

// Cleans a value read from a document: a wrapped _T("...") form loses its
// wrapper; "0" and "NULL" in any letter case become empty.
void OsServicesCleanValue(char* a_szValue);
