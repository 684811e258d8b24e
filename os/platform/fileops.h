// Operations on named files outside an open file: full paths, move, copy,
// current directory, temporary names, attributes, single deletions.
#pragma once
#include <cstdint>
#include <string>

namespace osplat {

// The absolute form of a path, "." and ".." folded, links not resolved.
bool FullPath(const char* a_szPath, std::string* a_pstrFull);
bool MoveName(const char* a_szOld, const char* a_szNew);
// Never overwrites an existing destination.
bool CopyNoOverwrite(const char* a_szSource, const char* a_szDestination);
bool GetCurrentDir(std::string* a_pstrDirectory);
bool SetCurrentDir(const char* a_szDirectory);
// Makes a new empty file with a unique name in the directory and returns it.
bool MakeTempName(const char* a_szDirectory, const char* a_szPrefix, std::string* a_pstrName);
// Read-only (no write bits on Linux) or normal; replaces every other attribute.
bool SetReadOnly(const char* a_szPath, bool a_bReadOnly);
// Deletes one file (or link) after clearing its read-only state.
bool DeleteOneFile(const char* a_szPath);

}  // namespace osplat

namespace osplat {

// The file-system redirection of a 32-bit process on 64-bit Windows; not
// available elsewhere.
bool Wow64RedirectionAvailable();
bool Wow64RedirectionOff(void** a_ppvSaved);
bool Wow64RedirectionRevert(void* a_pvSaved);

}  // namespace osplat
