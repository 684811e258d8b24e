// Reading the start of a small text file through the file object.
#pragma once
#include <cstddef>

#include "os/include/types.h"

class COsFile;

// Reads at most a_sizeMax bytes from an open file's current position.
// 0, or 1 when a read failed.
EOSSTS CfgReadOpenFile(COsFile& a_osfile, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);

// Opens an existing file for reading, shared for reading, and reads as
// above: 0, 257 when the file cannot be opened, 1 when the read failed.
EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);
