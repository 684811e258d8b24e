// Path strings: normalising, joining, splitting, extensions, full paths,
// move, copy, current directory and temporary names.
#define OS_LOG_UNIT "os_cosfilepath"  // the unit name its log lines have always carried
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/fileops.h"
#include "os/platform/path.h"
#include "os/string/sstr.h"

namespace {


// The first call of OsFileGetTempDirectory creates the directory.
bool s_bTempDirectoryPending = true;

// The store's text, not a copy: the store keeps pointers and may rewrite the text in place.
const char* s_szTempDirectory = nullptr;

bool EndsWithNoCase(const char* a_sz, const char* a_szTail) {
    size_t length = std::strlen(a_sz), tail = std::strlen(a_szTail);
    if (length < tail) return false;
    for (size_t i = 0; i < tail; ++i)
        if (std::tolower(static_cast<unsigned char>(a_sz[length - tail + i])) !=
            std::tolower(static_cast<unsigned char>(a_szTail[i])))
            return false;
    return true;
}

void AddExtension(char* a_szPath, uint32_t a_u32Size, const char* a_szExtension) {
    if (!a_szPath) {
        OSLOG(OS_LOG_ASSERT, "a_szPath is null...");
        return;
    }
    if (std::strlen(a_szPath) < 4 || !EndsWithNoCase(a_szPath, a_szExtension)) SStrCat(a_szPath, a_u32Size, a_szExtension);
    OsFilePathNormalize(a_szPath, OsPathSeparator());
}

}  // namespace

char* OsFilePathNormalize(char* a_szPath, char a_cSeparator) { return osplat::PathNormalize(a_szPath, a_cSeparator); }

EOSSTS OsFilePathCopy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || !a_szSrc) {
        // The line has always shown the source as a number; it stays an int so the text is the same everywhere.
        OSLOG(OS_LOG_ASSERT, "null argument...%p %d", static_cast<void*>(a_szDst),
              static_cast<int>(reinterpret_cast<uintptr_t>(a_szSrc)));
        return EOSSTS_INVALIDARG;
    }
    if (a_u32Size < std::strlen(a_szSrc) + 1) {
        OSLOG(OS_LOG_ASSERT, "buffer overflow...%u <%s>", a_u32Size, a_szSrc);
        if (a_u32Size) *a_szDst = '\0';
        return EOSSTS_BUFFERTOOSMALL;
    }
    std::memmove(a_szDst, a_szSrc, std::strlen(a_szSrc) + 1);
    OsFilePathNormalize(a_szDst, OsPathSeparator());
    return EOSSTS_SUCCESS;
}

EOSSTS OsFilePathAppend(char* a_szPath, uint32_t a_u32Size, const char* a_szAppend) {
    if (!a_szPath || !a_szAppend || a_u32Size == 0) return EOSSTS_INVALIDARG;
    char separator[2] = {OsPathSeparator(), '\0'};
    SStrCat(a_szPath, a_u32Size, separator);
    if (*a_szPath) SStrCat(a_szPath, a_u32Size, a_szAppend);
    OsFilePathNormalize(a_szPath, OsPathSeparator());
    return *a_szPath ? EOSSTS_SUCCESS : EOSSTS_BUFFERTOOSMALL;
}

size_t OsFilePathTrim(char* a_szPath) {
    if (!a_szPath) return 0;
    OsFilePathNormalize(a_szPath, OsPathSeparator());
    size_t length = std::strlen(a_szPath);
    if (length && a_szPath[length - 1] == OsPathSeparator()) a_szPath[length - 1] = '\0';
    return length;
}

void OsFilePathSplit(char* a_szPath, size_t* a_psizeDirectory, char** a_pszFile) {
    if (!a_szPath) return;
    OsFilePathNormalize(a_szPath, OsPathSeparator());
    char* last = std::strrchr(a_szPath, OsPathSeparator());
    if (a_psizeDirectory) *a_psizeDirectory = last ? static_cast<size_t>(last - a_szPath) : 0;
    if (a_pszFile) *a_pszFile = last ? last + 1 : a_szPath;
}

void OsFileAddExeExtension(char* a_szPath, uint32_t a_u32Size) { AddExtension(a_szPath, a_u32Size, ".exe"); }

void OsFileAddDllExtension(char* a_szPath, uint32_t a_u32Size) { AddExtension(a_szPath, a_u32Size, ".dll"); }

EOSSTS OsFileGetFullPath(char* a_szAbsolute, uint32_t a_u32Size, const char* a_szName) {
    if (!a_szAbsolute) {
        OSLOG(OS_LOG_ASSERT, "a_szAbsolute is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szName is null...");
        return EOSSTS_FAILURE;
    }
    std::string full;
    if (!osplat::FullPath(a_szName, &full) || full.size() >= OS_PATH_SIZE || full.size() + 1 > a_u32Size) {
        OSLOG(OS_LOG_ASSERT, "GetFullPathName failed...<%s>", a_szName);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    std::memcpy(a_szAbsolute, full.c_str(), full.size() + 1);
    OsFilePathNormalize(a_szAbsolute, OsPathSeparator());
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileMove(const char* a_szFilename, const char* a_szNewFilename) {
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szNewFilename) {
        OSLOG(OS_LOG_ERROR, "a_szNewFilename is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::MoveName(a_szFilename, a_szNewFilename)) {
        OSLOG(OS_LOG_ERROR, "MoveFileW failed...");
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileCopy(const char* a_szFilename, const char* a_szNewFilename) {
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szNewFilename) {
        OSLOG(OS_LOG_ERROR, "a_szNewFilename is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::CopyNoOverwrite(a_szFilename, a_szNewFilename)) {
        OSLOG_ENABLED(OS_LOG_INFO, "CopyFile failed...");
        OSLOG_ENABLED(OS_LOG_INFO, "src: %s", a_szFilename);
        OSLOG_ENABLED(OS_LOG_INFO, "dst: %s", a_szNewFilename);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileGetCurrentDirectory(char* a_szDirectory, uint32_t a_u32Size) {
    std::string directory;
    if (!a_szDirectory || !osplat::GetCurrentDir(&directory) || directory.size() >= OS_PATH_SIZE) {
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    if (directory.size() > a_u32Size || directory.size() + 1 > a_u32Size) return EOSSTS_BUFFERTOOSMALL;
    std::memcpy(a_szDirectory, directory.c_str(), directory.size() + 1);
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileSetCurrentDirectory(const char* a_szDirectory) {
    if (!a_szDirectory) {
        OSLOG(OS_LOG_ERROR, "a_szDirectory is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::SetCurrentDir(a_szDirectory)) {
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileGetTempName(const char* a_szTempDir, char* a_szTempName, const char* a_szTempPrefix, uint32_t a_u32Size) {
    if (!a_szTempDir) {
        OSLOG(OS_LOG_ERROR, "a_szTempDir is NULL...%d", static_cast<int>(a_u32Size));
        return EOSSTS_INVALIDARG;
    }
    if (!a_szTempName) {
        OSLOG(OS_LOG_ERROR, "a_szTempName is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szTempPrefix) {
        OSLOG(OS_LOG_ERROR, "a_szTempPrefix is NULL...");
        return EOSSTS_INVALIDARG;
    }
    // A name the system could not make is a failure, not an empty success.
    std::string name;
    bool ok = osplat::MakeTempName(a_szTempDir, a_szTempPrefix, &name);
    osplat::SetLastError(0);
    if (!ok || name.size() >= OS_PATH_SIZE || name.size() + 1 > a_u32Size) {
        if (ok) osplat::DeleteOneFile(name.c_str());
        if (a_u32Size) *a_szTempName = '\0';
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    std::memcpy(a_szTempName, name.c_str(), name.size() + 1);
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileGetTempDirectory(char* a_szTempDir, uint32_t a_u32Size) {
    if (!a_szTempDir) {
        OSLOG(OS_LOG_ERROR, "a_szTempDir is null...");
        return EOSSTS_INVALIDARG;
    }
    OsFilePathCopy(a_szTempDir, a_u32Size, s_szTempDirectory ? s_szTempDirectory : "");
    if (s_bTempDirectoryPending) {
        s_bTempDirectoryPending = false;
        if (*a_szTempDir) OsFileCreateDirectory(a_szTempDir);
    }
    return EOSSTS_SUCCESS;
}

void OsFileSetTempDirectory(const char* a_szDirectory) { s_szTempDirectory = a_szDirectory; }
