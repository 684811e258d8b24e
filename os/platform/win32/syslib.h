// System libraries loaded at run time from the system folder only, never from
// the program's folder or the current one, where someone could have put a
// library of the same name.
#pragma once
#include <windows.h>

#include <string>

#include "os/platform/win32/seam.h"
#include "os/platform/win32/wide.h"

namespace osplat {

inline HMODULE LoadSystemLibrary(const wchar_t* a_wszName) {
    if (seam::On()) seam::Note("load " + Narrow(a_wszName) + " 0x" + seam::Hex(LOAD_LIBRARY_SEARCH_SYSTEM32));
    HMODULE h = ::LoadLibraryExW(a_wszName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (h || ::GetLastError() != ERROR_INVALID_PARAMETER) return h;
    // A system without the search flags: the full path in the system folder.
    wchar_t folder[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::wstring path = std::wstring(folder, n) + L"\\" + a_wszName;
    if (seam::On()) seam::Note("load " + Narrow(path.c_str()) + " 0x" + seam::Hex(LOAD_WITH_ALTERED_SEARCH_PATH));
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace osplat
