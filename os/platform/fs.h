// File-system primitives the services build on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace osplat {

enum class ReadResult { Ok, CannotOpen, ReadFailed };

// Reads up to a_sizeMax bytes from the start of an existing file, opened
// for reading and shared for reading.
ReadResult ReadFilePrefix(const char* a_szPath, void* a_pvBuffer, size_t a_sizeMax, size_t* a_psizeRead);

// Removes a directory only when it is empty. (Not named RemoveDirectory:
// that is a macro of the Windows headers.)
bool RemoveEmptyDirectory(const char* a_szPath);

// The file's last-write time as a Windows file time (100 ns since 1601).
bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time);

// Creates the file anew (replacing its content) and writes the bytes.
bool WriteWholeFile(const char* a_szPath, const void* a_pvData, size_t a_sizeData);

}  // namespace osplat
