/*
 * Narrows the process's default DLL search to the system folder and the folders added at run time.
 */
#include "os/platform/dllsearch.h"

#include <windows.h>

#include "os/platform/win32/seam.h"

namespace osplat {

bool LibrarySearchRestrict() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto set = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                      : nullptr;
    // Tested before the search is touched, so a system without the call keeps its old order.
    if (!set) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // The current folder leaves the search too, for loads that ask for it.
    ::SetDllDirectoryW(L"");
    // The program's own folder is not among these, so it drops out of the default search.
    const DWORD flags = LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS;
    if (seam::On()) seam::Note("dll-search 0x" + seam::Hex(flags));
    return set(flags) != 0;
}

}  // namespace osplat
