#include "os/platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_PATH_NOT_FOUND);
        return false;
    }
    // Removed by name from its parent, reached without following a link.
    std::string last;
    int parent = OpenParentSafely(a_szPath, &last);
    bool ok = parent >= 0 && ::unlinkat(parent, last.c_str(), AT_REMOVEDIR) == 0;
    int saved = errno;
    if (parent >= 0) ::close(parent);
    if (!ok) {
        errno = saved;
        SetLastErrorFromErrno();
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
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

bool DirectoryIsOurs(const char* a_szPath) {
    struct stat st;
    return a_szPath && ::lstat(a_szPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace osplat
