// Tree removal and directory creation through directory descriptors, so a
// link planted in a shared tree is never followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/platform/dir.h"
#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

namespace {

int OpenStart(const char* a_szPath, size_t* a_psizeSkip) {
    size_t skip = 0;
    while (a_szPath[skip] == '/') ++skip;
    *a_psizeSkip = skip;
    return ::open(skip ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Calls a_step for every non-empty component with the descriptor of its parent.
template <typename Step>
int WalkComponents(int a_fd, const char* a_szRest, Step a_step) {
    std::string rest = a_szRest;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string::npos) end = rest.size();
        if (end > pos) {
            std::string component = rest.substr(pos, end - pos);
            int next = a_step(a_fd, component.c_str());
            int saved = errno;
            ::close(a_fd);
            errno = saved;
            if (next < 0) return -1;
            a_fd = next;
        }
        pos = end + 1;
    }
    return a_fd;
}

}  // namespace

bool CreateDirectories(const char* a_szPath, size_t a_sizeRoot, const void* a_pvSecurityAttributes,
                       std::vector<std::string>* a_pvecMade) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_PATH_NOT_FOUND);
        return false;
    }
    (void)a_sizeRoot;  // Linux has no drive or share prefix: leading '/' roots the walk.
    const void* pvDescriptor = nullptr;
    if (a_pvSecurityAttributes) {
        struct Attributes {
            uint32_t nLength;
            void* lpSecurityDescriptor;
            int32_t bInheritHandle;
        };
        pvDescriptor = static_cast<const Attributes*>(a_pvSecurityAttributes)->lpSecurityDescriptor;
    }
    // One folder: opened if it stands, else made and opened; what is made
    // gets the descriptor and is told to the caller by its path.
    auto step = [&](int a_fd, const char* a_sz, const std::string& a_path) {
        // Nearly every component exists already: open it first and make only
        // what is missing, which spares a failing mkdir on each of them.
        int next = OpenDirectoryAt(a_fd, a_sz);
        if (next >= 0) return next;
        if (errno != ENOENT) {
            if (errno == ENOTDIR) errno = EEXIST;
            return -1;
        }
        bool created = ::mkdirat(a_fd, a_sz, 0777) == 0;
        if (!created && errno != EEXIST) return -1;
        if (created && a_pvecMade) a_pvecMade->push_back(a_path);
        next = OpenDirectoryAt(a_fd, a_sz);
        // Something other than a directory under that name: it exists, as Windows says.
        if (next < 0 && !created && errno == ENOTDIR) errno = EEXIST;
        if (next >= 0 && created && pvDescriptor && !ApplySecurityToFd(next, pvDescriptor)) {
            int saved = errno;
            ::close(next);
            errno = saved;
            return -1;
        }
        return next;
    };
    auto finish = [](int a_fd) {
        if (a_fd < 0) {
            // A missing parent is "path not found", as Windows says it.
            if (errno == ENOENT) errno = ENOTDIR;
            SetLastErrorFromErrno();
            return false;
        }
        ::close(a_fd);
        SetLastError(ERR_SUCCESS);
        return true;
    };
    // Mostly only the last folder is missing: its parent reached in one safe
    // walk spares walking from the root. Anything else takes the full walk.
    std::string whole = a_szPath;
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    std::string last;
    int links = 0;
    int parent = WalkToParent(AT_FDCWD, whole, &last, &links);
    if (parent >= 0) {
        if (last != "." && last != "..") {
            int fd = step(parent, last.c_str(), whole);
            int saved = errno;
            ::close(parent);
            errno = saved;
            return finish(fd);
        }
        ::close(parent);
    }
    size_t skip = 0;
    int fd = OpenStart(a_szPath, &skip);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    std::string sofar(a_szPath, skip);
    fd = WalkComponents(fd, a_szPath + skip, [&](int a_fd, const char* a_sz) {
        if (!sofar.empty() && sofar.back() != '/') sofar += '/';
        sofar += a_sz;
        return step(a_fd, a_sz, sofar);
    });
    return finish(fd);
}

namespace {

struct TreeState {
    TreeVisit visit;
    void* pvContext;
    std::string path;
    std::string* pstrFailed;
    TreeFailure* pfailure;
    std::vector<std::string>* pvecRemoved;
};

bool Fail(TreeState& a_state, TreeFailure a_failure) {
    int saved = errno;
    if (a_state.pstrFailed) *a_state.pstrFailed = a_state.path;
    if (a_state.pfailure) *a_state.pfailure = a_failure;
    errno = saved;
    SetLastErrorFromErrno();
    return false;
}

// Empties the directory open on a_fd (its path in a_state.path); a_pst is
// what fstat already said of a_fd, or null.
bool RemoveBelow(int a_fd, TreeState& a_state, const struct stat* a_pst = nullptr) {
    struct stat stSelf;
    if (a_pst) {
        stSelf = *a_pst;
    } else if (::fstat(a_fd, &stSelf) != 0) {
        ::close(a_fd);
        return Fail(a_state, TreeFailure::RemoveDirectory);
    }
    // A read-only directory cannot lose its entries: make it writable first.
    if (!(stSelf.st_mode & S_IWUSR)) ::fchmod(a_fd, (stSelf.st_mode & 07777) | S_IWUSR);
    DIR* pdir = ::fdopendir(a_fd);
    if (!pdir) {
        ::close(a_fd);
        return Fail(a_state, TreeFailure::RemoveDirectory);
    }
    int fd = ::dirfd(pdir);
    size_t base = a_state.path.size();
    bool ok = true;
    while (ok) {
        errno = 0;
        struct dirent* pent = ::readdir(pdir);
        if (!pent) break;
        const char* name = pent->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        a_state.path.resize(base);
        a_state.path += '/';
        a_state.path += name;
        bool isDir = pent->d_type == DT_DIR;
        if (pent->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            isDir = S_ISDIR(st.st_mode);
        }
        if (a_state.visit) a_state.visit(a_state.pvContext, a_state.path.c_str(), isDir);
        if (isDir) {
            int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                // Gone since the listing (another remover got there first): done.
                if (errno == ENOENT) continue;
                // Replaced by a link or a file since the listing: remove it as a file.
                if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(fd, name, 0) == 0) continue;
                ok = Fail(a_state, TreeFailure::RemoveDirectory);
                break;
            }
            struct stat stChild;
            // A mount point is not ours to empty; removing it fails below.
            bool mounted = ::fstat(child, &stChild) != 0 || stChild.st_dev != stSelf.st_dev;
            if (mounted) {
                ::close(child);
            } else if (!RemoveBelow(child, a_state, &stChild)) {
                ok = false;
                break;
            }
            a_state.path.resize(base);
            a_state.path += '/';
            a_state.path += name;
            if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) {
                if (a_state.pvecRemoved) a_state.pvecRemoved->push_back(a_state.path);
            } else if (errno != ENOENT) {
                ok = Fail(a_state, TreeFailure::RemoveDirectory);
            }
        } else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT) {
            ok = Fail(a_state, TreeFailure::DeleteFile);
        }
    }
    ::closedir(pdir);
    a_state.path.resize(base);
    return ok;
}

}  // namespace

bool RemoveTree(const char* a_szPath, TreeVisit a_visit, void* a_pvContext, std::string* a_pstrFailedPath,
                TreeFailure* a_pfailure, std::vector<std::string>* a_pvecRemoved) {
    if (a_pfailure) *a_pfailure = TreeFailure::None;
    TreeState state{a_visit, a_pvContext, a_szPath ? a_szPath : "", a_pstrFailedPath, a_pfailure, a_pvecRemoved};
    if (state.path.empty()) {
        errno = ENOENT;
        return Fail(state, TreeFailure::RemoveDirectory);
    }
    while (state.path.size() > 1 && state.path.back() == '/') state.path.pop_back();
    // The top is reached without following a link on the way, and removed
    // by name from its parent, so a link swapped in above it leads nowhere.
    std::string last;
    int parent = OpenParentSafely(state.path.c_str(), &last);
    if (parent < 0) return Fail(state, TreeFailure::RemoveDirectory);
    struct stat st;
    if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(parent);
        return Fail(state, TreeFailure::RemoveDirectory);
    }
    if (!S_ISDIR(st.st_mode)) {
        // A link (or anything else) standing where the directory was: remove only it.
        bool removed = ::unlinkat(parent, last.c_str(), 0) == 0;
        int saved = errno;
        ::close(parent);
        errno = saved;
        if (!removed) return Fail(state, TreeFailure::DeleteFile);
        SetLastError(ERR_SUCCESS);
        return true;
    }
    int fd = ::openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        ::close(parent);
        errno = saved;
        return Fail(state, TreeFailure::RemoveDirectory);
    }
    std::string top = state.path;
    if (!RemoveBelow(fd, state)) {
        ::close(parent);
        return false;
    }
    state.path = top;
    bool removed = ::unlinkat(parent, last.c_str(), AT_REMOVEDIR) == 0;
    int saved = errno;
    ::close(parent);
    errno = saved;
    if (!removed) return Fail(state, TreeFailure::RemoveDirectory);
    if (a_pvecRemoved) a_pvecRemoved->push_back(top);
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
