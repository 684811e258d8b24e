// OS identification, computed once per process.
#pragma once

// Zeroes the identification record so that it is computed again.
void OsIdentifyReset();
