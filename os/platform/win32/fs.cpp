#include "os/platform/fs.h"

#include <windows.h>

#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Through the handle of the folder itself, reached without crossing a
    // reparse point; a folder still holding entries stays.
    HANDLE h = WalkOpen(Wide(a_szPath), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, WalkKind::Directory);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = DeleteByHandle(h);
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        ::SetLastError(error);
        return false;
    }
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!a_szPath || !::GetFileAttributesExW(Wide(a_szPath).c_str(), GetFileExInfoStandard, &data)) return false;
    *a_pu64Time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace osplat
