// Staying below a destination on Linux: openat2 resolving beneath the
// destination's descriptor with no link allowed; where the kernel lacks it,
// each component is opened from its parent without following a link.
#include "os/platform/beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace osplat {
namespace {

// 1 resolved, 0 missing, -1 refused, -2 openat2 not available.
int ResolveBeneath(int a_fdRoot, const std::string& a_relative) {
#if defined(SYS_openat2)
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, a_fdRoot, a_relative.c_str(), &how, sizeof how));
    if (fd >= 0) {
        struct stat st;
        bool plain = fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
        close(fd);
        return plain ? 1 : -1;
    }
    if (errno == ENOSYS) return -2;
    return errno == ENOENT ? 0 : -1;
#else
    (void)a_fdRoot;
    (void)a_relative;
    return -2;
#endif
}

// The same walk by hand: one component at a time, never through a link.
int WalkBeneath(int a_fdRoot, const std::string& a_relative) {
    int fd = dup(a_fdRoot);
    size_t at = 0;
    while (fd >= 0 && at < a_relative.size()) {
        size_t end = a_relative.find('/', at);
        if (end == std::string::npos) end = a_relative.size();
        std::string part = a_relative.substr(at, end - at);
        at = end + 1;
        if (part == ".") continue;
        struct stat st;
        if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            close(fd);
            return errno == ENOENT ? 0 : -1;
        }
        bool last = at > a_relative.size();
        if (!S_ISDIR(st.st_mode) && !(last && S_ISREG(st.st_mode))) {
            close(fd);
            return -1;
        }
        int next = last ? -1 : openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        if (last) return 1;
        fd = next;
    }
    if (fd < 0) return -1;
    close(fd);
    return 1;
}

}  // namespace

bool StaysBeneath(const char* a_szRoot, const char* a_szRelative) {
    int root = open(a_szRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return false;
    std::string relative(a_szRelative);
    // Each prefix in turn: a missing folder ends the check.
    int result = 1;
    for (size_t end = 0; result == 1 && end != std::string::npos;) {
        end = relative.find('/', end + 1);
        std::string prefix = relative.substr(0, end);
        result = ResolveBeneath(root, prefix);
        if (result == -2) result = WalkBeneath(root, prefix);
    }
    close(root);
    return result >= 0;
}

bool NameReadOtherwise(const char*, unsigned) { return false; }

}  // namespace osplat
