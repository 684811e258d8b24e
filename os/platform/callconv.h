// The calling convention of callbacks that cross module boundaries: the
// standard Win32 one on 32-bit Windows, the default everywhere else.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define OS_STDCALL __stdcall
#else
#define OS_STDCALL
#endif
