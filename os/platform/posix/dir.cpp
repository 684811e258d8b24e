#include "os/platform/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

struct DirSearch {
    int fdDirectory = -1;
    DirDetail detail = DirDetail::Full;
    std::vector<std::string> names;
    std::vector<unsigned char> types;  // the listing's d_type of each name, in the same order
    size_t next = 0;
};

namespace {

char Lower(char a_c) { return (a_c >= 'A' && a_c <= 'Z') ? static_cast<char>(a_c - 'A' + 'a') : a_c; }

bool Match(const char* a_szPattern, const char* a_szName) {
    // Iterative '*' matching with one backtrack point: linear enough for names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*a_szName) {
        if (*a_szPattern == '*') {
            star = a_szPattern++;
            resume = a_szName;
        } else if (*a_szPattern == '?' || (*a_szPattern && Lower(*a_szPattern) == Lower(*a_szName))) {
            ++a_szPattern;
            ++a_szName;
        } else if (star) {
            a_szPattern = star + 1;
            a_szName = ++resume;
        } else {
            return false;
        }
    }
    while (*a_szPattern == '*') ++a_szPattern;
    return *a_szPattern == '\0';
}

// A name without a dot also matches as if it ended in one, so "*.*" finds
// every name as it does on Windows.
bool MatchName(const char* a_szPattern, const char* a_szName) {
    if (Match(a_szPattern, a_szName)) return true;
    if (std::strchr(a_szName, '.')) return false;
    std::string dotted = std::string(a_szName) + ".";
    return Match(a_szPattern, dotted.c_str());
}

bool HasWildcard(const char* a_sz) { return std::strpbrk(a_sz, "*?") != nullptr; }

void SplitLast(const std::string& a_path, std::string* a_pdir, std::string* a_plast) {
    size_t slash = a_path.find_last_of('/');
    if (slash == std::string::npos) {
        a_pdir->assign(1, '.');
        a_plast->assign(a_path);
    } else {
        if (slash == 0) a_pdir->assign(1, '/');
        else a_pdir->assign(a_path, 0, slash);
        a_plast->assign(a_path, slash + 1, std::string::npos);
    }
}

}  // namespace

void FillEntry(const std::string& a_name, const struct stat& a_st, DirEntry* a_pentry) {
    a_pentry->name = a_name;
    a_pentry->bDirectory = S_ISDIR(a_st.st_mode);
    // Windows reports no size for a directory; st_size of one is the
    // file system's own bookkeeping.
    a_pentry->u64Size = a_pentry->bDirectory ? 0 : static_cast<uint64_t>(a_st.st_size);
    a_pentry->bLink = S_ISLNK(a_st.st_mode);
    a_pentry->bSystem = false;
    a_pentry->bReadOnly = !a_pentry->bLink && (a_st.st_mode & 0222) == 0;
    a_pentry->u64AccessTime = FileTimeFromTimespec(a_st.st_atim);
    a_pentry->u64WriteTime = FileTimeFromTimespec(a_st.st_mtim);
}

DirSearch* DirSearchOpen(const char* a_szPattern, DirEntry* a_pentry, DirDetail a_detail) {
    if (!a_szPattern || !*a_szPattern || !a_pentry) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string dir, last;
    SplitLast(a_szPattern, &dir, &last);
    if (last.empty()) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!HasWildcard(last.c_str())) {
        // The entry itself, reached without a link on the way that others
        // could have planted.
        std::string name;
        int parent = OpenParentSafely(a_szPattern, &name);
        struct stat st;
        bool found = parent >= 0 && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        int saved = errno;
        if (parent >= 0) ::close(parent);
        if (!found) {
            errno = saved;
            SetLastErrorFromErrno();
            return nullptr;
        }
        FillEntry(last, st, a_pentry);
        SetLastError(ERR_SUCCESS);
        return new DirSearch;
    }
    // Listed through a descriptor reached without a planted link.
    int fd = OpenDirectoryPath(dir.c_str());
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    int fdList = ::dup(fd);
    DIR* pdir = fdList >= 0 ? ::fdopendir(fdList) : nullptr;
    if (!pdir) {
        SetLastErrorFromErrno();
        if (fdList >= 0) ::close(fdList);
        ::close(fd);
        return nullptr;
    }
    auto* psearch = new DirSearch;
    psearch->fdDirectory = fd;
    psearch->detail = a_detail;
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    while (struct dirent* pent = ::readdir(pdir)) {
        if (!MatchName(last.c_str(), pent->d_name)) continue;
        names.emplace_back(pent->d_name);
        types.push_back(pent->d_type);
    }
    ::closedir(pdir);
    // "." and ".." first, the rest in byte order, so every run sees the same order.
    auto rank = [](const std::string& a_s) { return a_s == "." ? 0 : a_s == ".." ? 1 : 2; };
    std::vector<uint32_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int ra = rank(names[a]), rb = rank(names[b]);
        return ra != rb ? ra < rb : names[a] < names[b];
    });
    psearch->names.reserve(names.size());
    psearch->types.reserve(names.size());
    for (uint32_t i : order) {
        psearch->names.push_back(std::move(names[i]));
        psearch->types.push_back(types[i]);
    }
    if (!DirSearchNext(psearch, a_pentry)) {
        DirSearchClose(psearch);
        SetLastError(ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    return psearch;
}

bool DirSearchNext(DirSearch* a_psearch, DirEntry* a_pentry) {
    if (!a_psearch || !a_pentry) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    while (a_psearch->next < a_psearch->names.size()) {
        unsigned char type = a_psearch->types[a_psearch->next];
        const std::string& name = a_psearch->names[a_psearch->next++];
        // The listing's own type where the file system gives one: no call per entry.
        if (a_psearch->detail == DirDetail::Names && type != DT_UNKNOWN) {
            *a_pentry = DirEntry{};
            a_pentry->name = name;
            a_pentry->bDirectory = type == DT_DIR;
            a_pentry->bLink = type == DT_LNK;
            SetLastError(ERR_SUCCESS);
            return true;
        }
        struct stat st;
        // An entry removed since the listing is skipped.
        if (::fstatat(a_psearch->fdDirectory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FillEntry(name, st, a_pentry);
        SetLastError(ERR_SUCCESS);
        return true;
    }
    SetLastError(18);  // ERROR_NO_MORE_FILES
    return false;
}

void DirSearchClose(DirSearch* a_psearch) {
    if (!a_psearch) return;
    if (a_psearch->fdDirectory >= 0) ::close(a_psearch->fdDirectory);
    delete a_psearch;
}

}  // namespace osplat
