// Opening a path in a tree that others can write to, on Windows: a reparse
// point (junction, symbolic link) at the end is opened as itself and refused,
// and so is anything that is not a disk file (a pipe, a device) or, when a
// directory is meant, not a directory. Truncation happens only after those
// checks, so a refused open changes nothing.
#pragma once
#include <windows.h>

#include <string>

namespace osplat {

inline HANDLE OpenNoReparse(const std::wstring& a_path, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation,
                            DWORD a_dwFlags, bool a_bDirectory, bool* a_pbCreated = nullptr) {
    bool truncate = a_dwCreation == CREATE_ALWAYS;
    DWORD creation = truncate ? OPEN_ALWAYS : a_dwCreation;
    DWORD flags = a_dwFlags | FILE_FLAG_OPEN_REPARSE_POINT | (a_bDirectory ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    HANDLE h = ::CreateFileW(a_path.c_str(), a_dwAccess, a_dwShare, nullptr, creation, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DWORD created = ::GetLastError() == ERROR_ALREADY_EXISTS || creation == OPEN_EXISTING ? 0 : 1;
    if (a_pbCreated) *a_pbCreated = created != 0;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0 && ::GetFileType(h) == FILE_TYPE_DISK &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
              ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == a_bDirectory;
    if (ok && truncate && !created) ok = ::SetEndOfFile(h) != 0;
    if (!ok) {
        DWORD error = ::GetLastError();
        ::CloseHandle(h);
        ::SetLastError(error && error != ERROR_ALREADY_EXISTS ? error : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // As CreateFileW reports it: an open of an existing file says so.
    ::SetLastError(truncate && !created ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

}  // namespace osplat
