// Reading the start of a small text file through the file object.
#pragma once
#include <cstddef>

#include "os/include/types.h"

class COsFile;

// Reads at most a_sizeMax bytes from an open file's current position.
// 0, or 1 when a read failed.
EOSSTS CfgReadOpenFile(COsFile& a_osfile, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead);

