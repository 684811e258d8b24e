#include "os/platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/platform/error.h"
#include "os/platform/replace.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/faulterr.h"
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
    if (Faulted(FaultCall::Open)) return nullptr;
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

FileObject* ReplaceBegin(const char* a_szTarget, std::string* a_pstrTemp) {
    if (Faulted(FaultCall::Open)) return nullptr;
    if (!a_szTarget || !a_pstrTemp) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string last;
    int parent = OpenParentSafely(a_szTarget, &last);
    if (parent < 0) {
        if (errno == ENOENT) errno = ENOTDIR;  // a missing folder: path not found
        SetLastErrorFromErrno();
        return nullptr;
    }
    // The new file is open to nobody the old one kept out while it fills;
    // with no old file it is made as an open with creation would make it.
    mode_t mode = 0666;
    struct stat st;
    if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        int refusal = 0;
        if (!S_ISREG(st.st_mode))
            refusal = S_ISLNK(st.st_mode) ? ELOOP : EISDIR;  // a link would be replaced, not written through
        else if (::faccessat(parent, last.c_str(), W_OK, AT_EACCESS) != 0)
            refusal = errno;  // a read-only file stays read-only
        if (refusal) {
            ::close(parent);
            errno = refusal;
            SetLastErrorFromErrno();
            return nullptr;
        }
        mode = st.st_mode & 0666;
    }
    std::string prefix = "." + last.substr(0, 200) + ".";
    std::string folder = a_szTarget;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        unsigned char random[8] = {};
        if (::getrandom(random, sizeof(random), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(random))) {
            uint64_t mix = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(attempt) +
                           reinterpret_cast<uintptr_t>(&st);
            for (auto& b : random) b = static_cast<unsigned char>(mix >>= 7);
        }
        name = prefix;
        for (unsigned char b : random) name += kDigits[b % 36];
        name += ".new";
        fd = ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    int saved = errno;
    ::close(parent);
    if (fd < 0) {
        errno = saved;
        SetLastErrorFromErrno();
        return nullptr;
    }
    *a_pstrTemp = folder + name;
    auto* pfile = new FileObject;
    pfile->fd = fd;
    pfile->writable = true;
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
    if (FaultArmed()) {
        struct stat st;
        off_t at = ::lseek(a_pfile->fd, 0, SEEK_CUR);
        bool grows = ::fstat(a_pfile->fd, &st) != 0 || at < 0 || at + static_cast<off_t>(a_u32Count) > st.st_size;
        if (Faulted(FaultCall::Write, grows)) return false;
    }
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
    if (Faulted(FaultCall::Truncate)) return false;
    off_t position = ::lseek(a_pfile->fd, 0, SEEK_CUR);
    return Done(position >= 0 && ::ftruncate(a_pfile->fd, position) == 0);
}

bool FileFlush(FileObject* a_pfile) {
    if (Faulted(FaultCall::Flush)) return false;
    return Done(::fsync(a_pfile->fd) == 0);
}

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
