#include "os/platform/fs.h"

#include <unistd.h>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_PATH_NOT_FOUND);
        return false;
    }
    if (::rmdir(a_szPath) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
