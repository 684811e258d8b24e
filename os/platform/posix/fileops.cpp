#include "os/platform/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

bool FullPath(const char* a_szPath, std::string* a_pstrFull) {
    if (!a_szPath || !*a_szPath || !a_pstrFull) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    std::string path = a_szPath;
    if (path[0] != '/') {
        std::string cwd;
        if (!GetCurrentDir(&cwd)) return false;
        path = cwd + "/" + path;
    }
    bool trailing = path.back() == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string out;
    for (auto& part : parts) out += "/" + part;
    if (out.empty() || trailing) out += "/";
    *a_pstrFull = out;
    SetLastError(ERR_SUCCESS);
    return true;
}

bool MoveName(const char* a_szOld, const char* a_szNew) {
    // Like MoveFile: an existing destination is an error, never replaced.
    std::string oldLast, newLast;
    int oldParent = OpenParentSafely(a_szOld, &oldLast);
    int newParent = oldParent >= 0 ? OpenParentSafely(a_szNew, &newLast) : -1;
    bool ok = newParent >= 0 &&
              ::renameat2(oldParent, oldLast.c_str(), newParent, newLast.c_str(), RENAME_NOREPLACE) == 0;
    int saved = errno;
    if (oldParent >= 0) ::close(oldParent);
    if (newParent >= 0) ::close(newParent);
    errno = saved;
    return Done(ok);
}

bool CopyNoOverwrite(const char* a_szSource, const char* a_szDestination) {
    int in = OpenSafely(a_szSource, O_RDONLY, 0, SafeKind::FileOrDirectory);
    if (in < 0) return Done(false);
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) errno = EACCES;
        int saved = errno;
        ::close(in);
        errno = saved;
        return Done(false);
    }
    int out = OpenSafely(a_szDestination, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777, SafeKind::File);
    if (out < 0) {
        int saved = errno;
        ::close(in);
        errno = saved;
        return Done(false);
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    int saved = errno;
    if (ok) {
        // The copy keeps the source's modification time, as CopyFile does.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) DeleteOneFile(a_szDestination);
    errno = saved;
    return Done(ok);
}

bool GetCurrentDir(std::string* a_pstrDirectory) {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return Done(false);
        buffer.resize(buffer.size() * 2);
    }
    *a_pstrDirectory = buffer.data();
    return Done(true);
}

bool SetCurrentDir(const char* a_szDirectory) { return Done(::chdir(a_szDirectory) == 0); }

bool MakeTempName(const char* a_szDirectory, const char* a_szPrefix, std::string* a_pstrName) {
    // The Windows form: directory, up to three prefix characters, four hex
    // digits and ".tmp"; the number moves on until a name is free.
    std::string prefix = std::string(a_szPrefix).substr(0, 3);
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned start = static_cast<unsigned>(ts.tv_nsec ^ ::getpid()) & 0xFFFF;
    std::string dir = a_szDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned number = (start + i) & 0xFFFF;
        if (number == 0) continue;
        char hex[8];
        std::snprintf(hex, sizeof(hex), "%X", number);
        std::string name = dir + prefix + hex + ".tmp";
        int fd = OpenSafely(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666, SafeKind::File);
        if (fd >= 0) {
            ::close(fd);
            *a_pstrName = name;
            return Done(true);
        }
        if (errno != EEXIST) return Done(false);
    }
    errno = EEXIST;
    return Done(false);
}

bool SetReadOnly(const char* a_szPath, bool a_bReadOnly) {
    // Never a link's target, nor another account's file under a second name.
    int fd = OpenSafely(a_szPath, O_RDONLY, 0, SafeKind::FileOrDirectory, nullptr, true);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        errno = saved;
        return Done(false);
    }
    mode_t mode = st.st_mode & 07777;
    // Read-only is "no write bits". Clearing it gives the owner write access
    // back and nothing more, so no one else gains rights by it.
    if (a_bReadOnly) mode &= ~static_cast<mode_t>(0222);
    else if ((mode & 0222) == 0) mode |= S_IWUSR;
    bool ok = mode == (st.st_mode & 07777) || ::fchmod(fd, mode) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return Done(ok);
}

bool DeleteOneFile(const char* a_szPath) {
    std::string last;
    int parent = OpenParentSafely(a_szPath, &last);
    if (parent < 0) return Done(false);
    struct stat st;
    bool ok = false;
    if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) errno = EACCES;  // as DeleteFile refuses a directory
        else ok = ::unlinkat(parent, last.c_str(), 0) == 0;
    }
    int saved = errno;
    ::close(parent);
    errno = saved;
    return Done(ok);
}

}  // namespace osplat

namespace osplat {

bool Wow64RedirectionAvailable() { return false; }
bool Wow64RedirectionOff(void**) { return false; }
bool Wow64RedirectionRevert(void*) { return false; }

}  // namespace osplat
