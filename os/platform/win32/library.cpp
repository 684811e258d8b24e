#include "os/platform/library.h"

#include <windows.h>

#include "os/platform/win32/wide.h"

namespace osplat {

void* LibraryLoad(const char* a_szName, bool a_bOwnFolder, bool* a_pbThrew) {
    if (a_pbThrew) *a_pbThrew = false;
    if (!a_szName || !*a_szName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring name = Wide(a_szName);
    // mingw has no structured exception handling in C++; a C++ exception out
    // of the library's start-up is what can be caught here.
    try {
        return ::LoadLibraryExW(name.c_str(), nullptr, a_bOwnFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    } catch (...) {
        if (a_pbThrew) *a_pbThrew = true;
        return nullptr;
    }
}

void* LibraryAttach(const char* a_szName) {
    if (!a_szName || !*a_szName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ::GetModuleHandleW(Wide(a_szName).c_str());
}

void LibraryFree(void* a_hModule) {
    if (a_hModule) ::FreeLibrary(static_cast<HMODULE>(a_hModule));
}

void* LibraryProc(void* a_hModule, const char* a_szName) {
    if (!a_hModule || !a_szName) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(a_hModule), a_szName));
}

void* LibraryApplication() { return ::GetModuleHandleW(nullptr); }

const char* LibraryExtension() { return ".dll"; }

}  // namespace osplat
