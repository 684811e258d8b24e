// OS identification, computed once per process.
#pragma once

// Identifies the running system once; later calls reuse the result.
void OsIdentify();
// The operating-system name text ("Win7", "Linux0515", ...).
const char* OsIdentifyGetOsName();
// Zeroes the identification record so that it is computed again.
void OsIdentifyReset();
