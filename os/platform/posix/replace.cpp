#include "os/platform/replace.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/faulterr.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

namespace {

std::string LastComponent(const char* a_szPath) {
    std::string path = a_szPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProcPath(int a_fd) { return "/proc/self/fd/" + std::to_string(a_fd); }

// The old file's owner (where we may), then its access list or mode: in
// that order, as a change of owner clears the set-id bits.
bool TakeOver(int a_fdParent, const std::string& a_old, int a_fdNew) {
    struct stat st;
    if (::fstatat(a_fdParent, a_old.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : EISDIR;
        return false;
    }
    if (::fchown(a_fdNew, st.st_uid, st.st_gid) != 0) (void)!::fchown(a_fdNew, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(a_fdNew, st.st_mode & 07777) != 0) return false;
    int oldFd = ::openat(a_fdParent, a_old.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (oldFd < 0) return false;
    bool ok = true;
    acl_t acl = ::acl_get_file(ProcPath(oldFd).c_str(), ACL_TYPE_ACCESS);
    if (acl) {
        // Only a list beyond the mode bits needs copying; the mode is set above.
        if (::acl_equiv_mode(acl, nullptr) != 0) ok = ::acl_set_fd(a_fdNew, acl) == 0;
        ::acl_free(acl);
    } else if (errno != ENOTSUP && errno != EOPNOTSUPP) {
        ok = false;
    }
    int saved = errno;
    ::close(oldFd);
    errno = saved;
    return ok;
}

}  // namespace

bool ReplaceCommit(const char* a_szTemp, const char* a_szTarget) {
    if (!a_szTemp || !a_szTarget) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    std::string last;
    int parent = OpenParentSafely(a_szTarget, &last);
    if (parent < 0) return Done(false);
    std::string temp = LastComponent(a_szTemp);
    bool ok = false;
    // The temporary must still be the plain file we made.
    int fd = ::openat(parent, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            errno = EACCES;
        else
            ok = TakeOver(parent, last, fd);
    }
    int saved = errno;
    if (fd >= 0) ::close(fd);
    errno = saved;
    if (ok && Faulted(FaultCall::Rename)) {
        ::close(parent);
        return false;
    }
    ok = ok && ::renameat(parent, temp.c_str(), parent, last.c_str()) == 0;
    saved = errno;
    // The new name itself lasts through a crash once its folder is flushed.
    if (ok) ::fsync(parent);
    ::close(parent);
    errno = saved;
    return Done(ok);
}

bool ReplaceAbandon(const char* a_szTemp) {
    if (!a_szTemp || !*a_szTemp) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    std::string last;
    int parent = OpenParentSafely(a_szTemp, &last);
    if (parent < 0) return Done(false);
    bool ok = ::unlinkat(parent, last.c_str(), 0) == 0;
    int saved = errno;
    ::close(parent);
    errno = saved;
    return Done(ok);
}

}  // namespace osplat
