// Native path form: the separator and the length of a drive prefix.
#pragma once
#include <cstddef>

namespace osplat {

char OsPathSeparator();

// 2 for "X:..." on Windows, always 0 on Linux.
size_t OsPathDriveLength(const char* a_szPath);

// Either separator counts on input, on every system.
inline bool IsPathSeparator(char a_c) { return a_c == '/' || a_c == '\\'; }

// Every run of separators becomes one a_cSeparator, in place; a leading
// double backslash (a network path) keeps its pair.
char* PathNormalize(char* a_szPath, char a_cSeparator);

// True when a_szPath, read as the system itself reads it, names an entry one
// level below the existing folder a_szBase: on Windows both go through
// GetFullPathNameW (which drops trailing dots and blanks and reads device
// names); on Linux a_szPath's parent must resolve to where a_szBase resolves
// and its last name must be a real one (not empty, "." or "..").
bool PathLiesBelow(const char* a_szBase, const char* a_szPath);

}  // namespace osplat

using osplat::OsPathDriveLength;
using osplat::OsPathSeparator;
