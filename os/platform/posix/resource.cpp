/*
 * Reads named blobs stored at the end of a file, where a trailer of fixed size holds the table
 * that describes them. ResOpenFile loads the table and all blob bytes into memory and closes the
 * file, so ResFind and ResEnumNames do no input or output. Pointers handed out by ResFind lead
 * into that memory and end with ResClose. ResFileVersion goes through open, find and close in one
 * call. Changing resources in place is not supported; a finished file can be put over another with
 * ResReplaceFile.
 */
#include "os/platform/resource.h"

#include "os/platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/restable.h"

namespace osplat {

namespace {

constexpr uint32_t ERR_INVALID_DATA = 13;
constexpr uint32_t ERR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr uint32_t ERR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr char kVersionBlob[] = "FILEVERSION";

// Fills the whole buffer or fails, going on after short reads and interrupts. The end of the file
// sets no errno, so EIO is set to give the caller a reason.
bool ReadAt(int a_fd, void* a_pv, size_t a_size, uint64_t a_u64Offset) {
    auto* p = static_cast<uint8_t*>(a_pv);
    while (a_size) {
        ssize_t got = ::pread(a_fd, p, a_size, static_cast<off_t>(a_u64Offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        p += got;
        a_size -= static_cast<size_t>(got);
        a_u64Offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

// The table of a file and the bytes of its blobs.
struct ResModule {
    ResTable table;
    // Table offsets count from the start of the file, so the base is subtracted to index here:
    // with base 1000, offset 1300 is blobs[300].
    std::vector<uint8_t> blobs;  // the file from the base up to the trailer
};

ResModule* ResOpenFile(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = ::open(a_szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    struct stat st;
    bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        if (stated) errno = EACCES;
        SetLastErrorFromErrno();
        ::close(fd);
        return nullptr;
    }
    // The parentheses zero the table, so a file too short for a trailer opens as a module with a
    // count of 0.
    auto* module = new (std::nothrow) ResModule();
    if (!module) {
        ::close(fd);
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    bool ok = true;
    if (size >= RESTABLE_TRAILER_SIZE) {
        uint8_t trailer[RESTABLE_TRAILER_SIZE];
        ok = ReadAt(fd, trailer, sizeof(trailer), size - RESTABLE_TRAILER_SIZE);
        if (ok) {
            ResTableState state = ResTableParse(trailer, size, &module->table);
            if (state == ResTableState::Corrupt) {
                // An errno of 0 marks a corrupt table, which has no system error of its own; it
                // becomes ERR_INVALID_DATA below.
                errno = 0;
                ok = false;
            } else if (module->table.u32Count) {
                // What lies between the base and the trailer. It is loaded only when the table has
                // entries.
                uint64_t length = size - RESTABLE_TRAILER_SIZE - module->table.u64Base;
                // A failed allocation is turned into ENOMEM so that it leaves by the common path,
                // which closes the file and deletes the module.
                try {
                    module->blobs.resize(static_cast<size_t>(length));
                } catch (...) {
                    errno = ENOMEM;
                    ok = false;
                }
                if (ok && length) ok = ReadAt(fd, module->blobs.data(), static_cast<size_t>(length), module->table.u64Base);
            }
        }
    }
    // Saved before close and delete, either of which may change errno.
    int saved = errno;
    ::close(fd);
    if (!ok) {
        delete module;
        if (saved == 0) SetLastError(ERR_INVALID_DATA);
        else {
            errno = saved;
            SetLastErrorFromErrno();
        }
        return nullptr;
    }
    SetLastError(ERR_SUCCESS);
    return module;
}

ResModule* ResOpenSelf() { return ResOpenFile("/proc/self/exe"); }

void ResClose(ResModule* a_presmodule) { delete a_presmodule; }

bool ResFind(ResModule* a_presmodule, const char* a_szName, const void** a_ppvData, uint32_t* a_pu32Size,
             ResStep* a_presstep) {
    // A blob of size 0 gets the address of this byte, so the data pointer is never null on
    // success.
    static const uint8_t empty = 0;
    if (a_presstep) *a_presstep = ResStep::Find;
    if (!a_presmodule || !a_szName || !a_ppvData || !a_pu32Size) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int index = ResTableFind(a_presmodule->table, a_szName);
    if (index < 0) {
        // An empty table reports the type as missing; a table with other names reports only the
        // name.
        SetLastError(a_presmodule->table.u32Count ? ERR_RESOURCE_NAME_NOT_FOUND : ERR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    const ResTableEntry& entry = a_presmodule->table.entry[index];
    uint64_t start = entry.u64Offset - a_presmodule->table.u64Base;  // inside blobs: checked by the parser
    *a_ppvData = entry.u64Size ? a_presmodule->blobs.data() + start : &empty;
    *a_pu32Size = static_cast<uint32_t>(entry.u64Size);
    if (a_presstep) *a_presstep = ResStep::None;
    SetLastError(ERR_SUCCESS);
    return true;
}

// Calls back in table order. A callback that returns false ends the walk early, and the result is
// still true.
bool ResEnumNames(ResModule* a_presmodule, ResNameCallback a_pfnName, void* a_pvContext) {
    if (!a_presmodule || !a_pfnName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    if (a_presmodule->table.u32Count == 0) {
        SetLastError(ERR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    for (uint32_t i = 0; i < a_presmodule->table.u32Count; ++i)
        if (!a_pfnName(a_presmodule->table.entry[i].szName, a_pvContext)) break;
    SetLastError(ERR_SUCCESS);
    return true;
}

bool ResFileVersion(const char* a_szPath, uint32_t* a_pu32High, uint32_t* a_pu32Low) {
    ResModule* module = a_szPath ? ResOpenFile(a_szPath) : ResOpenSelf();
    // The error set by the failed open stays in place, unlike a missing or malformed version,
    // which is reported as a name not found.
    if (!module) return false;
    const void* data = nullptr;
    uint32_t size = 0;
    bool ok = ResFind(module, kVersionBlob, &data, &size, nullptr);
    uint32_t parts[4] = {};
    if (ok) {
        // One to four dotted decimal numbers of at most 65535, then optional
        // white space.
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        int count = 0;
        while (ok && count < 4) {
            uint32_t value = 0;
            int digits = 0;
            // Six digits keep value at 999999 or less, so it cannot overflow before the range
            // check. A seventh digit is left unread and refused after the loop.
            while (p < end && *p >= '0' && *p <= '9' && digits < 6) {
                value = value * 10 + static_cast<uint32_t>(*p++ - '0');
                ++digits;
            }
            if (digits == 0 || value > 0xFFFF) ok = false;
            else parts[count++] = value;
            // A dot is taken only when another number may follow. "1." fails for want of digits,
            // and "1.2.3.4.5" stops at the fourth dot, which is refused below.
            if (p < end && *p == '.' && count < 4) ++p;
            else break;
        }
        while (ok && p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        // A terminator ends the text, and bytes after it are not looked at.
        if (ok && p < end && *p != '\0') ok = false;
    }
    // Closed only after parsing, since p and end point into the module.
    ResClose(module);
    if (!ok) {
        SetLastError(ERR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    if (a_pu32High) *a_pu32High = (parts[0] << 16) | parts[1];
    if (a_pu32Low) *a_pu32Low = (parts[2] << 16) | parts[3];
    SetLastError(ERR_SUCCESS);
    return true;
}

bool ResSystemUpdateAvailable() { return false; }

// Fails at its first step, in line with ResSystemUpdateAvailable.
bool ResSystemUpdate(const char*, const char*, const void*, uint32_t, ResUpdateStep* a_presupdatestep) {
    if (a_presupdatestep) *a_presupdatestep = ResUpdateStep::Begin;
    SetLastError(ERR_NOT_SUPPORTED);
    return false;
}

// a_szTemp must lie in the target's folder, because ReplaceCommit takes only its last component
// and looks that up there. It must also be a regular file owned by the effective user.
bool ResReplaceFile(const char* a_szTemp, const char* a_szTarget) {
    // The old file's mode, owner and access list go to the new one.
    return ReplaceCommit(a_szTemp, a_szTarget);
}

}  // namespace osplat
