#include "os/platform/library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

// "name" becomes "name.so"; a name with an extension in its last component
// stays as given, so does a name the caller made explicit.
std::string WithExtension(const char* a_szName) {
    std::string name = a_szName;
    size_t slash = name.find_last_of('/');
    size_t last = slash == std::string::npos ? 0 : slash + 1;
    if (name.find('.', last) == std::string::npos) name += ".so";
    return name;
}

// A name with a folder part is the caller's: made absolute against the
// working folder, as Windows reads it.
std::string Absolute(const std::string& a_name) {
    if (a_name.empty() || a_name[0] == '/') return a_name;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return std::string();
    std::string path = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + a_name;
    std::free(cwd);
    return path;
}

bool OwnerTrusted(uid_t a_uid) { return a_uid == 0 || a_uid == ::geteuid(); }

// Only root or we could have put the entry into the folder or replaced it:
// the folder is ours or root's and nobody else may write it, or it is
// sticky and the entry is ours or root's.
bool EntryTrusted(const struct stat& a_stDir, const struct stat& a_stEntry) {
    if (!OwnerTrusted(a_stDir.st_uid)) return false;
    if (!(a_stDir.st_mode & (S_IWGRP | S_IWOTH))) return true;
    return (a_stDir.st_mode & S_ISVTX) && OwnerTrusted(a_stEntry.st_uid);
}

// The library file itself: ours or root's, written by nobody else.
bool FileTrusted(const struct stat& a_st) {
    return S_ISREG(a_st.st_mode) && OwnerTrusted(a_st.st_uid) && !(a_st.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens the entry a_szName below the folder a_fdDir when nobody else could
// have planted or swapped it; *a_pbDir says what it must be.
int OpenEntry(int a_fdDir, const char* a_szName, bool a_bDir) {
    struct stat stDir, stEntry, stOpened;
    if (::fstat(a_fdDir, &stDir) != 0 || ::fstatat(a_fdDir, a_szName, &stEntry, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!EntryTrusted(stDir, stEntry)) {
        errno = EACCES;
        return -1;
    }
    int fd = ::openat(a_fdDir, a_szName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (a_bDir ? O_DIRECTORY : O_NONBLOCK));
    if (fd < 0) return -1;
    if (::fstat(fd, &stOpened) != 0 || stOpened.st_dev != stEntry.st_dev || stOpened.st_ino != stEntry.st_ino ||
        (a_bDir ? !S_ISDIR(stOpened.st_mode) : !FileTrusted(stOpened))) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Opens a library by its full path when no other account could have written
// or replaced the file or any folder on its path; *a_pfdDir gets its folder.
// The links on the way are resolved first: one appearing later is refused.
int OpenTrusted(const std::string& a_path, int* a_pfdDir) {
    char* real = ::realpath(a_path.c_str(), nullptr);
    if (!real) return -1;
    std::string path = real;
    std::free(real);
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = 1;
    while (dir >= 0) {
        size_t end = path.find('/', at);
        bool last = end == std::string::npos;
        std::string name = path.substr(at, last ? std::string::npos : end - at);
        int next = OpenEntry(dir, name.c_str(), !last);
        if (last || next < 0) {
            int error = errno;
            if (next >= 0) *a_pfdDir = dir;
            else ::close(dir);
            errno = error;
            return next;
        }
        ::close(dir);
        dir = next;
        at = end + 1;
    }
    return -1;
}

// Descriptors of the libraries loaded through them. The loader names such a
// library "/proc/self/fd/N" for as long as it stays loaded, so N is kept open
// till then: no other file can take that number and be mistaken for it.
std::mutex s_heldMutex;
std::vector<std::pair<void*, int>> s_held;

std::string FdPath(int a_fd) { return "/proc/self/fd/" + std::to_string(a_fd); }

void* LoadFromFd(int a_fd, int a_iMode) {
    void* handle = ::dlopen(FdPath(a_fd).c_str(), a_iMode);
    if (!handle) {
        ::close(a_fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_heldMutex);
    s_held.emplace_back(handle, a_fd);
    return handle;
}

// Gives back the descriptors of libraries no longer loaded.
void ReleaseUnloaded() {
    std::lock_guard<std::mutex> lock(s_heldMutex);
    for (size_t i = 0; i < s_held.size();) {
        void* still = ::dlopen(FdPath(s_held[i].second).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (still) {
            ::dlclose(still);
            ++i;
            continue;
        }
        ::close(s_held[i].second);
        s_held.erase(s_held.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The names the library needs (DT_NEEDED), read from its descriptor.
std::vector<std::string> NeededNames(int a_fd) {
    std::vector<std::string> names;
    ElfW(Ehdr) header;
    if (::pread(a_fd, &header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header)) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum > 256)
        return names;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    size_t bytes = segments.size() * sizeof(ElfW(Phdr));
    if (::pread(a_fd, segments.data(), bytes, static_cast<off_t>(header.e_phoff)) != static_cast<ssize_t>(bytes))
        return names;
    // A virtual address of the file as its offset, through the loaded segments.
    auto offsetOf = [&](ElfW(Addr) a_address, off_t* a_poffset) {
        for (const auto& s : segments)
            if (s.p_type == PT_LOAD && a_address >= s.p_vaddr && a_address < s.p_vaddr + s.p_filesz) {
                *a_poffset = static_cast<off_t>(s.p_offset + (a_address - s.p_vaddr));
                return true;
            }
        return false;
    };
    for (const auto& s : segments) {
        if (s.p_type != PT_DYNAMIC || s.p_filesz > (1u << 20)) continue;
        std::vector<ElfW(Dyn)> dynamic(s.p_filesz / sizeof(ElfW(Dyn)));
        bytes = dynamic.size() * sizeof(ElfW(Dyn));
        if (::pread(a_fd, dynamic.data(), bytes, static_cast<off_t>(s.p_offset)) != static_cast<ssize_t>(bytes)) break;
        ElfW(Addr) table = 0;
        for (const auto& d : dynamic)
            if (d.d_tag == DT_STRTAB) table = d.d_un.d_ptr;
        off_t base = 0;
        if (!table || !offsetOf(table, &base)) break;
        for (const auto& d : dynamic) {
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag != DT_NEEDED) continue;
            char name[256] = {};
            ssize_t n = ::pread(a_fd, name, sizeof(name) - 1, base + static_cast<off_t>(d.d_un.d_val));
            if (n > 0 && std::strlen(name) < sizeof(name) - 1) names.emplace_back(name);
        }
        break;
    }
    return names;
}

// Loads first what the library needs that stands beside it (checked as the
// library is), so the loader takes those rather than what it would find.
// The references go back once the library holds its own.
std::vector<void*> LoadNeighbours(int a_fdLibrary, int a_fdDir) {
    std::vector<void*> loaded;
    for (const std::string& needed : NeededNames(a_fdLibrary)) {
        if (needed.find('/') != std::string::npos) continue;
        int fd = OpenEntry(a_fdDir, needed.c_str(), false);
        if (fd < 0) continue;
        if (void* handle = LoadFromFd(fd, RTLD_NOW | RTLD_LOCAL)) loaded.push_back(handle);
    }
    return loaded;
}

}  // namespace

// A bare name is looked for where the system keeps libraries (never the
// working folder); a name with a folder part is that file, loaded only when
// no other account could have written or replaced it or a folder above it,
// and loaded from the descriptor that was checked. With a_bOwnFolder the
// libraries it needs that stand beside it are loaded first. A throwing
// initialiser ends the process inside dlopen, as it does in any program.
void* LibraryLoad(const char* a_szName, bool a_bOwnFolder, bool* a_pbThrew) {
    if (a_pbThrew) *a_pbThrew = false;
    // dlopen("") gives the program itself: never a library.
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = WithExtension(a_szName);
    if (name.find('/') == std::string::npos) {
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) SetLastError(ERR_FILE_NOT_FOUND);
        return handle;
    }
    int dir = -1;
    int fd = OpenTrusted(Absolute(name), &dir);
    if (fd < 0) {
        SetLastError(errno == EACCES || errno == ELOOP ? ERR_ACCESS_DENIED : ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<void*> neighbours;
    if (a_bOwnFolder) neighbours = LoadNeighbours(fd, dir);
    ::close(dir);
    void* handle = LoadFromFd(fd, RTLD_NOW | RTLD_LOCAL);
    for (void* neighbour : neighbours) ::dlclose(neighbour);
    if (!neighbours.empty()) ReleaseUnloaded();
    if (!handle) SetLastError(ERR_FILE_NOT_FOUND);
    return handle;
}

void* LibraryAttach(const char* a_szName) {
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    // A module already loaded, without keeping the reference the look-up takes.
    std::string name = WithExtension(a_szName);
    if (name.find('/') != std::string::npos) name = Absolute(name);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERR_FILE_NOT_FOUND);
        return nullptr;
    }
    ::dlclose(handle);
    return handle;
}

void LibraryFree(void* a_hModule) {
    if (!a_hModule) return;
    ::dlclose(a_hModule);
    ReleaseUnloaded();
}

void* LibraryProc(void* a_hModule, const char* a_szName) {
    if (!a_hModule || !a_szName) return nullptr;
    return ::dlsym(a_hModule, a_szName);
}

void* LibraryApplication() {
    static void* s_handle = ::dlopen(nullptr, RTLD_NOW);
    return s_handle;
}

const char* LibraryExtension() { return ".so"; }

}  // namespace osplat
