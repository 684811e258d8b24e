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

}  // namespace osplat
