// Directory search over OsFileInfo, the existence test and the delete.
#define OS_LOG_UNIT "os_cosfilefind"  // the unit name its log lines have always carried
#include <cstring>
#include <string>
#include <vector>

#include "os/file/file.h"
#include "os/file/folder_hook_impl.h"
#include "os/log/log.h"
#include "os/platform/dir.h"
#include "os/platform/error.h"
#include "os/platform/fileops.h"
#include "os/platform/fs.h"
#include "os/platform/path.h"
#include "os/string/sstr.h"

namespace {

// A search for names alone leaves size, access and times zero on every
// system, including one whose listing happens to carry them.
void FillInfo(const osplat::DirEntry& a_entry, OsFileInfo* a_pinfo, bool a_bNamesOnly) {
    SStrCpy(a_pinfo->szName, sizeof(a_pinfo->szName), a_entry.name.c_str());
    SStrCpy(a_pinfo->szNameLower, sizeof(a_pinfo->szNameLower), a_entry.name.c_str());
    for (char* p = a_pinfo->szNameLower; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    a_pinfo->u32OsFileType = a_entry.bDirectory ? EOSFILETYPE_DIRECTORY
                             : a_entry.bSystem  ? EOSFILETYPE_SYSTEM
                                                : EOSFILETYPE_FILE;
    if (a_bNamesOnly) {
        a_pinfo->u32Size = 0;
        a_pinfo->u32OsFileAccess = 0;
        a_pinfo->ostimerecordAccessed = {};
        a_pinfo->ostimerecordModified = {};
        return;
    }
    a_pinfo->u32Size = static_cast<uint32_t>(a_entry.u64Size & 0xFFFFFFFFu);
    a_pinfo->u32OsFileAccess = a_entry.bReadOnly ? EOSFILEACCESS_READ : EOSFILEACCESS_READWRITE;
    OsFileTimeToRecord(a_entry.u64AccessTime, &a_pinfo->ostimerecordAccessed);
    OsFileTimeToRecord(a_entry.u64WriteTime, &a_pinfo->ostimerecordModified);
}

// The search's kind, for the entries after the first. The record has no
// field for it, so the search handle carries it beside the system's search.
struct FindHandle {
    osplat::DirSearch* psearch;
    bool bNamesOnly;
};

FindHandle* Handle(const OsFileInfo* a_pinfo) { return static_cast<FindHandle*>(a_pinfo->hFind); }

void CloseSearch(OsFileInfo* a_pinfo) {
    FindHandle* handle = Handle(a_pinfo);
    osplat::DirSearchClose(handle->psearch);
    delete handle;
    a_pinfo->hFind = nullptr;
}

// Links met by a logged delete are written as the nested deletes would be.
void LogVisit(void*, const char* a_szPath, bool a_bDirectory) {
    OSLOG_ENABLED(OS_LOG_INFO, "Delete: <%s> %d %d", a_szPath,
          static_cast<int>(a_bDirectory ? EOSFILETYPE_DIRECTORY : EOSFILETYPE_FILE), 1);
}

EOSSTS FindFirst(const char* a_szFilename, OsFileInfo* a_posfileinfo, bool a_bNamesOnly) {
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_posfileinfo) {
        OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
        return EOSSTS_INVALIDARG;
    }
    std::memset(a_posfileinfo, 0, sizeof(*a_posfileinfo));
    char szPattern[OS_PATH_SIZE];
    // A pattern that does not fit is not searched at all: a cut-down pattern
    // could name something else (a drive root, the current directory).
    if (OsFilePathCopy(szPattern, sizeof(szPattern), a_szFilename) != EOSSTS_SUCCESS || !*szPattern) {
        osplat::SetLastError(0);
        return EOSSTS_NOTFOUND;
    }
    size_t length = std::strlen(szPattern);
    if (length > 1 && szPattern[length - 1] == OsPathSeparator()) szPattern[length - 1] = '\0';

    osplat::DirEntry entry;
    osplat::DirSearch* psearch = osplat::DirSearchOpen(
        szPattern, &entry, a_bNamesOnly ? osplat::DirDetail::Names : osplat::DirDetail::Full);
    if (!psearch) {
        osplat::SetLastError(0);
        return EOSSTS_NOTFOUND;
    }
    a_posfileinfo->hFind = new FindHandle{psearch, a_bNamesOnly};

    // The directory part of the pattern, or the current directory.
    char szDirectory[OS_PATH_SIZE];
    SStrCpy(szDirectory, sizeof(szDirectory), szPattern);
    char* last = std::strrchr(szDirectory, OsPathSeparator());
    if (last) last[1] = '\0';
    else SStrPrintf(szDirectory, sizeof(szDirectory), ".%c", OsPathSeparator());
    SStrCat(szDirectory, sizeof(szDirectory), entry.name.c_str());

    std::string full;
    if (*szDirectory && osplat::FullPath(szDirectory, &full)) SStrCpy(a_posfileinfo->szPath, OS_PATH_SIZE, full.c_str());
    // "." and ".." stay distinct from the directory the full path folds them into.
    if (entry.name == "." || entry.name == "..") {
        size_t pathLength = std::strlen(a_posfileinfo->szPath);
        if (pathLength && a_posfileinfo->szPath[pathLength - 1] == OsPathSeparator())
            a_posfileinfo->szPath[pathLength - 1] = '\0';
        char szSuffix[4];
        SStrPrintf(szSuffix, sizeof(szSuffix), "%c%s", OsPathSeparator(), entry.name.c_str());
        SStrCat(a_posfileinfo->szPath, OS_PATH_SIZE, szSuffix);
    }
    FillInfo(entry, a_posfileinfo, a_bNamesOnly);
    osplat::SetLastError(0);
    return EOSSTS_SUCCESS;
}

}  // namespace

EOSSTS OsFileFindFirst(const char* a_szFilename, OsFileInfo* a_posfileinfo) {
    return FindFirst(a_szFilename, a_posfileinfo, false);
}

EOSSTS OsFileFindFirstNames(const char* a_szFilename, OsFileInfo* a_posfileinfo) {
    return FindFirst(a_szFilename, a_posfileinfo, true);
}

EOSSTS OsFileFindNext(OsFileInfo* a_posfileinfo) {
    if (!a_posfileinfo) {
        OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_posfileinfo->hFind) return EOSSTS_NOTFOUND;
    osplat::DirEntry entry;
    if (!osplat::DirSearchNext(Handle(a_posfileinfo)->psearch, &entry)) {
        osplat::SetLastError(0);
        CloseSearch(a_posfileinfo);
        return EOSSTS_NOTFOUND;
    }
    char* last = std::strrchr(a_posfileinfo->szPath, OsPathSeparator());
    if (!last) {
        OSLOG(OS_LOG_ASSERT, "szToken is null...");
        CloseSearch(a_posfileinfo);
        return EOSSTS_NOTFOUND;
    }
    last[1] = '\0';
    SStrCat(a_posfileinfo->szPath, OS_PATH_SIZE, entry.name.c_str());
    FillInfo(entry, a_posfileinfo, Handle(a_posfileinfo)->bNamesOnly);
    osplat::SetLastError(0);
    return EOSSTS_SUCCESS;
}

EOSSTS OsFileFindClose(OsFileInfo* a_posfileinfo) {
    if (!a_posfileinfo) {
        OSLOG(OS_LOG_ERROR, "a_posfileinfo is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (a_posfileinfo->hFind) CloseSearch(a_posfileinfo);
    std::memset(a_posfileinfo, 0, sizeof(*a_posfileinfo));
    return EOSSTS_SUCCESS;
}

bool OsFileExists(const char* a_szPath) {
    if (!a_szPath) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is NULL");
        return false;
    }
    OsFileInfo info{};
    EOSSTS eossts = OsFileFindFirst(a_szPath, &info);
    OsFileFindClose(&info);
    return eossts == EOSSTS_SUCCESS;
}

EOSSTS OsFileDelete(const char* a_szPath, EOSFILETYPE a_eosfiletype, bool a_bRecurse) {
    if (!a_szPath) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    if (std::strchr(a_szPath, '*')) {
        OSLOG_ENABLED(OS_LOG_INFO, "we don't support deleting with wildcards...");
        return EOSSTS_INVALIDARG;
    }
    OSLOG_ENABLED(OS_LOG_INFO, "Delete: <%s> %d %d", a_szPath, static_cast<int>(a_eosfiletype), a_bRecurse ? 1 : 0);
    OsFileInfo info{};
    OsFileFindFirst(a_szPath, &info);
    uint32_t u32Found = info.u32OsFileType;
    bool bReadOnly = info.u32OsFileAccess == EOSFILEACCESS_READ;
    OsFileFindClose(&info);
    if (a_eosfiletype != EOSFILETYPE_ANY && static_cast<uint32_t>(a_eosfiletype) != u32Found) return EOSSTS_FAILURE;

    if (a_eosfiletype == EOSFILETYPE_DIRECTORY) {
        if (a_bRecurse) {
            std::string strFailed;
            osplat::TreeFailure failure = osplat::TreeFailure::None;
            // With a hook registered each folder removed is told, as rm -v would.
            OsFileFolderHook hook = osfile::FolderHook();
            std::vector<std::string> folders;
            osplat::TreeVisit visit = OsLogEnabled() ? LogVisit : nullptr;
            bool removed = osplat::RemoveTree(a_szPath, visit, nullptr, &strFailed, &failure, hook ? &folders : nullptr);
            if (hook)
                for (const std::string& folder : folders) hook(EOSFOLDEREVENT_REMOVED, folder.c_str());
            osplat::SetLastError(0);
            if (removed) return EOSSTS_SUCCESS;
            if (failure == osplat::TreeFailure::DeleteFile) OSLOG_ENABLED(OS_LOG_INFO, "DeleteFile failed...%s", strFailed.c_str());
            else if (failure == osplat::TreeFailure::RemoveDirectory)
                OSLOG_ENABLED(OS_LOG_INFO, "RemoveDirectory failed...%s", strFailed.c_str());
            return EOSSTS_FAILURE;
        }
        // A read-only folder is made writable first; the look above says whether it is.
        if (bReadOnly) osplat::SetReadOnly(a_szPath, false);
        if (!osplat::RemoveEmptyDirectory(a_szPath)) {
            osplat::SetLastError(0);
            OSLOG_ENABLED(OS_LOG_INFO, "RemoveDirectory failed...%s", a_szPath);
            return EOSSTS_FAILURE;
        }
        osplat::SetLastError(0);
        if (OsFileFolderHook hook = osfile::FolderHook()) hook(EOSFOLDEREVENT_REMOVED, a_szPath);
        return EOSSTS_SUCCESS;
    }
    if (a_eosfiletype == EOSFILETYPE_FILE) {
        if (!osplat::DeleteOneFile(a_szPath)) {
            osplat::SetLastError(0);
            OSLOG_ENABLED(OS_LOG_INFO, "DeleteFile failed...%s", a_szPath);
            return EOSSTS_FAILURE;
        }
        osplat::SetLastError(0);
        return EOSSTS_SUCCESS;
    }
    return EOSSTS_FAILURE;
}
