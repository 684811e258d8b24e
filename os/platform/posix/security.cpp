// The SDDL subset of the access templates, read by our own small parser and
// turned into a mode plus a default POSIX ACL.
#include "os/platform/security.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/fdutil.h"

namespace osplat {

namespace {

struct PosixDescriptor {
    bool bDacl = false;
    bool bInherit = false;  // container inheritance: becomes the default ACL
    mode_t modeOthers = 0;  // rwx bits granted to everyone, as "other" bits
};

// Rights of one entry as r/w/x bits.
bool RightsToBits(const std::string& a_rights, mode_t* a_pmode) {
    mode_t mode = 0;
    if (a_rights.rfind("0x", 0) == 0 || a_rights.rfind("0X", 0) == 0) {
        char* end = nullptr;
        unsigned long value = std::strtoul(a_rights.c_str() + 2, &end, 16);
        if (!end || *end) return false;
        if (value & 0x10000000UL) mode = 7;  // generic all
        if (value & 0x80000000UL) mode |= 4;
        if (value & 0x40000000UL) mode |= 2;
        if (value & 0x20000000UL) mode |= 1;
        if (value & 0x1UL) mode |= 4;
        if (value & 0x2UL) mode |= 2;
        if (value & 0x20UL) mode |= 1;
        *a_pmode = mode;
        return true;
    }
    if (a_rights.size() % 2) return false;
    for (size_t i = 0; i < a_rights.size(); i += 2) {
        std::string code = a_rights.substr(i, 2);
        if (code == "GA" || code == "FA") mode |= 7;
        else if (code == "GR" || code == "FR") mode |= 5;
        else if (code == "GW" || code == "FW") mode |= 2;
        else if (code == "GX" || code == "FX") mode |= 1;
        else if (code == "SD" || code == "RC" || code == "WD" || code == "WO" || code == "CC" || code == "DC" ||
                 code == "LC" || code == "SW" || code == "RP" || code == "WP" || code == "DT" || code == "LO" ||
                 code == "CR" || code == "NW" || code == "NR" || code == "NX")
            continue;
        else
            return false;
    }
    *a_pmode = mode;
    return true;
}

// One "(type;flags;rights;object;inherited object;account)" entry.
bool ParseEntry(const std::string& a_entry, bool a_bDacl, PosixDescriptor* a_pdesc) {
    std::string fields[6];
    size_t field = 0;
    for (char c : a_entry) {
        if (c == ';') {
            if (++field >= 6) return false;
        } else {
            fields[field] += c;
        }
    }
    if (field != 5) return false;
    const std::string& type = fields[0];
    if (!a_bDacl) return type == "ML" || type == "AU" || type == "AL";  // the label: no Linux meaning
    if (type != "A" && type != "D") return false;
    mode_t bits = 0;
    if (!RightsToBits(fields[2], &bits)) return false;
    const std::string& account = fields[5];
    bool everyone = account == "WD" || account == "BU" || account == "AU";
    if (type == "A" && everyone) {
        a_pdesc->modeOthers |= bits;
        if (fields[1].find("CI") != std::string::npos) a_pdesc->bInherit = true;
    } else if (type == "D" && everyone) {
        a_pdesc->modeOthers &= static_cast<mode_t>(~bits);
    }
    return true;
}

bool Parse(const char* a_szText, PosixDescriptor* a_pdesc) {
    std::string text = a_szText;
    size_t pos = 0;
    while (pos < text.size()) {
        if (pos + 1 >= text.size() || text[pos + 1] != ':') return false;
        char section = text[pos];
        pos += 2;
        if (section == 'O' || section == 'G') {
            while (pos < text.size() && !(pos + 1 < text.size() && text[pos + 1] == ':' && std::strchr("OGDS", text[pos])))
                ++pos;
            continue;
        }
        if (section != 'D' && section != 'S') return false;
        if (section == 'D') a_pdesc->bDacl = true;
        while (pos < text.size() && text[pos] != '(' && text[pos + 1] != ':') ++pos;  // flags such as P, AI
        while (pos < text.size() && text[pos] == '(') {
            size_t close = text.find(')', pos);
            if (close == std::string::npos) return false;
            if (!ParseEntry(text.substr(pos + 1, close - pos - 1), section == 'D', a_pdesc)) return false;
            pos = close + 1;
        }
        if (pos < text.size() && !(pos + 1 < text.size() && text[pos + 1] == ':')) return false;
    }
    return true;
}

std::string ProcFdPath(int a_fd) { return "/proc/self/fd/" + std::to_string(a_fd); }

}  // namespace

bool SecurityDescriptorFromText(const char* a_szText, void** a_ppvDescriptor) {
    if (!a_szText || !a_ppvDescriptor) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    *a_ppvDescriptor = nullptr;
    auto* pdesc = new PosixDescriptor;
    if (!Parse(a_szText, pdesc)) {
        delete pdesc;
        SetLastError(1336);  // ERROR_INVALID_ACL
        return false;
    }
    *a_ppvDescriptor = pdesc;
    SetLastError(ERR_SUCCESS);
    return true;
}

void SecurityDescriptorFree(void* a_pvDescriptor) { delete static_cast<PosixDescriptor*>(a_pvDescriptor); }

bool ApplySecurityToFd(int a_fd, const void* a_pvDescriptor) {
    auto* pdesc = static_cast<const PosixDescriptor*>(a_pvDescriptor);
    if (!pdesc || !pdesc->bDacl) {
        SetLastError(1336);
        return false;
    }
    mode_t others = pdesc->modeOthers & 7;
    mode_t mode = 0700 | (others << 3) | others;
    // fchmod, so that the umask does not narrow the rights.
    if (::fchmod(a_fd, mode) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat st;
    if (pdesc->bInherit && ::fstat(a_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char text[64];
        const char* r = (others & 4) ? "r" : "-";
        const char* w = (others & 2) ? "w" : "-";
        const char* x = (others & 1) ? "x" : "-";
        std::snprintf(text, sizeof(text), "u::rwx,g::%s%s%s,o::%s%s%s", r, w, x, r, w, x);
        acl_t acl = ::acl_from_text(text);
        if (!acl) {
            SetLastErrorFromErrno();
            return false;
        }
        // The descriptor's /proc name reaches this very directory, never a link.
        int rc = ::acl_set_file(ProcFdPath(a_fd).c_str(), ACL_TYPE_DEFAULT, acl);
        int saved = errno;
        ::acl_free(acl);
        // A file system without ACLs keeps the mode alone.
        if (rc != 0 && saved != ENOTSUP && saved != EOPNOTSUPP) {
            errno = saved;
            SetLastErrorFromErrno();
            return false;
        }
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

namespace {

// The folder a path names, reached through the safe walk: rights are for
// folders, so a file (perhaps another account's, linked in under this name)
// never gets them. -1 with the last error set.
int OpenFolderForRights(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_INVALID_PARAMETER);
        return -1;
    }
    int fd = OpenDirectoryPath(a_szPath);
    if (fd < 0) SetLastErrorFromErrno();
    return fd;
}

}  // namespace

bool SecurityApplyToPath(const char* a_szPath, const void* a_pvDescriptor, bool a_bLabel) {
    (void)a_bLabel;  // integrity labels have no Linux meaning
    if (!a_pvDescriptor) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int fd = OpenFolderForRights(a_szPath);
    if (fd < 0) return false;
    bool ok = ApplySecurityToFd(fd, a_pvDescriptor);
    ::close(fd);
    return ok;
}

bool SecurityTakeFolder(const char* a_szPath) {
    int fd = OpenFolderForRights(a_szPath);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    uid_t self = ::geteuid();
    // Another account's folder stays its owner's to narrow or empty whatever
    // rights we give it: root makes it its own, anyone else leaves it be.
    if (ok && st.st_uid != self && st.st_uid != 0) {
        if (self == 0) {
            ok = ::fchown(fd, 0, ::getegid()) == 0;
        } else {
            errno = EACCES;
            ok = false;
        }
    }
    if (!ok) SetLastErrorFromErrno();
    else SetLastError(ERR_SUCCESS);
    ::close(fd);
    return ok;
}

bool SecurityDependsOnOsVersion() { return false; }

void ReleaseModuleReference(const char*) {}

std::string SecurityDescribe(const char* a_szPath) {
    struct stat st;
    if (!a_szPath || ::lstat(a_szPath, &st) != 0) return "";
    char mode[32];
    std::snprintf(mode, sizeof(mode), "mode:%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::string out = mode;
    acl_t acl = ::acl_get_file(a_szPath, ACL_TYPE_DEFAULT);
    if (acl && ::acl_entries(acl) > 0) {
        char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
        if (text) {
            out += " default:";
            out += text;
            ::acl_free(text);
        }
    }
    if (acl) ::acl_free(acl);
    return out;
}

}  // namespace osplat
