// Directory creation, tree copy, the read-only attribute, the access
// template hand-off and the 32-bit redirection switch.
#define OS_LOG_UNIT "os_cosfiledir"  // the unit name its log lines have always carried
#include <cstring>
#include <string>
#include <vector>

#include "os/system/identify.h"
#include "os/system/security.h"
#include "os/file/file.h"
#include "os/file/file_error_impl.h"
#include "os/file/folder_hook_impl.h"
#include "os/log/log.h"
#include "os/platform/dir.h"
#include "os/platform/error.h"
#include "os/platform/fileops.h"
#include "os/platform/path.h"
#include "os/string/sstr.h"
#include "os/time/time.h"

namespace {

using osplat::IsPathSeparator;

// The part of a normalised path that is taken as it is: a drive with its
// separator, a network server and share, or the leading separators.
size_t RootLength(const char* a_szPath) {
    size_t length = OsPathDriveLength(a_szPath);
    if (length) {
        while (IsPathSeparator(a_szPath[length])) ++length;
        return length;
    }
    if (IsPathSeparator(a_szPath[0]) && IsPathSeparator(a_szPath[1]) && OsPathSeparator() == '\\') {
        length = 2;
        for (int component = 0; component < 2 && a_szPath[length]; ++component) {
            while (a_szPath[length] && !IsPathSeparator(a_szPath[length])) ++length;
            while (IsPathSeparator(a_szPath[length])) ++length;
        }
        return length;
    }
    while (IsPathSeparator(a_szPath[length])) ++length;
    return length;
}

bool IsDirectory(const char* a_szPath) {
    OsFileInfo info{};
    bool found = OsFileFindFirst(a_szPath, &info) == EOSSTS_SUCCESS && info.u32OsFileType == EOSFILETYPE_DIRECTORY;
    OsFileFindClose(&info);
    return found;
}

OsFileFolderHook s_pfnFolderHook = nullptr;

void* s_pvWow64Saved = nullptr;
bool s_bWow64Off = false;

}  // namespace

OsFileFolderHook OsFileSetFolderHook(OsFileFolderHook a_pfnHook) {
    OsFileFolderHook previous = s_pfnFolderHook;
    s_pfnFolderHook = a_pfnHook;
    return previous;
}

OsFileFolderHook osfile::FolderHook() { return s_pfnFolderHook; }

EOSSTS OsFileCreateDirectory(const char* a_szPath, const osplat::SecurityAttributes* a_psecurityattributes,
                             uint32_t* a_pu32Error) {
    if (a_pu32Error) *a_pu32Error = 0;
    if (!a_szPath) {
        OSLOG(OS_LOG_ERROR, "a_szDirectory is NULL...");
        return EOSSTS_FAILURE;
    }
    // Only a directory of that name counts as already there; a plain file
    // in its place is a failure to create.
    if (IsDirectory(a_szPath)) return EOSSTS_ALREADYEXISTS;
    OSLOG_ENABLED(OS_LOG_INFO, "Creating directory...<%s>", a_szPath);
    char szPath[OS_PATH_SIZE];
    if (OsFilePathCopy(szPath, sizeof(szPath), a_szPath) != EOSSTS_SUCCESS) return EOSSTS_FAILURE;
    if (!*szPath) return EOSSTS_SUCCESS;
    // With a hook registered each folder made is told, as mkdir -p -v would,
    // also when a failure part way made only those above.
    OsFileFolderHook hook = s_pfnFolderHook;
    std::vector<std::string> made;
    bool ok = osplat::CreateDirectories(szPath, RootLength(szPath), a_psecurityattributes, hook ? &made : nullptr);
    uint32_t u32Error = ok ? 0 : osplat::GetLastError();
    for (const std::string& folder : made) hook(EOSFOLDEREVENT_CREATED, folder.c_str());
    osplat::SetLastError(0);
    if (ok) return EOSSTS_SUCCESS;
    if (a_pu32Error) *a_pu32Error = u32Error;
    return osfile::StatusFromError(u32Error);
}

void OsFileCopyDirectory(const char* a_szSource, const char* a_szDestination, bool a_bRecursive) {
    if (!a_szSource || !a_szDestination) return;
    OsFileCreateDirectory(a_szDestination);
    char szPattern[OS_PATH_SIZE];
    if (OsFilePathCopy(szPattern, sizeof(szPattern), a_szSource) != EOSSTS_SUCCESS ||
        OsFilePathAppend(szPattern, sizeof(szPattern), "*") != EOSSTS_SUCCESS)
        return;
    OsFileInfo info{};
    for (EOSSTS eossts = OsFileFindFirst(szPattern, &info); eossts == EOSSTS_SUCCESS; eossts = OsFileFindNext(&info)) {
        char szTarget[OS_PATH_SIZE];
        if (OsFilePathCopy(szTarget, sizeof(szTarget), a_szDestination) != EOSSTS_SUCCESS ||
            OsFilePathAppend(szTarget, sizeof(szTarget), info.szName) != EOSSTS_SUCCESS)
            continue;
        if (info.u32OsFileType != EOSFILETYPE_DIRECTORY) {
            OsFileCopy(info.szPath, szTarget);
        } else if (a_bRecursive && std::strcmp(info.szName, ".") != 0 && std::strcmp(info.szName, "..") != 0) {
            OsFileCreateDirectory(szTarget);
            OsFileCopyDirectory(info.szPath, szTarget, true);
        }
    }
    OsFileFindClose(&info);
}

EOSSTS SetFileAccess(const char* a_szFilename, int32_t a_i32Access, bool a_bRecursive, int32_t a_i32Depth) {
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    char szPath[OS_PATH_SIZE];
    SStrCpy(szPath, sizeof(szPath), a_szFilename);
    for (size_t length = std::strlen(szPath); length && IsPathSeparator(szPath[length - 1]); --length)
        szPath[length - 1] = '\0';
    OsFileInfo info{};
    if (!*szPath || OsFileFindFirst(szPath, &info) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Can't find file to set its access: %s", szPath);
        OsFileFindClose(&info);
        return EOSSTS_NOTFOUND;
    }
    bool bDirectory = info.u32OsFileType == EOSFILETYPE_DIRECTORY;
    OsFileFindClose(&info);
    if (a_bRecursive && bDirectory) {
        char szPattern[OS_PATH_SIZE];
        SStrCpy(szPattern, sizeof(szPattern), szPath);
        if (OsFilePathAppend(szPattern, sizeof(szPattern), "*") == EOSSTS_SUCCESS) {
            for (EOSSTS eossts = OsFileFindFirst(szPattern, &info); eossts == EOSSTS_SUCCESS;
                 eossts = OsFileFindNext(&info)) {
                if (std::strcmp(info.szName, ".") == 0 || std::strcmp(info.szName, "..") == 0) continue;
                SetFileAccess(info.szPath, a_i32Access, true, a_i32Depth + 1);
            }
            OsFileFindClose(&info);
        }
    }
    if (a_i32Access != EOSFILEACCESS_READ && a_i32Access != EOSFILEACCESS_READWRITE) {
        OSLOG_ENABLED(OS_LOG_INFO, "Invalid file access for SetFileAccess: %d", static_cast<int>(a_i32Access));
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::SetReadOnly(szPath, a_i32Access == EOSFILEACCESS_READ)) {
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    osplat::SetLastError(0);
    if (a_i32Depth == 0 && GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0) >= 10) OsSleep(1);
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileApplyAccessTemplate(const char* a_szPath, int32_t a_i32Access, uint32_t* a_pu32Error) {
    EOSSTS eossts = SetDirectorySecurity(a_szPath, a_i32Access, a_pu32Error);
    if (eossts == EOSSTS_SUCCESS && a_i32Access == 3 && s_pfnFolderHook) s_pfnFolderHook(EOSFOLDEREVENT_SECURED, a_szPath);
    return eossts;
}

EOSSTS OsFileWow64Redirection(int32_t a_i32On) {
    if (GetInfoInt(OS_CFGINFO_CPU_MACHINEBITS, 0) == 32 || GetInfoInt(OS_CFGINFO_CPU_PROCESSBITS, 0) == 64)
        return EOSSTS_SUCCESS;
    if (!osplat::Wow64RedirectionAvailable()) {
        OSLOG(OS_LOG_ASSERT, "Can't get our redirector functions...");
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    if (a_i32On == 0) {
        s_pvWow64Saved = nullptr;
        if (!osplat::Wow64RedirectionOff(&s_pvWow64Saved)) {
            OSLOG(OS_LOG_ASSERT, "Wow64DisableWow64FsRedirection failed...");
            osplat::SetLastError(0);
            return EOSSTS_FAILURE;
        }
        s_bWow64Off = true;
        osplat::SetLastError(0);
        return EOSSTS_SUCCESS;
    }
    if (!s_bWow64Off) {
        OSLOG_ENABLED(OS_LOG_INFO, "Attempt to turn redirection on without having turned it off first...");
        return EOSSTS_SUCCESS;
    }
    bool ok = osplat::Wow64RedirectionRevert(s_pvWow64Saved);
    s_pvWow64Saved = nullptr;
    osplat::SetLastError(0);
    if (!ok) {
        OSLOG(OS_LOG_ASSERT, "Wow64RevertWow64FsRedirection failed...");
        return EOSSTS_FAILURE;
    }
    s_bWow64Off = false;
    return EOSSTS_SUCCESS;
}
