/*
 * Keeps a registry in the file system: a hive is a root folder, a key is a folder below it and a
 * value is a file whose bytes are the data. Opening and reading share ResolveKey, which only finds
 * folders that exist, while writing makes the missing ones on its way. Key names are matched
 * ignoring case, one folder level at a time. No key handle is kept, so each call resolves its path
 * from the hive root again.
 */
#include "os/platform/registry.h"
#include "os/platform/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

namespace {

constexpr char kDefaultValue[] = "(Default)";

std::string HiveRoot(RegistryHive a_hive) {
    // One variable moves both hives: with "/tmp/r" the machine hive is "/tmp/r/machine" and the
    // other "/tmp/r/user". Unset and empty count the same.
    const char* moved = std::getenv("ZRN_REGISTRYDIR");
    if (moved && *moved) return std::string(moved) + (a_hive == RegistryHive::LocalMachine ? "/machine" : "/user");
    if (a_hive == RegistryHive::LocalMachine) return "/etc/zrn/registry";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/zrn/registry";
}

// Splits a key path at '\\'; refuses empty, "." and ".." names so a key can
// never name a folder outside its hive.
bool SplitKey(const char* a_szKeyPath, std::vector<std::string>& a_names) {
    a_names.clear();
    std::string name;
    for (const char* p = a_szKeyPath;; ++p) {
        if (*p == '\\' || *p == '\0') {
            // Empty pieces are skipped, so doubled, leading and trailing separators add no name. A
            // path with no names at all stands for the hive root.
            if (!name.empty()) {
                if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
                a_names.push_back(name);
            }
            name.clear();
            if (!*p) break;
        } else {
            name += *p;
        }
    }
    return true;
}

// Finds an entry of a folder by name ignoring case; empty when absent.
std::string FindEntry(const std::string& a_folder, const std::string& a_name) {
    DIR* dir = ::opendir(a_folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // Without an exact match the last entry that differs only in case is the one returned.
        if (::strcasecmp(entry->d_name, a_name.c_str()) == 0) {
            found = entry->d_name;
            if (found == a_name) break;  // an exact match wins
        }
    }
    ::closedir(dir);
    return found;
}

// Sets *a_pu32Error only on failure, so callers start it at 0. a_folder may hold a partly built
// path after a failure.
bool ResolveKey(RegistryHive a_hive, const char* a_szKeyPath, std::string& a_folder, uint32_t* a_pu32Error) {
    std::vector<std::string> names;
    if (!a_szKeyPath || !SplitKey(a_szKeyPath, names)) {
        *a_pu32Error = ERR_FILE_NOT_FOUND;
        return false;
    }
    a_folder = HiveRoot(a_hive);
    for (const auto& name : names) {
        std::string entry = FindEntry(a_folder, name);
        struct stat st;
        // lstat does not follow links, so a link to a folder is refused as a key just like a plain
        // file.
        if (entry.empty() || ::lstat((a_folder + "/" + entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *a_pu32Error = ERR_FILE_NOT_FOUND;
            return false;
        }
        a_folder += "/" + entry;
    }
    return true;
}

}  // namespace

bool RegistryOpenKey(RegistryHive a_hive, const char* a_szKeyPath, uint32_t* a_pu32Error) {
    std::string folder;
    uint32_t error = 0;
    bool ok = ResolveKey(a_hive, a_szKeyPath, folder, &error);
    if (a_pu32Error) *a_pu32Error = error;
    SetLastError(error);
    return ok;
}

// Runs as a chain of steps that each need ok, so every outcome reaches the one place that closes
// the descriptor and reports the error. *a_psizeRead stays 0 on failure.
bool RegistryReadValue(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName, void* a_pvBuffer,
                       size_t a_sizeBuffer, size_t* a_psizeRead, uint32_t* a_pu32Error) {
    uint32_t error = 0;
    *a_psizeRead = 0;
    std::string folder;
    bool ok = ResolveKey(a_hive, a_szKeyPath, folder, &error);
    std::string valueName = (a_szValueName && *a_szValueName) ? a_szValueName : kDefaultValue;
    std::string file;
    if (ok && (valueName == "." || valueName == ".." || valueName.find('/') != std::string::npos)) {
        ok = false;
        error = ERR_FILE_NOT_FOUND;
    }
    if (ok) {
        file = FindEntry(folder, valueName);
        if (file.empty()) {
            ok = false;
            error = ERR_FILE_NOT_FOUND;
        }
    }
    int fd = -1;
    if (ok) {
        // A FIFO or device planted as a value never blocks the read.
        fd = OpenSafely((folder + "/" + file).c_str(), O_RDONLY, 0, SafeKind::File);
        if (fd < 0) {
            ok = false;
            error = WinErrorFromErrno(errno);
        }
    }
    if (ok) {
        struct stat st;
        // The open descriptor is examined, not the path, so the type and size belong to the file
        // that is then read.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ok = false;
            error = ERR_FILE_NOT_FOUND;
        } else if (static_cast<size_t>(st.st_size) > a_sizeBuffer) {
            // Nothing is copied when the buffer is too small. The text "abc" written by
            // RegistryWriteString takes 4 bytes, so a buffer of 3 ends here.
            ok = false;
            error = 234;  // more data
        } else {
            ssize_t n = ::read(fd, a_pvBuffer, static_cast<size_t>(st.st_size));
            if (n < 0) {
                ok = false;
                error = WinErrorFromErrno(errno);
            } else {
                *a_psizeRead = static_cast<size_t>(n);
            }
        }
    }
    if (fd >= 0) ::close(fd);
    if (a_pu32Error) *a_pu32Error = error;
    SetLastError(error);
    return ok;
}

bool RegistryWriteString(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName,
                         const char* a_szValue) {
    std::vector<std::string> names;
    if (!a_szKeyPath || !a_szValue || !SplitKey(a_szKeyPath, names)) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    std::string folder = HiveRoot(a_hive);
    std::string partial;
    for (size_t i = 0; i < folder.size(); ++i) {
        partial += folder[i];
        // Makes each parent in turn: "/etc/", "/etc/zrn/", then "/etc/zrn/registry". The slash at
        // index 0 is the root and needs no folder. The result is ignored because mkdir also fails
        // for a folder that exists.
        if ((folder[i] == '/' && i) || i + 1 == folder.size()) ::mkdir(partial.c_str(), 0755);
    }
    for (const auto& name : names) {
        std::string entry = FindEntry(folder, name);
        // An existing folder keeps its spelling, so writing under "app" goes into "App" when that
        // is there and makes no second key.
        folder += "/" + (entry.empty() ? name : entry);
        ::mkdir(folder.c_str(), 0755);
    }
    std::string valueName = (a_szValueName && *a_szValueName) ? a_szValueName : kDefaultValue;
    // The value goes to a new file that takes its name in one step: a full
    // disk or a crash leaves the old value or the new one, never a cut one.
    size_t length = std::strlen(a_szValue) + 1;  // stored with its terminator, as Windows stores text
    bool ok = ReplaceWhole((folder + "/" + valueName).c_str(), a_szValue, length);
    if (ok) SetLastError(ERR_SUCCESS);
    return ok;
}

}  // namespace osplat
