// Reading a small text file whole, shared for reading.
#pragma once
#include <cstddef>

#include "os/include/os_types.h"

// 0 with at most a_sizeMax bytes read; 257 when the file cannot be opened;
// 1 when the read failed.
EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);
