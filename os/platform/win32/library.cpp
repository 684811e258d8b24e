#include "os/platform/library.h"

#include <windows.h>

#include <string>

#include "os/platform/win32/wide.h"

namespace osplat {

void* LibraryLoad(const char* a_szName, bool a_bOwnFolder, bool* a_pbThrew) {
    if (a_pbThrew) *a_pbThrew = false;
    if (!a_szName || !*a_szName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring name = Wide(a_szName);
    // Never the working folder: a bare name is looked for in the program's
    // folder, the system folder and the folders added for the process; a
    // name with a folder part is made absolute against the working folder,
    // and with a_bOwnFolder its own folder is searched for its dependencies.
    DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (name.find_first_of(L"\\/") != std::wstring::npos) {
        DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
        std::wstring full(size, L'\0');
        DWORD length = size ? ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr) : 0;
        if (length == 0 || length >= size) {
            ::SetLastError(ERROR_INVALID_NAME);
            return nullptr;
        }
        full.resize(length);
        name = full;
        if (a_bOwnFolder) flags |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    }
    // mingw has no structured exception handling in C++; a C++ exception out
    // of the library's start-up is what can be caught here.
    try {
        return ::LoadLibraryExW(name.c_str(), nullptr, flags);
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
