#include "os/platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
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

bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time) {
    struct stat st;
    if (!a_szPath || ::stat(a_szPath, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDelta = 11644473600ULL;
    *a_pu64Time = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDelta) * 10000000ULL +
                  static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    SetLastError(ERR_SUCCESS);
    return true;
}

bool WriteWholeFile(const char* a_szPath, const void* a_pvData, size_t a_sizeData) {
    int fd = ::open(a_szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const auto* data = static_cast<const char*>(a_pvData);
    size_t done = 0;
    while (done < a_sizeData) {
        ssize_t n = ::write(fd, data + done, a_sizeData - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastErrorFromErrno();
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
