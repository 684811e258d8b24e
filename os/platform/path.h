// Native path form: the separator and the length of a drive prefix.
#pragma once
#include <cstddef>

namespace osplat {

char OsPathSeparator();

// 2 for "X:..." on Windows, always 0 on Linux.
size_t OsPathDriveLength(const char* a_szPath);

}  // namespace osplat

using osplat::OsPathDriveLength;
using osplat::OsPathSeparator;
