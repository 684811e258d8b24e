#include "os/platform/error.h"

#include <cerrno>

#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {
thread_local uint32_t t_lastError = 0;
}

uint32_t GetLastError() { return t_lastError; }

void SetLastError(uint32_t a_u32Error) { t_lastError = a_u32Error; }

uint32_t WinErrorFromErrno(int a_errno) {
    switch (a_errno) {
        case 0: return ERR_SUCCESS;
        case ENOENT: return ERR_FILE_NOT_FOUND;
        case ENOTDIR: return ERR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERR_ACCESS_DENIED;
        case EBADF: return ERR_INVALID_HANDLE;
        case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
        case EWOULDBLOCK: return ERR_LOCK_VIOLATION;
        case EEXIST: return ERR_ALREADY_EXISTS;
        case EINVAL: return ERR_INVALID_PARAMETER;
        case ENOSPC: return ERR_DISK_FULL;
        case ERANGE: return ERR_INSUFFICIENT_BUFFER;
        case ENOTEMPTY: return ERR_DIR_NOT_EMPTY;
        case EBUSY: return ERR_BUSY;
        case ENAMETOOLONG: return ERR_FILENAME_EXCED_RANGE;
        case EISDIR: return ERR_ACCESS_DENIED;
        case ELOOP: return ERR_ACCESS_DENIED;  // a refused link, as a reparse point would be
        case ENOSYS:
        case EOPNOTSUPP: return ERR_NOT_SUPPORTED;
        default: return 31;  // ERROR_GEN_FAILURE
    }
}

void SetLastErrorFromErrno() { t_lastError = WinErrorFromErrno(errno); }

bool Done(bool a_bOk) {
    if (a_bOk)
        SetLastError(ERR_SUCCESS);
    else
        SetLastErrorFromErrno();
    return a_bOk;
}

}  // namespace osplat
