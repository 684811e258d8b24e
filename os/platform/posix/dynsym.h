// A function of a library loaded at run time, typed as its declaration says.
#pragma once
#include <dlfcn.h>

namespace osplat {

template <typename T>
bool FindSymbol(void* a_hLibrary, T* a_pfn, const char* a_szName) {
    *a_pfn = reinterpret_cast<T>(::dlsym(a_hLibrary, a_szName));
    return *a_pfn != nullptr;
}

}  // namespace osplat
