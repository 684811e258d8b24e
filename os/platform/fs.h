// File-system primitives the services build on.
#pragma once
#include <cstdint>

namespace osplat {

// Removes a directory only when it is empty. (Not named RemoveDirectory:
// that is a macro of the Windows headers.)
bool RemoveEmptyDirectory(const char* a_szPath);

// The file's last-write time as a Windows file time (100 ns since 1601).
bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time);

// True when the path names a directory itself (no link or reparse point)
// owned by us: on Windows by the token's user or its default owner.
bool DirectoryIsOurs(const char* a_szPath);

}  // namespace osplat
