/*
 * Lists a folder through the Win32 find calls, one entry at a time. Opening a search already
 * yields the first match, so the caller uses that entry before asking for the next. The search
 * object owns the find handle until it is closed.
 */
#include "os/platform/dir.h"

#include <windows.h>

#include "os/platform/win32/wide.h"

namespace osplat {

struct DirSearch {
    HANDLE hFind;
};

namespace {

// Joins the two halves into one count of 100 ns units since 1601: high 1 and low 5 give
// 0x100000005.
uint64_t Ticks(const FILETIME& a_ft) {
    return (static_cast<uint64_t>(a_ft.dwHighDateTime) << 32) | a_ft.dwLowDateTime;
}

void Fill(const WIN32_FIND_DATAW& a_data, DirEntry* a_pentry) {
    a_pentry->name = Narrow(a_data.cFileName);
    a_pentry->u64Size = (static_cast<uint64_t>(a_data.nFileSizeHigh) << 32) | a_data.nFileSizeLow;
    a_pentry->bDirectory = (a_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    a_pentry->bSystem = (a_data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    a_pentry->bReadOnly = (a_data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Junctions and mount points are reparse points too, so they count as links here.
    a_pentry->bLink = (a_data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    a_pentry->u64AccessTime = Ticks(a_data.ftLastAccessTime);
    a_pentry->u64WriteTime = Ticks(a_data.ftLastWriteTime);
}

}  // namespace

// The system's listing carries every attribute, so both details are one.
DirSearch* DirSearchOpen(const char* a_szPattern, DirEntry* a_pentry, DirDetail) {
    if (!a_szPattern || !*a_szPattern || !a_pentry) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    WIN32_FIND_DATAW data;
    HANDLE hFind = ::FindFirstFileW(Wide(a_szPattern).c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return nullptr;
    Fill(data, a_pentry);
    return new DirSearch{hFind};
}

bool DirSearchNext(DirSearch* a_psearch, DirEntry* a_pentry) {
    if (!a_psearch || !a_pentry) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    WIN32_FIND_DATAW data;
    // At the end of the listing this fails with ERROR_NO_MORE_FILES, which tells the end from a
    // real failure. The search stays open either way and still needs closing.
    if (!::FindNextFileW(a_psearch->hFind, &data)) return false;
    Fill(data, a_pentry);
    return true;
}

void DirSearchClose(DirSearch* a_psearch) {
    if (!a_psearch) return;
    ::FindClose(a_psearch->hFind);
    delete a_psearch;
}

}  // namespace osplat
