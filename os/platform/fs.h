// File-system primitives the services build on.
#pragma once

#include <cstddef>

namespace osplat {

enum class ReadResult { Ok, CannotOpen, ReadFailed };

// Reads up to a_sizeMax bytes from the start of an existing file, opened
// for reading and shared for reading.
ReadResult ReadFilePrefix(const char* a_szPath, void* a_pvBuffer, size_t a_sizeMax, size_t* a_psizeRead);

// Removes a directory only when it is empty. (Not named RemoveDirectory:
// that is a macro of the Windows headers.)
bool RemoveEmptyDirectory(const char* a_szPath);

}  // namespace osplat
