#include "os/platform/logsink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
    if (Faulted(FaultCall::Open)) {
        a_pfile->handle = -1;
        return false;
    }
    a_pfile->i64CutEnd = -1;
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
    // The seam's full disk takes what fits of the line that meets it, as a
    // real one does: half of it. Later lines it refuses whole.
    bool firstStrike = FaultArmed() && !FaultStruck();
    size_t limit = SIZE_MAX;
    if (Faulted(FaultCall::Write)) {
        if (!firstStrike || FaultErrorArmed() != FaultError::DiskFull) return false;
        limit = a_sizetBytes / 2;
    }
    if (!a_pfile || a_pfile->handle < 0) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    int fd = static_cast<int>(a_pfile->handle);
    // Behind a piece of ours the file still ends with, a line end first, in
    // the same write. When someone appended since, their line already ended
    // the piece.
    bool endPiece = false;
    if (a_pfile->i64CutEnd >= 0) {
        struct stat st;
        endPiece = ::fstat(fd, &st) == 0 && static_cast<int64_t>(st.st_size) == a_pfile->i64CutEnd;
        if (!endPiece) a_pfile->i64CutEnd = -1;
    }
    char lineEnd[2] = {'\r', '\n'};
    struct iovec parts[2] = {{lineEnd, sizeof lineEnd}, {const_cast<void*>(a_pvData), a_sizetBytes}};
    struct iovec* part = endPiece ? parts : parts + 1;
    int count = endPiece ? 2 : 1;
    size_t total = (endPiece ? sizeof lineEnd : 0) + a_sizetBytes, written = 0;
    bool ok = true;
    while (ok && written < total) {
        if (written >= limit) {
            errno = ENOSPC;
            ok = false;
            break;
        }
        // Only as much as the limit lets through: trim the last part.
        size_t room = limit - written, saved = 0;
        struct iovec* last = nullptr;
        size_t sum = 0;
        for (int i = 0; i < count; ++i) {
            if (sum + part[i].iov_len > room) {
                last = &part[i];
                saved = last->iov_len;
                last->iov_len = room - sum;
                break;
            }
            sum += part[i].iov_len;
        }
        int use = last ? static_cast<int>(last - part) + 1 : count;
        ssize_t n = ::writev(fd, part, use);
        if (last) last->iov_len = saved;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
        for (size_t left = static_cast<size_t>(n); count > 0 && left > 0;) {
            size_t take = left < part->iov_len ? left : part->iov_len;
            part->iov_base = static_cast<char*>(part->iov_base) + take;
            part->iov_len -= take;
            left -= take;
            if (part->iov_len == 0) ++part, --count;
        }
    }
    if (ok) {
        a_pfile->i64CutEnd = -1;
        return true;
    }
    int error = errno;
    // Under O_APPEND the offset is where our last byte went.
    size_t before = endPiece ? sizeof lineEnd : 0;
    if (written > before || (written > 0 && written < before)) {
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        a_pfile->i64CutEnd = end >= 0 ? static_cast<int64_t>(end) : -1;
    } else if (written == before) {
        a_pfile->i64CutEnd = -1;  // the piece got its line end; nothing of this line went out
    }
    errno = error;
    SetLastErrorFromErrno();
    return false;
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
