#include "os/platform/dllsearch.h"

#include <windows.h>

namespace osplat {

bool LibrarySearchRestrict() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto set = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                      : nullptr;
    if (!set) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // The current folder leaves the search too, for loads that ask for it.
    ::SetDllDirectoryW(L"");
    return set(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS) != 0;
}

}  // namespace osplat
