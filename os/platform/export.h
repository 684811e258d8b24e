// Marks a function for the module's export table, kept even when nothing in
// the module calls it (handlers looked up by name).
#pragma once

#if defined(_WIN32)
#define OS_EXPORT_SYMBOL __declspec(dllexport) __attribute__((used))
#else
#define OS_EXPORT_SYMBOL __attribute__((visibility("default"), used))
#endif
