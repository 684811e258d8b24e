// Path resolution for trees that other accounts can write to. The kernel
// never follows a link here: each component is opened with O_NOFOLLOW from
// the descriptor of its parent, and a link is followed by us, only where no
// other account could have planted it. What is opened is checked with fstat
// before anything reads, writes, truncates or changes its rights.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <string>
#include <vector>

#include "os/platform/posix/fdutil.h"

namespace osplat {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

bool OwnerTrusted(uid_t a_uid) { return a_uid == 0 || a_uid == ::geteuid(); }

// Nobody but the directory's owner (root or us) can add or replace entries.
bool DirectoryPrivate(const struct stat& a_stDir) {
    return OwnerTrusted(a_stDir.st_uid) && (a_stDir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int Fail(int a_fdToClose, int a_errno) {
    if (a_fdToClose >= 0) ::close(a_fdToClose);
    errno = a_errno;
    return -1;
}

int OpenStart(int a_fdStart, const std::string& a_path) {
    if (!a_path.empty() && a_path[0] == '/') return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (a_fdStart == AT_FDCWD) return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ::fcntl(a_fdStart, F_DUPFD_CLOEXEC, 0);
}

// Pushes the components of a path so that the first one is popped first.
void PushComponents(const std::string& a_path, std::vector<std::string>* a_pstack) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= a_path.size()) {
        size_t end = a_path.find('/', pos);
        if (end == std::string::npos) end = a_path.size();
        if (end > pos) parts.emplace_back(a_path, pos, end - pos);
        pos = end + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) a_pstack->push_back(*it);
}

// Reads the link a_szName under a_fdDir when we may follow it.
bool ReadTrustedLink(int a_fdDir, const char* a_szName, int* a_plinks, std::string* a_ptarget) {
    struct stat st;
    if (::fstatat(a_fdDir, a_szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (!LinkTrusted(a_fdDir, st) || ++*a_plinks > kMaxLinks) {
        errno = ELOOP;
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlinkat(a_fdDir, a_szName, buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
        errno = ELOOP;  // changed while we read it
        return false;
    }
    a_ptarget->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

// The whole folder part of a path in one call, the kernel refusing every
// link on the way (ELOOP). Any link at all sends the caller to the component
// walk, which follows the trusted ones; so does a kernel without openat2.
// Returns -2 when the answer must come from the walk.
int OpenFolderNoLinks(int a_fdStart, const std::string& a_path, std::string* a_plast) {
    static std::atomic<bool> s_bUnavailable{false};
    if (s_bUnavailable.load(std::memory_order_relaxed)) return -2;
    size_t end = a_path.find_last_not_of('/');
    if (end == std::string::npos) return -2;  // "/" alone
    size_t slash = a_path.rfind('/', end);
    if (slash == std::string::npos) return -2;  // one name: nothing to walk
    std::string last(a_path, slash + 1, end - slash);
    if (last == "." || last == "..") return -2;
    std::string folder = slash == 0 ? std::string("/") : std::string(a_path, 0, slash);
    struct open_how how = {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, a_fdStart, folder.c_str(), &how, sizeof(how)));
    if (fd >= 0) {
        *a_plast = std::move(last);
        return fd;
    }
    if (errno == ENOSYS || errno == E2BIG || errno == EINVAL || errno == EPERM) {
        // Not offered here (old kernel, or a sandbox filtering it).
        s_bUnavailable.store(true, std::memory_order_relaxed);
        return -2;
    }
    if (errno == ELOOP || errno == EAGAIN || errno == EXDEV) return -2;
    return -1;
}

}  // namespace

bool LinkTrusted(int a_fdDir, const struct stat& a_stLink) {
    struct stat stDir;
    if (::fstat(a_fdDir, &stDir) != 0) return false;
    if (DirectoryPrivate(stDir)) return true;
    // A sticky folder (/tmp): only a link of its owner or our own.
    return (stDir.st_mode & S_ISVTX) && OwnerTrusted(stDir.st_uid) &&
           (a_stLink.st_uid == stDir.st_uid || a_stLink.st_uid == ::geteuid());
}

bool DirectoryTrusted(int a_fdDir) {
    struct stat stDir;
    return ::fstat(a_fdDir, &stDir) == 0 && DirectoryPrivate(stDir);
}

int WalkToParent(int a_fdStart, const std::string& a_path, std::string* a_plast, int* a_plinks) {
    if (a_path.empty()) return Fail(-1, ENOENT);
    int quick = OpenFolderNoLinks(a_fdStart, a_path, a_plast);
    if (quick != -2) return quick;
    int fd = OpenStart(a_fdStart, a_path);
    if (fd < 0) return -1;
    std::vector<std::string> stack;
    PushComponents(a_path, &stack);
    if (stack.empty()) {  // "/" itself
        a_plast->assign(1, '.');
        return fd;
    }
    while (stack.size() > 1) {
        std::string component = std::move(stack.back());
        stack.pop_back();
        if (component == ".") continue;
        int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            ::close(fd);
            fd = next;
            continue;
        }
        if (errno != ELOOP && errno != ENOTDIR) return Fail(fd, errno);
        std::string target;
        if (!ReadTrustedLink(fd, component.c_str(), a_plinks, &target)) return Fail(fd, errno);
        if (target[0] == '/') {
            ::close(fd);
            fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return -1;
        }
        PushComponents(target, &stack);
    }
    *a_plast = stack.back();
    return fd;
}

int OpenSafelyAt(int a_fdStart, const char* a_szPath, int a_iFlags, mode_t a_mode, SafeKind a_kind,
                 bool* a_pbCreated, bool a_bChanges) {
    if (a_pbCreated) *a_pbCreated = false;
    if (!a_szPath || !*a_szPath) return Fail(-1, ENOENT);
    std::string path = a_szPath;
    int links = 0;
    int start = a_fdStart;
    int owned = -1;  // a start descriptor of our own, after a link
    bool truncate = (a_iFlags & O_TRUNC) != 0;
    bool writes = a_bChanges || (a_iFlags & (O_WRONLY | O_RDWR)) != 0 || truncate;
    int flags = (a_iFlags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    // A FIFO or a device must never block or wake anything: opened without
    // waiting, then refused by its type.
    flags |= a_kind == SafeKind::Directory ? O_DIRECTORY : O_NONBLOCK;
    for (;;) {
        std::string last;
        int parent;
        // One plain name below a descriptor we hold: no walk, no copy of it.
        bool borrowed = start != AT_FDCWD && owned < 0 && path.find('/') == std::string::npos &&
                        path != "." && path != "..";
        if (borrowed) {
            parent = start;
            last = path;
        } else {
            parent = WalkToParent(start, path, &last, &links);
            if (owned >= 0) ::close(owned);
            owned = -1;
            if (parent < 0) return -1;
        }
        auto closeParent = [&] {
            if (!borrowed) ::close(parent);
        };
        bool created = false;
        int fd = -1;
        if ((flags & O_CREAT) && !(flags & O_EXCL)) {
            // Tell a new file from an existing one: the rule for hard links
            // applies only to what was there before.
            fd = ::openat(parent, last.c_str(), flags | O_EXCL, a_mode);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) fd = ::openat(parent, last.c_str(), flags & ~O_CREAT, a_mode);
        } else {
            fd = ::openat(parent, last.c_str(), flags, a_mode);
            created = fd >= 0 && (flags & O_CREAT);
        }
        if (fd < 0) {
            int error = errno;
            std::string target;
            if ((error == ELOOP || error == ENOTDIR) && ReadTrustedLink(parent, last.c_str(), &links, &target)) {
                // The link's text is read from where it stands.
                if (borrowed) {
                    parent = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
                    if (parent < 0) return -1;
                }
                owned = parent;
                start = parent;
                path = target;
                continue;
            }
            if (errno == ELOOP) error = ELOOP;  // a link we may not follow
            closeParent();
            return Fail(-1, error);
        }
        // O_DIRECTORY with O_NOFOLLOW already promises a directory, and the
        // hard-link rule concerns files only.
        if (a_kind == SafeKind::Directory) {
            closeParent();
            if (a_pbCreated) *a_pbCreated = created;
            return fd;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int error = errno;
            closeParent();
            return Fail(fd, error);
        }
        bool wrongKind = a_kind == SafeKind::File        ? !S_ISREG(st.st_mode)
                         : a_kind == SafeKind::Directory ? !S_ISDIR(st.st_mode)
                                                         : !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        if (wrongKind) {
            closeParent();
            return Fail(fd, S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        }
        // A second name of a file in a folder others can write: someone may
        // have linked another account's file here.
        if (writes && !created && S_ISREG(st.st_mode) && st.st_nlink > 1 && !DirectoryTrusted(parent)) {
            closeParent();
            return Fail(fd, EACCES);
        }
        closeParent();
        if ((flags & O_NONBLOCK) && !(a_iFlags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (truncate && !created && ::ftruncate(fd, 0) != 0) return Fail(fd, errno);
        if (a_pbCreated) *a_pbCreated = created;
        return fd;
    }
}

int OpenSafely(const char* a_szPath, int a_iFlags, mode_t a_mode, SafeKind a_kind, bool* a_pbCreated,
               bool a_bChanges) {
    return OpenSafelyAt(AT_FDCWD, a_szPath, a_iFlags, a_mode, a_kind, a_pbCreated, a_bChanges);
}

int OpenParentSafely(const char* a_szPath, std::string* a_plast) {
    if (!a_szPath || !*a_szPath) return Fail(-1, ENOENT);
    std::string path = a_szPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    int links = 0;
    return WalkToParent(AT_FDCWD, path, a_plast, &links);
}

int OpenDirectoryAt(int a_fdParent, const char* a_szName) {
    return OpenSafelyAt(a_fdParent, a_szName, O_RDONLY, 0, SafeKind::Directory, nullptr);
}

int OpenDirectoryPath(const char* a_szPath) {
    return OpenSafelyAt(AT_FDCWD, a_szPath, O_RDONLY, 0, SafeKind::Directory, nullptr);
}

}  // namespace osplat
