#include "os/platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"
#include "os/platform/posix/sharemode.h"

namespace osplat {

namespace {

// Removes the name only while it still names the file we hold: a name
// swapped for a link or another file since the open stays.
void UnlinkIfSame(const char* a_szName, int a_fd) {
    std::string last;
    int parent = OpenParentSafely(a_szName, &last);
    if (parent < 0) return;
    struct stat stName, stOpen;
    if (::fstatat(parent, last.c_str(), &stName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(a_fd, &stOpen) == 0 &&
        stName.st_dev == stOpen.st_dev && stName.st_ino == stOpen.st_ino)
        ::unlinkat(parent, last.c_str(), 0);
    ::close(parent);
}

ShareClaim ClaimFor(FileAccess a_access, FileShare a_share) {
    ShareClaim claim;
    claim.reads = a_access == FileAccess::Read || a_access == FileAccess::ReadWrite;
    claim.writes = a_access == FileAccess::Write || a_access == FileAccess::ReadWrite;
    claim.deniesRead = a_share == FileShare::Exclusive || a_share == FileShare::OthersWrite;
    claim.deniesWrite = a_share == FileShare::Exclusive || a_share == FileShare::OthersRead;
    return claim;
}

}  // namespace

struct FileObject {
    int fd = -1;
    bool writable = false;
    std::string unlinkOnClose;  // temporary files
};

FileObject* FileOpen(const char* a_szName, FileCreation a_creation, FileAccess a_access, FileShare a_share) {
    int flags = O_CLOEXEC;
    bool writable = a_access == FileAccess::Write || a_access == FileAccess::ReadWrite;
    flags |= a_access == FileAccess::ReadWrite ? O_RDWR : a_access == FileAccess::Write ? O_WRONLY : O_RDONLY;
    bool directory = a_creation == FileCreation::ExistingDirectory;
    bool truncate = false;
    switch (a_creation) {
        case FileCreation::CreateAlways:
        case FileCreation::Temporary: flags |= O_CREAT; truncate = true; break;
        case FileCreation::OpenAlways: flags |= O_CREAT; break;
        case FileCreation::ExistingDirectory: flags = O_RDONLY; break;
        case FileCreation::OpenExisting: break;
    }
    int fd = OpenSafely(a_szName, flags, 0666, directory ? SafeKind::Directory : SafeKind::File);
    if (fd < 0) {
        if (errno == ENOENT && (flags & O_CREAT)) errno = ENOTDIR;  // a missing folder: path not found
        SetLastErrorFromErrno();
        return nullptr;
    }
    // The share mode is checked and marked before anything is changed, so a
    // refused open never truncates a file someone else holds.
    if (!directory && !ClaimShare(fd, a_access != FileAccess::Write, ClaimFor(a_access, a_share))) {
        int saved = errno;
        ::close(fd);
        if (saved == EWOULDBLOCK) {
            SetLastError(ERR_SHARING_VIOLATION);
        } else {
            errno = saved;
            SetLastErrorFromErrno();
        }
        return nullptr;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        SetLastErrorFromErrno();
        return nullptr;
    }
    auto* pfile = new FileObject;
    pfile->fd = fd;
    pfile->writable = writable;
    if (a_creation == FileCreation::Temporary) pfile->unlinkOnClose = a_szName;
    SetLastError(ERR_SUCCESS);
    return pfile;
}

bool FileClose(FileObject* a_pfile) {
    if (!a_pfile) return Done(false);
    if (!a_pfile->unlinkOnClose.empty()) UnlinkIfSame(a_pfile->unlinkOnClose.c_str(), a_pfile->fd);
    bool ok = ::close(a_pfile->fd) == 0;
    delete a_pfile;
    return Done(ok);
}

bool FileRead(FileObject* a_pfile, void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    size_t done = 0;
    while (done < a_u32Count) {
        ssize_t got = ::read(a_pfile->fd, static_cast<char*>(a_pvBuffer) + done, a_u32Count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Done(false);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    if (a_pu32Done) *a_pu32Done = static_cast<uint32_t>(done);
    return Done(true);
}

bool FileWrite(FileObject* a_pfile, const void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    size_t done = 0;
    while (done < a_u32Count) {
        ssize_t put = ::write(a_pfile->fd, static_cast<const char*>(a_pvBuffer) + done, a_u32Count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Done(false);
        done += static_cast<size_t>(put);
    }
    if (a_pu32Done) *a_pu32Done = static_cast<uint32_t>(done);
    return Done(true);
}

bool FileSize(FileObject* a_pfile, uint64_t* a_pu64Size) {
    struct stat st;
    if (::fstat(a_pfile->fd, &st) != 0) return Done(false);
    *a_pu64Size = static_cast<uint64_t>(st.st_size);
    return Done(true);
}

bool FileGetTimes(FileObject* a_pfile, uint64_t* a_pu64Accessed, uint64_t* a_pu64Modified) {
    struct stat st;
    if (::fstat(a_pfile->fd, &st) != 0) return Done(false);
    if (a_pu64Accessed) *a_pu64Accessed = FileTimeFromTimespec(st.st_atim);
    if (a_pu64Modified) *a_pu64Modified = FileTimeFromTimespec(st.st_mtim);
    return Done(true);
}

bool FileSetTimes(FileObject* a_pfile, const uint64_t* a_pu64Accessed, const uint64_t* a_pu64Modified,
                  const uint64_t*) {
    struct timespec times[2];
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (a_pu64Accessed) times[0] = TimespecFromFileTime(*a_pu64Accessed);
    if (a_pu64Modified) times[1] = TimespecFromFileTime(*a_pu64Modified);
    return Done(::futimens(a_pfile->fd, times) == 0);
}

bool FileSeek(FileObject* a_pfile, int64_t a_i64Distance, SeekOrigin a_origin, uint64_t* a_pu64Position) {
    int whence = a_origin == SeekOrigin::Start ? SEEK_SET : a_origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(a_pfile->fd, static_cast<off_t>(a_i64Distance), whence);
    if (position < 0) return Done(false);
    if (a_pu64Position) *a_pu64Position = static_cast<uint64_t>(position);
    return Done(true);
}

bool FileTruncate(FileObject* a_pfile) {
    off_t position = ::lseek(a_pfile->fd, 0, SEEK_CUR);
    return Done(position >= 0 && ::ftruncate(a_pfile->fd, position) == 0);
}

bool FileFlush(FileObject* a_pfile) { return Done(::fsync(a_pfile->fd) == 0); }

namespace {

bool SetRegionLock(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size, short a_type) {
    struct flock lock = {};
    lock.l_type = a_type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(a_u32Offset);
    lock.l_len = static_cast<off_t>(a_u32Size);
    // Open-file-description locks belong to this handle, as Windows locks do.
    if (::fcntl(a_pfile->fd, F_OFD_SETLK, &lock) == 0) return Done(true);
    if (errno == EAGAIN || errno == EACCES) {
        SetLastError(ERR_LOCK_VIOLATION);
        return false;
    }
    return Done(false);
}

}  // namespace

bool FileLockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    // A handle opened for reading alone can only take a read lock.
    return SetRegionLock(a_pfile, a_u32Offset, a_u32Size, a_pfile->writable ? F_WRLCK : F_RDLCK);
}

bool FileUnlockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    return SetRegionLock(a_pfile, a_u32Offset, a_u32Size, F_UNLCK);
}

}  // namespace osplat
