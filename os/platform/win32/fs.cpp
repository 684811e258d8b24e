#include "os/platform/fs.h"

#include <windows.h>

#include "os/platform/win32/wide.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!::RemoveDirectoryW(Wide(a_szPath).c_str())) return false;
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
