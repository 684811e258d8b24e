#include "os/platform/library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "os/platform/error.h"

namespace osplat {

namespace {

// "name" becomes "name.so"; a name with an extension in its last component
// stays as given, so does a name the caller made explicit.
std::string WithExtension(const char* a_szName) {
    std::string name = a_szName;
    size_t slash = name.find_last_of('/');
    size_t last = slash == std::string::npos ? 0 : slash + 1;
    if (name.find('.', last) == std::string::npos) name += ".so";
    return name;
}

}  // namespace

// Our libraries carry RUNPATH $ORIGIN, so their own folder is searched for
// their dependencies already; the flag needs nothing more here. A throwing
// initialiser ends the process inside dlopen, as it does in any program.
void* LibraryLoad(const char* a_szName, bool /*a_bOwnFolder*/, bool* a_pbThrew) {
    if (a_pbThrew) *a_pbThrew = false;
    // dlopen("") gives the program itself: never a library.
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = ::dlopen(WithExtension(a_szName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) SetLastError(ERR_FILE_NOT_FOUND);
    return handle;
}

void* LibraryAttach(const char* a_szName) {
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    // A module already loaded, without keeping the reference the look-up takes.
    void* handle = ::dlopen(WithExtension(a_szName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    ::dlclose(handle);
    return handle;
}

void LibraryFree(void* a_hModule) {
    if (a_hModule) ::dlclose(a_hModule);
}

void* LibraryProc(void* a_hModule, const char* a_szName) {
    if (!a_hModule || !a_szName) return nullptr;
    return ::dlsym(a_hModule, a_szName);
}

void* LibraryApplication() {
    static void* s_handle = ::dlopen(nullptr, RTLD_NOW);
    return s_handle;
}

const char* LibraryExtension() { return ".so"; }

}  // namespace osplat
