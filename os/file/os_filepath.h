// Paths, directory creation and deletion.
#pragma once
#include <cstdint>

#include "os/include/os_types.h"

// Joins a_szAppend to a_szPath with one native separator, bounded by a_u32Size.
EOSSTS OsFilePathAppend(char* a_szPath, uint32_t a_u32Size, const char* a_szAppend);

// Copies a path normalised to native single separators, bounded by a_u32Size.
EOSSTS OsFilePathCopy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);

// True when a file or directory of that name exists.
bool OsFileExists(const char* a_szPath);

// Creates every missing directory of the path.
EOSSTS OsFileCreateDirectory(const char* a_szPath);

enum EOSFILETYPE : int32_t { EOSFILETYPE_FILE = 1, EOSFILETYPE_DIRECTORY = 2 };

// Deletes a file or a directory; a directory with a_bRecurse also loses
// everything below it. An empty path does nothing.
EOSSTS OsFileDelete(const char* a_szPath, EOSFILETYPE a_eosfiletype, bool a_bRecurse);

// Unloads the sound library if it was loaded.
void SoundRelease();
