#include "os/platform/logsink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/faulterr.h"
#include "os/platform/posix/fdutil.h"
#include "os/platform/posix/sharemode.h"

namespace osplat {

namespace {

int64_t Microseconds() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Opened as Windows opens the log: reading and writing, letting others do
// both, so only an open that denies them makes this one fail (and the
// other way round).
int OpenShared(const char* a_szPath, int a_iFlags) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_PATH_NOT_FOUND);
        return -1;
    }
    // Log folders are shared by every account: a planted link, FIFO or second
    // name of another file is refused, never written through.
    int fd = OpenSafely(a_szPath, a_iFlags | O_CREAT, 0666, SafeKind::File);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    ShareClaim claim;
    claim.reads = claim.writes = true;
    if (!ClaimShare(fd, (a_iFlags & O_ACCMODE) != O_WRONLY, claim)) {
        int error = errno;
        ::close(fd);
        SetLastError(error == EWOULDBLOCK ? ERR_SHARING_VIOLATION : WinErrorFromErrno(error));
        return -1;
    }
    return fd;
}

}  // namespace

bool LogSinkOpen(const char* a_szPath, LogSinkFile* a_pfile) {
    if (!a_pfile) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int fd = OpenShared(a_szPath, O_WRONLY | O_APPEND);
    a_pfile->handle = fd;
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) st = {};  // an identity no path matches: the next check opens again
    a_pfile->u64Volume = static_cast<uint64_t>(st.st_dev);
    a_pfile->u64Id = static_cast<uint64_t>(st.st_ino);
    a_pfile->u64Links = static_cast<uint64_t>(st.st_nlink);
    a_pfile->i64LookedAt = Microseconds();
    return true;
}

bool LogSinkStillAt(const char* a_szPath, LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle < 0 || !a_szPath || !*a_szPath) return false;
    int64_t now = Microseconds();
    if (now - a_pfile->i64LookedAt < kLogSinkLookMs * 1000) return true;
    a_pfile->i64LookedAt = now;
    // The last component is not followed: a link put in the file's place is
    // a replacement, and the safe open refuses it.
    struct stat st;
    if (::fstatat(AT_FDCWD, a_szPath, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == a_pfile->u64Volume &&
           static_cast<uint64_t>(st.st_ino) == a_pfile->u64Id && static_cast<uint64_t>(st.st_nlink) <= a_pfile->u64Links;
}

bool LogSinkAppend(LogSinkFile* a_pfile, const void* a_pvData, size_t a_sizetBytes) {
    if (Faulted(FaultCall::Write)) return false;
    if (!a_pfile || a_pfile->handle < 0) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    const char* data = static_cast<const char*>(a_pvData);
    while (a_sizetBytes > 0) {
        ssize_t n = ::write(static_cast<int>(a_pfile->handle), data, a_sizetBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            return false;
        }
        data += n;
        a_sizetBytes -= static_cast<size_t>(n);
    }
    return true;
}

bool LogSinkFlush(LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle < 0) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    if (::fdatasync(static_cast<int>(a_pfile->handle)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

void LogSinkClose(LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle < 0) return;
    ::close(static_cast<int>(a_pfile->handle));
    a_pfile->handle = -1;
}

bool LogSinkTruncate(const char* a_szPath) {
    int fd = OpenShared(a_szPath, O_WRONLY);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, 0) == 0;
    if (!ok) SetLastErrorFromErrno();
    ::close(fd);
    return ok;
}

bool LogSinkFlushPath(const char* a_szPath) {
    int fd = OpenShared(a_szPath, O_RDWR);
    if (fd < 0) return false;
    bool ok = ::fdatasync(fd) == 0;
    if (!ok) SetLastErrorFromErrno();
    ::close(fd);
    return ok;
}

bool LogSinkExists(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) return false;
    struct stat st;
    if (::stat(a_szPath, &st) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool LogSinkMakeDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_PATH_NOT_FOUND);
        return false;
    }
    std::string last;
    int parent = OpenParentSafely(a_szPath, &last);
    if (parent < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (::mkdirat(parent, last.c_str(), 0777) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno();
        ::close(parent);
        return false;
    }
    // What stands there must be a directory reached without a link we may not follow.
    int fd = OpenDirectoryAt(parent, last.c_str());
    int saved = errno;
    ::close(parent);
    if (fd < 0) {
        errno = saved;
        SetLastErrorFromErrno();
        return false;
    }
    ::close(fd);
    return true;
}

const char* LogSinkEmergencyFolder() {
    // Not /tmp itself, where anyone can plant the fixed name first: a folder
    // of our own below it, made private and checked at every call.
    static thread_local char s_szFolder[64];
    std::snprintf(s_szFolder, sizeof(s_szFolder), "/tmp/zrn-%u", static_cast<unsigned>(::geteuid()));
    int tmp = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmp < 0) return "";
    const char* name = s_szFolder + 5;
    ::mkdirat(tmp, name, 0700);
    int fd = ::openat(tmp, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(tmp);
    struct stat st;
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) return "";  // someone else's folder under our name: no emergency log
    std::strcat(s_szFolder, "/");
    return s_szFolder;
}

}  // namespace osplat
