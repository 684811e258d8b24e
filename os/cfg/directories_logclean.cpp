// The log lock file that marks a log directory in use, and the cleaning of
// older log directories by the environment owner.
#define OS_LOG_UNIT "os_coslogclean"  // the unit name its log lines have always carried
#include <cstdlib>
#include <cstring>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/path.h"
#include "os/string/sstr.h"
#include "os/time/time.h"

namespace {

using osplat::IsPathSeparator;

constexpr int kCandidates = 16;
constexpr uint64_t kMinimumAge = 10000ULL * 10000ULL;  // ten seconds in 100 ns units

struct CleanWork {
    char aszCandidate[kCandidates][OS_PATH_SIZE];
    char szPattern[OS_PATH_SIZE];
    char szLockFile[OS_PATH_SIZE];
};
static_assert(sizeof(CleanWork) == 4680, "work block of the cleaning");

char* LastSeparator(char* a_szPath) {
    char* last = nullptr;
    for (char* p = a_szPath; *p; ++p)
        if (IsPathSeparator(*p)) last = p;
    return last;
}

// Paths compared ignoring case, with either separator.
bool SamePath(const char* a_szA, const char* a_szB) {
    for (; *a_szA && *a_szB; ++a_szA, ++a_szB) {
        char a = *a_szA, b = *a_szB;
        if (IsPathSeparator(a) && IsPathSeparator(b)) continue;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return *a_szA == *a_szB;
}

void OpenLogLock(COsCfgImpl* a_p, CleanWork* a_pwork) {
    COsFile* lock = OSMEMNEW(COsFile);
    if (!lock) {
        OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
        return;
    }
    SStrCpy(a_pwork->szLockFile, OS_PATH_SIZE, a_p->m_szLogDirectory);
    OsFilePathAppend(a_pwork->szLockFile, OS_PATH_SIZE, "log.lock");
    lock->Open(a_pwork->szLockFile, EOSFILEOPEN_TEMPORARY, EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE);
    if (a_p->m_posfileLogLock) CfgCloseLogLock(a_p);
    a_p->m_posfileLogLock = lock;
}

}  // namespace

void CfgCloseLogLock(COsCfgImpl* a_p) {
    if (!a_p || !a_p->m_posfileLogLock) return;
    a_p->m_posfileLogLock->Close();
    delete a_p->m_posfileLogLock;
    a_p->m_posfileLogLock = nullptr;
}

void CfgCleanOldLogDirectories(COsCfgImpl* a_p) {
    if (!a_p) return;
    auto* work = static_cast<CleanWork*>(OSMEMALLOC(sizeof(CleanWork)));
    if (!work) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        return;
    }
    OpenLogLock(a_p, work);

    long keep = std::strtol(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGBACKUP), nullptr, 0);
    if (keep == -1) {
        OSMEMFREE(work);
        return;
    }
    if (keep != 0 && (OsLogEnabled() || std::strtol(a_p->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG), nullptr, 0) != 0))
        keep += 2;

    // Where the log directories of this program sit, and their pattern.
    SStrCpy(work->szPattern, OS_PATH_SIZE, a_p->m_szLogDirectory);
    if (char* last = LastSeparator(work->szPattern)) *last = '\0';
    if (char* last = LastSeparator(work->szPattern))
        if (std::strstr(last + 1, "log.")) *last = '\0';
    OsFilePathAppend(work->szPattern, OS_PATH_SIZE, "log.*");

    OsTimeRecord now = {};
    OsTimeSystem(&now);
    uint64_t nowTime = OsFileTimeFromRecord(&now);
    int next = 0;
    OsFileInfo info = {};
    if (OsFileFindFirst(work->szPattern, &info) == EOSSTS_SUCCESS) {
        do {
            if (info.u32OsFileType != EOSFILETYPE_DIRECTORY) continue;
            uint64_t modified = OsFileTimeFromRecord(&info.ostimerecordModified);
            if (modified + kMinimumAge > nowTime) continue;
            if (SamePath(info.szPath, a_p->m_szLogDirectory)) continue;
            SStrCpy(work->aszCandidate[next], OS_PATH_SIZE, info.szPath);
            next = (next + 1) % kCandidates;
        } while (OsFileFindNext(&info) == EOSSTS_SUCCESS);
        OsFileFindClose(&info);
    }

    // Newest time stamp first.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < kCandidates; ++i) {
            if (std::strcmp(work->aszCandidate[i], work->aszCandidate[i + 1]) < 0) {
                char swap[OS_PATH_SIZE];
                std::memcpy(swap, work->aszCandidate[i], OS_PATH_SIZE);
                std::memcpy(work->aszCandidate[i], work->aszCandidate[i + 1], OS_PATH_SIZE);
                std::memcpy(work->aszCandidate[i + 1], swap, OS_PATH_SIZE);
                swapped = true;
            }
        }
    }

    for (int i = 0; i < kCandidates && work->aszCandidate[i][0]; ++i) {
        if (keep != 0 && i < keep) continue;
        SStrCpy(work->szLockFile, OS_PATH_SIZE, work->aszCandidate[i]);
        OsFilePathAppend(work->szLockFile, OS_PATH_SIZE, "log.lock");
        COsFile lock;
        // A running process holds its lock file: its directory stays.
        if (lock.Open(work->szLockFile, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE) ==
            EOSSTS_SHARINGVIOLATION)
            continue;
        lock.Close();
        OsFileDelete(work->aszCandidate[i], EOSFILETYPE_DIRECTORY, true);
    }
    OSMEMFREE(work);
}
