#include "os/platform/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

ReadResult ReadFilePrefix(const char* a_szPath, void* a_pvBuffer, size_t a_sizeMax, size_t* a_psizeRead) {
    *a_psizeRead = 0;
    int fd = ::open(a_szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return ReadResult::CannotOpen;
    }
    auto* out = static_cast<char*>(a_pvBuffer);
    size_t total = 0;
    while (total < a_sizeMax) {
        ssize_t n = ::read(fd, out + total, a_sizeMax - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastErrorFromErrno();
            ::close(fd);
            return ReadResult::ReadFailed;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    *a_psizeRead = total;
    SetLastError(ERR_SUCCESS);
    return ReadResult::Ok;
}

}  // namespace osplat
