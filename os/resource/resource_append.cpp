// Writing the appended resource table of a file. The file is never rewritten
// in place: the new content goes to a temporary file beside it, which then
// replaces the original in one rename, so a failed write leaves the original
// untouched.
#define OS_LOG_UNIT "os_cosresappend"  // the unit name its log lines have always carried
#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/path.h"
#include "os/platform/resource.h"
#include "os/platform/restable.h"
#include "os/resource/resource.h"
#include "os/resource/resource_impl.h"
#include "os/string/sstr.h"

namespace {

using osplat::RESTABLE_ENTRIES;
using osplat::RESTABLE_TRAILER_SIZE;
using osplat::ResTable;

// The directory that holds a file, for its temporary sibling.
void DirectoryOf(const char* a_szFilename, char* a_szDirectory, uint32_t a_u32Size) {
    SStrCpy(a_szDirectory, a_u32Size, a_szFilename);
    size_t length = 0;
    OsFilePathSplit(a_szDirectory, &length, nullptr);
    if (length > 0 && length > static_cast<size_t>(OsPathDriveLength(a_szDirectory))) {
        a_szDirectory[length] = '\0';
    } else if (a_szDirectory[length] == OsPathSeparator()) {
        a_szDirectory[length + 1] = '\0';  // the root itself
    } else {
        SStrCpy(a_szDirectory, a_u32Size, ".");
    }
}

bool WriteAll(COsFile& a_osfile, const void* a_pv, uint32_t a_u32Size) {
    if (a_u32Size == 0) return true;
    uint32_t written = 0;
    return a_osfile.Write(a_pv, a_u32Size, &written) == EOSSTS_SUCCESS && written == a_u32Size;
}

}  // namespace

EOSSTS COsResourceImpl::UpdateAppend(const char* a_szFilename, const char* a_szResourceName, uint32_t a_u32Size,
                                     const void* a_pvData) {
    if (std::strlen(a_szResourceName) > OS_RESOURCE_TABLENAME_MAX) {
        OSLOG(OS_LOG_ERROR, "a_szResourceName too long...<%s>", a_szResourceName);
        return EOSSTS_INVALIDARG;
    }

    // The whole file, read under the same open and share modes as a rewrite
    // in place would use, so that a file that cannot be written is refused
    // before anything is made.
    uint8_t* buffer = nullptr;
    uint32_t filesize = 0;
    {
        COsFile osfileBinary;
        if (osfileBinary.Open(a_szFilename, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE) !=
            EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "osfileBinary.Open...<%s>", a_szFilename);
            return EOSSTS_FAILURE;
        }
        uint64_t size64 = 0;
        if (osfileBinary.Size64(&size64) != EOSSTS_SUCCESS || size64 > UINT32_MAX - 1) {
            OSLOG(OS_LOG_ERROR, "osfileBinary.Read failed...<%s>", a_szFilename);
            return EOSSTS_FAILURE;
        }
        filesize = static_cast<uint32_t>(size64);
        buffer = static_cast<uint8_t*>(OSMEMALLOC(filesize + 1));
        if (!buffer) {
            OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...<%s>", a_szFilename);
            return EOSSTS_FAILURE;
        }
        uint32_t got = 0;
        if (filesize && (osfileBinary.Read(buffer, filesize, &got) != EOSSTS_SUCCESS || got != filesize)) {
            OSLOG(OS_LOG_ERROR, "osfileBinary.Read failed...<%s>", a_szFilename);
            OSMEMFREE(buffer);
            return EOSSTS_FAILURE;
        }
    }

    // The old table; a tagged trailer that does not describe this file is
    // refused, since copying its blobs would read outside the file.
    ResTable table;
    osplat::ResTableState state = osplat::ResTableParseImage(buffer, filesize, &table);
    if (state == osplat::ResTableState::Corrupt) {
        OSLOG(OS_LOG_ERROR, "resource table corrupt...<%s>", a_szFilename);
        OSMEMFREE(buffer);
        return EOSSTS_INVALIDARG;
    }
    if (state == osplat::ResTableState::None) {
        table.u32Count = 0;
        table.u64Base = filesize;
    }

    bool hasdata = a_pvData && a_u32Size > 0;
    int target = osplat::ResTableFind(table, a_szResourceName);
    if (target >= 0 && !hasdata) {
        // Removed: the entries below move up so the used ones stay contiguous.
        for (uint32_t i = static_cast<uint32_t>(target); i + 1 < table.u32Count; ++i) table.entry[i] = table.entry[i + 1];
        --table.u32Count;
        target = -1;
    } else if (target < 0 && hasdata) {
        if (table.u32Count >= RESTABLE_ENTRIES) {
            OSLOG(OS_LOG_ERROR, "no free slots...");
            OSMEMFREE(buffer);
            return EOSSTS_FAILURE;
        }
        target = static_cast<int>(table.u32Count++);
        std::memset(&table.entry[target], 0, sizeof(table.entry[target]));
        SStrCpy(table.entry[target].szName, osplat::RESTABLE_NAME_SIZE, a_szResourceName);
    } else if (target < 0) {
        // Nothing to remove and nothing to add: the file stays as it is.
        OSMEMFREE(buffer);
        Unload();
        FindClose();
        return EOSSTS_SUCCESS;
    }

    char directory[OS_PATH_SIZE];
    char temp[OS_PATH_SIZE];
    DirectoryOf(a_szFilename, directory, sizeof(directory));
    if (OsFileGetTempName(directory, temp, "res", sizeof(temp)) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szFilename);
        OSMEMFREE(buffer);
        return EOSSTS_FAILURE;
    }

    bool ok = true;
    {
        COsFile osfileBinary;
        ok = osfileBinary.Open(temp, EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE) ==
             EOSSTS_SUCCESS;
        ok = ok && WriteAll(osfileBinary, buffer, static_cast<uint32_t>(table.u64Base));
        // Blobs in entry order from 62 downward; the offsets follow them.
        uint64_t running = table.u64Base;
        for (uint32_t i = 0; ok && i < table.u32Count; ++i) {
            osplat::ResTableEntry& entry = table.entry[i];
            if (static_cast<int>(i) == target) {
                ok = WriteAll(osfileBinary, a_pvData, a_u32Size);
                entry.u64Size = a_u32Size;
            } else {
                ok = WriteAll(osfileBinary, buffer + entry.u64Offset, static_cast<uint32_t>(entry.u64Size));
            }
            entry.u64Offset = running;
            running += entry.u64Size;
            if (running > UINT32_MAX) ok = false;
        }
        if (ok && table.u32Count > 0) {
            uint8_t trailer[RESTABLE_TRAILER_SIZE];
            osplat::ResTableEncode(table, trailer);
            ok = WriteAll(osfileBinary, trailer, sizeof(trailer));
        }
        ok = ok && osfileBinary.FlushFileBuffers() == EOSSTS_SUCCESS;
        if (osfileBinary.Close() != EOSSTS_SUCCESS) ok = false;
    }
    OSMEMFREE(buffer);
    if (!ok) {
        OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szFilename);
        OsFileDelete(temp, EOSFILETYPE_FILE, false);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    if (!osplat::ResReplaceFile(temp, a_szFilename)) {
        OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szFilename);
        OsFileDelete(temp, EOSFILETYPE_FILE, false);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    osplat::SetLastError(0);
    Unload();
    FindClose();
    return EOSSTS_SUCCESS;
}
