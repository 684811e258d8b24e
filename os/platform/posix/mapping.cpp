// Mapped files and shared memory with mmap. Paging-file sections are memfds
// named "zrnosmem"; another process reaches one through /proc/<pid>/fd/<fd>,
// and only a descriptor that really is such a memfd is taken, so a planted
// link document cannot point a reader at somebody's file.
#include "os/platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"
#include "os/platform/posix/guard.h"

namespace osplat {

struct MapFile {
    int fd = -1;
    std::string path;  // removed at close for a temporary file
    bool temporary = false;
};

struct MapSection {
    int fd = -1;
    uint64_t size = 0;
};

namespace {

constexpr uint32_t ERR_FILE_INVALID = 1006;
constexpr char kMemfdName[] = "zrnosmem";
constexpr char kMemfdLink[] = "/memfd:zrnosmem";

// Live views, so that a flush from an address inside one knows where it ends.
std::mutex s_viewsLock;
std::map<uintptr_t, uint64_t> s_views;

bool Fail(uint32_t a_u32Error) {
    SetLastError(a_u32Error);
    return false;
}

bool IsLayerMemfdPath(const std::string& a_path) {
    char link[64];
    ssize_t n = ::readlink(a_path.c_str(), link, sizeof(link) - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    size_t prefix = sizeof(kMemfdLink) - 1;
    return std::strncmp(link, kMemfdLink, prefix) == 0 && (link[prefix] == '\0' || link[prefix] == ' ');
}

bool IsLayerMemfd(int a_fd) { return IsLayerMemfdPath("/proc/self/fd/" + std::to_string(a_fd)); }

bool IsLayerMemfdAt(int a_fdDir, const std::string& a_name) {
    char link[64];
    ssize_t n = ::readlinkat(a_fdDir, a_name.c_str(), link, sizeof(link) - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    size_t prefix = sizeof(kMemfdLink) - 1;
    return std::strncmp(link, kMemfdLink, prefix) == 0 && (link[prefix] == '\0' || link[prefix] == ' ');
}

// The account a process runs as: its real, effective, saved and file-system
// ids must all be the one account.
bool ProcessAccount(int a_fdProc, uid_t* a_puid) {
    int fd = ::openat(a_fdProc, "status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUid:");
    if (!line) return false;
    unsigned long ids[4];
    if (std::sscanf(line + 5, "%lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) != 4) return false;
    for (unsigned long id : ids)
        if (id != ids[0]) return false;
    *a_puid = static_cast<uid_t>(ids[0]);
    return true;
}

// Memory of our own account's processes, or of root's, may be taken in.
bool MaySharewith(uid_t a_uid) { return a_uid == 0 || a_uid == ::geteuid(); }

// A link document counts only when it is the process's own word: written by
// its account, which is root or ours.
bool DocumentOf(MapFile* a_pdocument, uid_t a_uid) {
    if (!a_pdocument) return true;
    struct stat st;
    return ::fstat(a_pdocument->fd, &st) == 0 && st.st_uid == a_uid;
}

uint64_t PageSize() { return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)); }

// A file found at a name we meant to create anew is ours to write when it is
// our account's, or in a folder only its owner writes (who could swap it
// anyway). Files opened to be shared are not asked this.
bool OursToWrite(const char* a_szPath, int a_fd) {
    struct stat st;
    if (::fstat(a_fd, &st) != 0) return false;
    if (st.st_uid == ::geteuid()) return true;
    std::string last;
    int dir = OpenParentSafely(a_szPath, &last);
    if (dir < 0) return false;
    struct stat folder;
    bool ok = ::fstat(dir, &folder) == 0;
    ::close(dir);
    if (!ok) return false;
    return (folder.st_mode & (S_IWOTH | S_IWGRP)) == 0;
}

MapSection* WrapSection(int a_fd, uint64_t a_u64Size) {
    auto* section = new (std::nothrow) MapSection{a_fd, a_u64Size};
    if (!section) {
        ::close(a_fd);
        Fail(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERR_SUCCESS);
    return section;
}

}  // namespace

MapFile* MapFileOpen(const char* a_szPath, MapOpen a_open, bool a_bReadOnly, bool a_bSequential, bool* a_pbExisted) {
    if (a_pbExisted) *a_pbExisted = false;
    if (!a_szPath || !*a_szPath) {
        Fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    int flags = (a_bReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    switch (a_open) {
        case MapOpen::CreateAlways:
        case MapOpen::Temporary: flags |= O_CREAT | O_TRUNC; break;
        case MapOpen::OpenAlways: flags |= O_CREAT; break;
        case MapOpen::OpenExisting: break;
        default: Fail(ERR_INVALID_PARAMETER); return nullptr;
    }
    bool created = false;
    const bool truncate = (flags & O_TRUNC) != 0;
    int fd = OpenSafely(a_szPath, flags & ~O_TRUNC, 0666, SafeKind::File, &created);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    if (!created && truncate && !OursToWrite(a_szPath, fd)) {
        // Another account's file where anyone may plant one: our data never
        // goes into it.
        ::close(fd);
        Fail(ERR_ACCESS_DENIED);
        return nullptr;
    }
    if (truncate && !created && ::ftruncate(fd, 0) != 0) {
        SetLastErrorFromErrno();
        ::close(fd);
        return nullptr;
    }
    if (a_bSequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto* file = new (std::nothrow) MapFile;
    if (!file) {
        ::close(fd);
        Fail(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    file->fd = fd;
    file->temporary = a_open == MapOpen::Temporary;
    if (file->temporary) file->path = a_szPath;
    if (a_pbExisted) *a_pbExisted = !created;
    SetLastError(created ? ERR_SUCCESS : ERR_ALREADY_EXISTS);
    return file;
}

bool MapFileClose(MapFile* a_pfile) {
    if (!a_pfile) return Fail(ERR_INVALID_HANDLE);
    if (a_pfile->temporary) {
        // Only the file we opened goes, not whatever took its name since.
        std::string last;
        int dir = OpenParentSafely(a_pfile->path.c_str(), &last);
        struct stat byName, byFd;
        if (dir >= 0 && ::fstatat(dir, last.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstat(a_pfile->fd, &byFd) == 0 && byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino)
            ::unlinkat(dir, last.c_str(), 0);
        if (dir >= 0) ::close(dir);
    }
    bool ok = ::close(a_pfile->fd) == 0;
    delete a_pfile;
    return Done(ok);
}

bool MapFileSize(MapFile* a_pfile, uint64_t* a_pu64Size) {
    struct stat st;
    if (!a_pfile || ::fstat(a_pfile->fd, &st) != 0) return Done(false);
    *a_pu64Size = static_cast<uint64_t>(st.st_size);
    return Done(true);
}

bool MapFileSetSize(MapFile* a_pfile, uint64_t a_u64Size) {
    if (!a_pfile || a_u64Size > static_cast<uint64_t>(INT64_MAX)) return Fail(ERR_INVALID_PARAMETER);
    return Done(::ftruncate(a_pfile->fd, static_cast<off_t>(a_u64Size)) == 0);
}

bool MapFileFlush(MapFile* a_pfile) { return Done(a_pfile && ::fsync(a_pfile->fd) == 0); }

bool MapFileLock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length, bool a_bWait) {
    if (!a_pfile) return Fail(ERR_INVALID_HANDLE);
    int mode = ::fcntl(a_pfile->fd, F_GETFL);
    struct flock lock = {};
    // A handle that cannot write cannot hold a write lock.
    lock.l_type = (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(a_u64Offset);
    lock.l_len = static_cast<off_t>(a_u64Length);
    int rc;
    do rc = ::fcntl(a_pfile->fd, a_bWait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR && a_bWait);
    if (rc == 0) return Done(true);
    return Fail(errno == EAGAIN || errno == EACCES ? ERR_LOCK_VIOLATION : WinErrorFromErrno(errno));
}

bool MapFileUnlock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length) {
    if (!a_pfile) return Fail(ERR_INVALID_HANDLE);
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(a_u64Offset);
    lock.l_len = static_cast<off_t>(a_u64Length);
    return Done(::fcntl(a_pfile->fd, F_OFD_SETLK, &lock) == 0);
}

MapSection* MapSectionCreate(MapFile* a_pfile, uint64_t a_u64Size, bool a_bReadOnly, bool) {
    if (a_u64Size > static_cast<uint64_t>(INT64_MAX)) {
        Fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = -1;
    uint64_t size = a_u64Size;
    if (a_pfile) {
        uint64_t fileSize = 0;
        if (!MapFileSize(a_pfile, &fileSize)) return nullptr;
        if (size == 0) size = fileSize;
        if (size == 0) {
            Fail(ERR_FILE_INVALID);
            return nullptr;
        }
        if (size > fileSize) {
            // Past the end of a file a mapping faults: a read-only section
            // cannot reach there, a writable one grows the file first.
            if (a_bReadOnly || !MapFileSetSize(a_pfile, size)) {
                Fail(a_bReadOnly ? ERR_FILE_INVALID : GetLastError());
                return nullptr;
            }
        }
        fd = ::fcntl(a_pfile->fd, F_DUPFD_CLOEXEC, 0);
    } else {
        if (size == 0) {
            Fail(ERR_INVALID_PARAMETER);
            return nullptr;
        }
        // Sealed at its size: whoever maps it, here or through a link
        // document, can never have it cut under the view.
        fd = ::memfd_create(kMemfdName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd >= 0 && (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
                        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)) {
            int error = errno;
            ::close(fd);
            fd = -1;
            errno = error;
        }
    }
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    return WrapSection(fd, size);
}

bool MapSectionClose(MapSection* a_psection) {
    if (!a_psection) return Fail(ERR_INVALID_HANDLE);
    bool ok = ::close(a_psection->fd) == 0;
    delete a_psection;
    return Done(ok);
}

uint64_t MapSectionToken(MapSection* a_psection) {
    return a_psection ? static_cast<uint64_t>(a_psection->fd) : 0;
}

MapSection* MapSectionFromProcess(uint64_t a_u64Pid, uint64_t a_u64Token, bool a_bReadOnly, bool a_bCopyOnWrite,
                                  MapFile* a_pdocument) {
    if (a_u64Pid == 0 || a_u64Pid > 0x7FFFFFFF || a_u64Token > 0x7FFFFFFF) {
        Fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    // The process's folder pins the process: a number reused meanwhile
    // names another folder, and this one then answers nothing.
    std::string folder = "/proc/" + std::to_string(a_u64Pid);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        Fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    uid_t account = 0;
    if (!ProcessAccount(dir, &account) || !MaySharewith(account) || !DocumentOf(a_pdocument, account)) {
        ::close(dir);
        Fail(ERR_ACCESS_DENIED);
        return nullptr;
    }
    std::string name = "fd/" + std::to_string(a_u64Token);
    // Opening another process's descriptor needs the rights to trace it,
    // as duplicating its handle would. Nothing but such a memfd is even
    // opened (a device may act on an open); what was opened is checked again.
    if (!IsLayerMemfdAt(dir, name)) {
        ::close(dir);
        Fail(ERR_ACCESS_DENIED);
        return nullptr;
    }
    int fd = ::openat(dir, name.c_str(), ((a_bReadOnly || a_bCopyOnWrite) ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    ::close(dir);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    struct stat st;
    // Only a section sealed at its size: one that could shrink would fault
    // our views when its creator cut it.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (!IsLayerMemfd(fd) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || seals < 0 ||
        (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW)) {
        ::close(fd);
        Fail(ERR_ACCESS_DENIED);
        return nullptr;
    }
    return WrapSection(fd, static_cast<uint64_t>(st.st_size));
}

bool MapSectionSize(MapSection* a_psection, uint64_t* a_pu64Size) {
    struct stat st;
    if (!a_psection || ::fstat(a_psection->fd, &st) != 0) return Done(false);
    // A file may have been cut since: the file's own size bounds the section.
    uint64_t real = static_cast<uint64_t>(st.st_size);
    *a_pu64Size = real < a_psection->size ? real : a_psection->size;
    return Done(true);
}

void* MapViewCreate(MapSection* a_psection, uint64_t a_u64Offset, uint64_t a_u64Size, bool a_bReadOnly,
                    bool a_bCopyOnWrite) {
    uint64_t size = 0;
    if (!a_psection || !MapSectionSize(a_psection, &size)) return nullptr;
    if (a_u64Offset % PageSize() != 0 || a_u64Offset >= size) {
        Fail(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t length = a_u64Size ? a_u64Size : size - a_u64Offset;
    if (length > size - a_u64Offset) {
        Fail(ERR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = a_bReadOnly && !a_bCopyOnWrite ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, length, prot, a_bCopyOnWrite ? MAP_PRIVATE : MAP_SHARED, a_psection->fd,
                        static_cast<off_t>(a_u64Offset));
    if (view == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(s_viewsLock);
        s_views[reinterpret_cast<uintptr_t>(view)] = length;
    }
    SetLastError(ERR_SUCCESS);
    return view;
}

bool MapViewRelease(void* a_pvBase, uint64_t a_u64Size) {
    uint64_t length = a_u64Size;
    {
        std::lock_guard<std::mutex> guard(s_viewsLock);
        auto found = s_views.find(reinterpret_cast<uintptr_t>(a_pvBase));
        if (found == s_views.end()) return Fail(ERR_INVALID_PARAMETER);
        length = found->second;
        s_views.erase(found);
    }
    return Done(::munmap(a_pvBase, length) == 0);
}

bool MapViewFlush(void* a_pvAddress, uint64_t a_u64Size) {
    auto address = reinterpret_cast<uintptr_t>(a_pvAddress);
    uintptr_t page = address & ~static_cast<uintptr_t>(PageSize() - 1);
    uint64_t length = 0;
    {
        std::lock_guard<std::mutex> guard(s_viewsLock);
        auto found = s_views.upper_bound(address);
        if (found == s_views.begin()) return Fail(ERR_INVALID_PARAMETER);
        --found;
        uintptr_t end = found->first + found->second;
        if (address >= end) return Fail(ERR_INVALID_PARAMETER);
        length = end - page;
        if (a_u64Size && a_u64Size + (address - page) < length) length = a_u64Size + (address - page);
    }
    return Done(::msync(reinterpret_cast<void*>(page), length, MS_SYNC) == 0);
}

bool MapViewCopy(void* a_pvTo, const void* a_pvFrom, uint64_t a_u64Size) {
    InstallAccessGuard();
    if (!GuardedAccess([&] { std::memcpy(a_pvTo, a_pvFrom, static_cast<size_t>(a_u64Size)); }))
        return Fail(ERR_FILE_INVALID);
    return true;
}

}  // namespace osplat
