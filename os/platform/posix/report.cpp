/*
 * Writes a report to a file and leaves either the whole report or, as far as it can, no file.
 * ReportOpen walks to the folder, opens and checks the file, and stores both descriptors in the
 * ReportFile. ReportWrite appends data and remembers the first failure there. ReportClose then
 * cuts the file to the written length or removes it, so it must follow each successful open.
 */
#include "os/platform/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/faulterr.h"
#include "os/platform/posix/fdutil.h"
#include "os/platform/posix/sharemode.h"

namespace osplat {

namespace {

// Counts the terminator, so the longest path accepted has 4095 characters.
constexpr size_t kPathMax = 4096;

// Opens one folder of the walk: never through a link, unless nobody but the
// owner of the folder holding it could have planted it.
int OpenStep(int a_fdDir, const char* a_szName) {
    int fd = ::openat(a_fdDir, a_szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW and O_DIRECTORY a link fails with one of these two codes. A plain file gives
    // ENOTDIR as well, so the type is looked up next.
    if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
    struct stat st;
    if (::fstatat(a_fdDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (!LinkTrusted(a_fdDir, st)) {
        errno = ELOOP;
        return -1;
    }
    // Same open without O_NOFOLLOW, reached only for a link that LinkTrusted accepted.
    return ::openat(a_fdDir, a_szName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder holding the path's last component, walked in a fixed buffer;
// *a_pszLast points into a_szCopy.
int OpenParent(const char* a_szPath, char* a_szCopy, const char** a_pszLast) {
    size_t length = std::strlen(a_szPath);
    if (length == 0 || length >= kPathMax) {
        errno = length ? ENAMETOOLONG : ENOENT;
        return -1;
    }
    std::memcpy(a_szCopy, a_szPath, length + 1);
    char* slash = std::strrchr(a_szCopy, '/');
    *a_pszLast = slash ? slash + 1 : a_szCopy;
    if (!**a_pszLast) {
        errno = EISDIR;
        return -1;
    }
    // The start is chosen before the slash is cut. For "/r.txt" the cut leaves an empty string,
    // which no longer shows that the path was absolute; the walk then has no steps and the root
    // itself is returned.
    int fd = ::open(a_szCopy[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !slash) return fd;
    *slash = '\0';
    char* p = a_szCopy;
    while (fd >= 0 && *p) {
        while (*p == '/') ++p;
        if (!*p) break;
        char* end = p;
        while (*end && *end != '/') ++end;
        char saved = *end;
        *end = '\0';
        if (std::strcmp(p, ".") != 0) {
            int next = OpenStep(fd, p);
            // close may change errno, so the error of the failed step is carried across it to the
            // caller.
            int error = errno;
            ::close(fd);
            errno = error;
            fd = next;
        }
        *end = saved;
        p = end;
    }
    return fd;
}

}  // namespace

bool ReportOpen(const char* a_szPath, ReportFile* a_pfile) {
    if (!a_pfile || !a_szPath) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    // Every field is reset before anything can fail, so ReportClose after a failed open sees
    // handle -1 and just returns false.
    a_pfile->handle = -1;
    a_pfile->bWriteFailed = false;
    a_pfile->u32WriteError = 0;
    a_pfile->folder = -1;
    a_pfile->szName[0] = '\0';
    if (Faulted(FaultCall::Open)) return false;
    char copy[kPathMax];
    const char* last = nullptr;
    int dir = OpenParent(a_szPath, copy, &last);
    if (dir < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // A new file is ours by making it; a name that stands already is reused
    // only when it is our own regular file with no second name, so nothing
    // another account planted (its file, a link, a hard link to a file it
    // wants overwritten, a FIFO, a folder) receives a report.
    int fd = ::openat(dir, last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    bool created = fd >= 0;
    // Opened without O_TRUNC: the old content must survive until the checks below have passed.
    // ReportClose does the cutting later.
    if (!created && errno == EEXIST) fd = ::openat(dir, last, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    struct stat st;
    if (fd >= 0) {
        error = 0;
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (!S_ISREG(st.st_mode))
            error = EACCES;
        else if (!created && (st.st_uid != ::geteuid() || st.st_nlink != 1))
            error = EACCES;
        ShareClaim claim;
        claim.writes = claim.deniesRead = claim.deniesWrite = true;
        // Claimed only once the file has passed the checks. A claim held elsewhere shows as
        // EWOULDBLOCK and is turned into EBUSY, which becomes a sharing violation below.
        if (!error && !ClaimShare(fd, false, claim)) error = errno == EWOULDBLOCK ? EBUSY : errno;
    }
    size_t nameLength = std::strlen(last);
    // The name must fit whole, since ReportClose uses it to find the file again.
    if (!error && nameLength >= sizeof(a_pfile->szName)) error = ENAMETOOLONG;
    if (error) {
        ::close(dir);
        if (fd >= 0) ::close(fd);
        if (error == EBUSY)
            SetLastError(ERR_SHARING_VIOLATION);
        else {
            errno = error;
            SetLastErrorFromErrno();
        }
        return false;
    }
    // Both descriptors now belong to a_pfile, and ReportClose closes them.
    a_pfile->handle = fd;
    a_pfile->folder = dir;
    std::memcpy(a_pfile->szName, last, nameLength + 1);
    return true;
}

bool ReportWrite(ReportFile* a_pfile, const void* a_pvData, size_t a_sizetBytes) {
    if (Faulted(FaultCall::Write)) {
        if (a_pfile && !a_pfile->bWriteFailed) {
            a_pfile->bWriteFailed = true;
            a_pfile->u32WriteError = GetLastError();
        }
        return false;
    }
    if (!a_pfile || a_pfile->handle < 0) return false;
    const char* data = static_cast<const char*>(a_pvData);
    while (a_sizetBytes > 0) {
        ssize_t n = ::write(static_cast<int>(a_pfile->handle), data, a_sizetBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastErrorFromErrno();
            // Only the first failure's error is kept, so later failed writes cannot hide the cause
            // that ReportClose reports.
            if (!a_pfile->bWriteFailed) a_pfile->u32WriteError = GetLastError();
            a_pfile->bWriteFailed = true;
            return false;
        }
        // write may take only part of the data, so the loop goes on with the rest.
        data += n;
        a_sizetBytes -= static_cast<size_t>(n);
    }
    return true;
}

bool ReportClose(ReportFile* a_pfile) {
    if (!a_pfile || a_pfile->handle < 0) return false;
    int fd = static_cast<int>(a_pfile->handle);
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    // The position equals the bytes written. If 1200 bytes went over an old report of 5000, the
    // file is cut to 1200 and no old tail remains. An earlier write failure skips the cut and
    // leads to removal.
    bool ok = !a_pfile->bWriteFailed && end >= 0 && !Faulted(FaultCall::Truncate) && ::ftruncate(fd, end) == 0;
    int error = errno;
    int dir = static_cast<int>(a_pfile->folder);
    // Done while fd is still open, as the inode number cannot pass to another file until then.
    if (!ok && dir >= 0) {
        // Only the file we wrote goes: the name must still be it.
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::fstatat(dir, a_pfile->szName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlinkat(dir, a_pfile->szName, 0);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (dir >= 0) ::close(dir);
    a_pfile->handle = -1;
    a_pfile->folder = -1;
    if (!ok) {
        errno = error;
        SetLastErrorFromErrno();
        // The first write error outranks what errno holds by now, which may come from a later
        // call.
        if (a_pfile->bWriteFailed) SetLastError(a_pfile->u32WriteError);
    }
    return ok;
}

}  // namespace osplat
