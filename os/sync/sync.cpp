// The sync object: create, open, wait, set, release, watch and close one
// event or mutex.
#define OS_LOG_UNIT "os_cossync"  // the unit name its log lines have always carried
#include "os/sync/sync.h"

#include <cstdio>
#include <cstring>


#include "os/include/strcase.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/string/sstr.h"
#include "os/sync/sync_impl.h"
#include "os/system/security.h"

namespace {

constexpr const char* kNull = "null";

bool Empty(const char* a_sz) { return !a_sz || !*a_sz; }

osplat::SyncKind KindOf(EOSSYNCTYPE a_eossynctype) {
    return a_eossynctype == EOSSYNCTYPE_EVENT ? osplat::SyncKind::Event : osplat::SyncKind::Mutex;
}

void ClearLastError() { osplat::SetLastError(0); }

// Something at the name that is no object of ours and that we may not
// replace (another account's file, still held), said before the failure line.
void NotOurs(const char* a_szGlobal) {
    if (osplat::GetLastError() != osplat::ERR_SYNC_NOT_OURS) return;
    OSLOG(OS_LOG_ASSERT, "sync>>> the file at the name is not an object of ours...<%s>", a_szGlobal);
    osplat::SetLastError(osplat::ERR_SYNC_NOT_OURS);
}

// Names longer than their 260-byte fields would name another object once cut.
bool Fits(const char* a_sz) { return !a_sz || std::strlen(a_sz) < static_cast<size_t>(OS_PATH_SIZE); }

bool CopyOut(const char* a_szSource, char* a_szOut, size_t a_sizetOut) {
    if (!a_szOut) return true;
    size_t length = std::strlen(a_szSource);
    if (length >= a_sizetOut) {
        if (a_sizetOut) a_szOut[0] = '\0';
        return false;
    }
    std::memcpy(a_szOut, a_szSource, length + 1);
    return true;
}

// The mutex rule: only the thread that created or opened it may use it.
bool CreatorThread(COsSyncImpl* a_pimpl) {
    if (a_pimpl->m_eossynctype != EOSSYNCTYPE_MUTEX) return true;
    uint64_t current = osplat::ThreadId();
    if (current == a_pimpl->m_u64Thread) return true;
    OSLOG(OS_LOG_ERROR, "sync>>> a mutex can only be used in the thread that created it...%llu != %llu",
          static_cast<unsigned long long>(current), static_cast<unsigned long long>(a_pimpl->m_u64Thread));
    return false;
}

void StopWatching(COsSyncImpl* a_pimpl) {
    osplat::ProcessWatchClose(a_pimpl->m_pwatch);
    a_pimpl->m_pwatch = nullptr;
    a_pimpl->m_u64WatchPid = 0;
    a_pimpl->m_bWatchGiven = false;
}

void CloseImpl(COsSyncImpl* a_pimpl) {
    if (a_pimpl->m_phandle) {
        if (OsLogEnabled())
            OSLOG(OS_LOG_DETAIL, "sync>>> Close...%p (%s)", static_cast<void*>(a_pimpl), a_pimpl->m_szName);
        // Group members go first: on Linux this object's own slot may be
        // among them, and the mutex it holds is released only once.
        OsSyncGroupLeave(a_pimpl);
        osplat::SyncClose(a_pimpl->m_phandle);
        a_pimpl->m_phandle = nullptr;
    } else {
        OsSyncGroupLeave(a_pimpl);
    }
    StopWatching(a_pimpl);
    *a_pimpl = COsSyncImpl();
    ClearLastError();
}

EOSSTS Create(COsSyncImpl* a_pimpl, EOSSYNCTYPE a_eossynctype, const char* a_szName, const char* a_szGroup) {
    if (OsLogEnabled())
        OSLOG(OS_LOG_INFO, "sync>>> Create(%s,%s,%s)", OsSyncTypeName(a_eossynctype), a_szName ? a_szName : kNull,
              a_szGroup ? a_szGroup : kNull);
    const bool grouped = !Empty(a_szGroup);
    if (grouped && Empty(a_szName)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> cannot specify a group for an unnamed event...");
        return EOSSTS_FAILURE;
    }
    if (a_eossynctype == EOSSYNCTYPE_MUTEX && Empty(a_szName)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> a mutex must have a name...");
        return EOSSTS_FAILURE;
    }
    if (a_pimpl->m_i32State != OS_SYNC_FREE) {
        OSLOG(OS_LOG_ASSERT, "sync>>> this object is already in use...");
        return EOSSTS_FAILURE;
    }
    if (!Fits(a_szName) || !Fits(a_szGroup)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> name too long...<%.64s>", Fits(a_szName) ? a_szGroup : a_szName);
        return EOSSTS_FAILURE;
    }
    a_pimpl->m_i32State = OS_SYNC_CREATED;
    a_pimpl->m_eossynctype = a_eossynctype;
    a_pimpl->m_u64Thread = osplat::ThreadId();
    SStrCpy(a_pimpl->m_szName, OS_PATH_SIZE, a_szName ? a_szName : "");
    SStrCpy(a_pimpl->m_szGroup, OS_PATH_SIZE, a_szGroup ? a_szGroup : "");
    a_pimpl->m_i32Naming = grouped ? OS_SYNC_GROUPED : Empty(a_szName) ? OS_SYNC_UNNAMED : OS_SYNC_NAMED;

    if (a_eossynctype != EOSSYNCTYPE_EVENT && a_eossynctype != EOSSYNCTYPE_MUTEX) {
        OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized m_eossynctype...%d", static_cast<int>(a_eossynctype));
        CloseImpl(a_pimpl);
        return EOSSTS_FAILURE;
    }
    const bool event = a_eossynctype == EOSSYNCTYPE_EVENT;
    char global[OS_PATH_SIZE + 8] = {};
    if (!Empty(a_szName)) OsSyncGlobalName(a_szName, global, sizeof(global));
    const osplat::SecurityAttributes* security = Empty(a_szName) ? nullptr
                                                 : event          ? GetEventSecurityAttributes()
                                                                  : GetMutexSecurityAttributes();
    a_pimpl->m_phandle = osplat::SyncCreate(KindOf(a_eossynctype), Empty(a_szName) ? nullptr : global, security,
                                            nullptr);
    if (!a_pimpl->m_phandle) {
        NotOurs(global);
        OSLOG(OS_LOG_ERROR, event ? "sync>>> CreateEvent failed..." : "sync>>> CreateMutex failed...");
        CloseImpl(a_pimpl);
        return EOSSTS_FAILURE;
    }
    if (grouped && OsSyncGroupJoin(a_pimpl) != EOSSTS_SUCCESS) {
        CloseImpl(a_pimpl);
        return EOSSTS_FAILURE;
    }
    ClearLastError();
    a_pimpl->m_i32Ready = 1;
    return EOSSTS_SUCCESS;
}

// Opens only: an object nobody created is not made here (and so never
// made and destroyed again in passing).
EOSSTS Open(COsSyncImpl* a_pimpl, EOSSYNCTYPE a_eossynctype, const char* a_szName) {
    if (OsLogEnabled())
        OSLOG(OS_LOG_INFO, "sync>>> Open(%s,%s)", OsSyncTypeName(a_eossynctype), a_szName ? a_szName : kNull);
    if (Empty(a_szName)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> a_szName is null or empty...");
        return EOSSTS_FAILURE;
    }
    if (a_pimpl->m_i32State != OS_SYNC_FREE) {
        OSLOG(OS_LOG_ASSERT, "sync>>> this object is already in use...");
        return EOSSTS_FAILURE;
    }
    if (!Fits(a_szName)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> name too long...<%.64s>", a_szName);
        return EOSSTS_FAILURE;
    }
    a_pimpl->m_i32State = OS_SYNC_OPENED;
    a_pimpl->m_eossynctype = a_eossynctype;
    a_pimpl->m_u64Thread = osplat::ThreadId();
    SStrCpy(a_pimpl->m_szName, OS_PATH_SIZE, a_szName);
    a_pimpl->m_i32Naming = OS_SYNC_NAMED;
    if (a_eossynctype != EOSSYNCTYPE_EVENT && a_eossynctype != EOSSYNCTYPE_MUTEX) {
        OSLOG(OS_LOG_ASSERT, "sync>>> unrecognzied a_eossynctype...%d", static_cast<int>(a_eossynctype));
        CloseImpl(a_pimpl);
        return EOSSTS_FAILURE;
    }
    char global[OS_PATH_SIZE + 8] = {};
    OsSyncGlobalName(a_szName, global, sizeof(global));
    ClearLastError();
    a_pimpl->m_phandle = osplat::SyncOpen(KindOf(a_eossynctype), global);
    if (!a_pimpl->m_phandle) {
        NotOurs(global);
        OSLOG(OS_LOG_ERROR, a_eossynctype == EOSSYNCTYPE_EVENT ? "sync>>> CreateEvent failed..."
                                                                : "sync>>> CreateMutex failed...");
        CloseImpl(a_pimpl);
        return EOSSTS_NOTFOUND;
    }
    ClearLastError();
    a_pimpl->m_i32Ready = 1;
    return EOSSTS_SUCCESS;
}

// The type check of the typed operations, for an object in use.
bool TypeIs(COsSyncImpl* a_pimpl, EOSSYNCTYPE a_eossynctype, const char* a_szMessage) {
    if (a_pimpl->m_i32State == OS_SYNC_FREE || a_pimpl->m_eossynctype == a_eossynctype) return true;
    OSLOG(OS_LOG_ASSERT, a_szMessage, static_cast<int>(a_pimpl->m_eossynctype));
    return false;
}

EOSSTS Wait(COsSyncImpl* a_pimpl, uint32_t a_u32Timeout, char* a_szName, size_t a_sizetName) {
    if (a_szName && a_sizetName == 0) {
        OSLOG(OS_LOG_ASSERT, "sync>>> a_sizetName is 0 with a non-null a_szName...");
        return EOSSTS_FAILURE;
    }
    if (a_pimpl->m_i32State == OS_SYNC_FREE) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must create/open first...");
        return EOSSTS_FAILURE;
    }
    if (!a_pimpl->m_phandle) {
        OSLOG(OS_LOG_ERROR, "sync>>> must create event or mutex first...");
        return EOSSTS_FAILURE;
    }
    if (!CreatorThread(a_pimpl)) return EOSSTS_FAILURE;

    osplat::SyncObject* objects[OS_SYNC_GROUP_MEMBERS];
    int32_t slots[OS_SYNC_GROUP_MEMBERS];
    uint32_t count = 0;
    if (a_pimpl->m_posgroup) {
        if (OsSyncGroupMembers(a_pimpl, objects, slots, &count) != EOSSTS_SUCCESS) return EOSSTS_FAILURE;
    } else {
        objects[0] = a_pimpl->m_phandle;
        slots[0] = -1;
        count = 1;
    }
    uint32_t index = 0;
    osplat::WaitResult result = osplat::SyncWaitAny(objects, count, a_pimpl->m_pwatch, a_u32Timeout, &index);
    ClearLastError();
    switch (result) {
        case osplat::WaitResult::ProcessEnded:
            if (OsLogEnabled())
                OSLOG(OS_LOG_INFO, "sync>>> our process died...%ld", static_cast<long>(a_pimpl->m_u64WatchPid));
            return EOSSTS_ABANDONED;
        case osplat::WaitResult::Signalled:
        case osplat::WaitResult::Abandoned: {
            if (result == osplat::WaitResult::Abandoned)
                OSLOG(OS_LOG_ERROR, "sync>>> WaitForSingleObject returned WAIT_ABANDONED...");
            const char* fired = nullptr;
            if (index < count) {
                if (slots[index] < 0)
                    fired = a_pimpl->m_szName;
                else
                    fired = a_pimpl->m_posgroupCopy->aszName[slots[index]];
            }
            if (!fired) {
                OSLOG(OS_LOG_ASSERT, "sync>>> failed to find event or mutex (this should be impossible)...");
                return EOSSTS_FAILURE;
            }
            CopyOut(fired, a_szName, a_sizetName);
            return result == osplat::WaitResult::Abandoned ? EOSSTS_ABANDONED : EOSSTS_SUCCESS;
        }
        case osplat::WaitResult::Timeout:
            return EOSSTS_TIMEOUT;
        default:
            OSLOG(OS_LOG_ASSERT, "sync>>> unrecognized return from WaitForSingleObject...%d", -1);
            return EOSSTS_FAILURE;
    }
}

EOSSTS Watch(COsSyncImpl* a_pimpl, uint64_t a_u64Pid, void* a_pvProcess) {
    if (!a_pimpl->m_phandle) {
        OSLOG(OS_LOG_ERROR, "sync>>> must create event or mutex first...");
        return EOSSTS_FAILURE;
    }
    if (!CreatorThread(a_pimpl)) return EOSSTS_FAILURE;
    StopWatching(a_pimpl);
    if (a_u64Pid == 0) return EOSSTS_SUCCESS;
    osplat::ProcessWatch* watch = nullptr;
    if (a_pvProcess)
        watch = a_pvProcess == reinterpret_cast<void*>(intptr_t{-1}) ? nullptr : osplat::ProcessWatchAdopt(a_pvProcess);
    else
        watch = osplat::ProcessWatchOpen(a_u64Pid);
    if (!watch) {
        OSLOG(OS_LOG_ERROR, "sync>>> OpenProcess failed...%llu", static_cast<unsigned long long>(a_u64Pid));
        ClearLastError();
        return EOSSTS_FAILURE;
    }
    a_pimpl->m_pwatch = watch;
    a_pimpl->m_u64WatchPid = a_u64Pid;
    a_pimpl->m_bWatchGiven = a_pvProcess != nullptr;
    return EOSSTS_SUCCESS;
}

}  // namespace

// A prefix in any letter case is written as the system spells it: Wine, for
// one, finds the global namespace only under "Global\".
void OsSyncGlobalName(const char* a_szName, char* a_szGlobal, size_t a_sizetGlobal) {
    const char* rest = StrStartsWithNoCase(a_szName, "Global\\") ? a_szName + 7 : a_szName;
    std::snprintf(a_szGlobal, a_sizetGlobal, "Global\\%s", rest);
}

const char* OsSyncTypeName(int32_t a_i32Type) {
    switch (a_i32Type) {
        case EOSSYNCTYPE_UNDEFINED: return "Undefined";
        case EOSSYNCTYPE_EVENT: return "Event";
        case EOSSYNCTYPE_MUTEX: return "Mutex";
        case EOSSYNCTYPE_LAST: return "Last";
        default: return "?";
    }
}

#define SYNC_IMPL_OR(result)                                   \
    COsSyncImpl* impl = m_possyncimpl;                         \
    if (!impl) {                                               \
        OSLOG(OS_LOG_ASSERT, "sync>>> m_possyncimpl is null..."); \
        return result;                                         \
    }

COsSync::COsSync() {
    m_possyncimpl = OSMEMNEW(COsSyncImpl);
    if (!m_possyncimpl) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
}

COsSync::~COsSync() {
    if (!m_possyncimpl) return;
    CloseImpl(m_possyncimpl);
    OSMEMDELETE(m_possyncimpl);
    m_possyncimpl = nullptr;
}

EOSSTS COsSync::CreateEvent(const char* a_szName, const char* a_szGroup) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    return Create(impl, EOSSYNCTYPE_EVENT, a_szName, a_szGroup);
}

EOSSTS COsSync::CreateMutex(const char* a_szName, const char* a_szGroup) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    return Create(impl, EOSSYNCTYPE_MUTEX, a_szName, a_szGroup);
}

EOSSTS COsSync::OpenEvent(const char* a_szName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    return Open(impl, EOSSYNCTYPE_EVENT, a_szName);
}

EOSSTS COsSync::OpenMutex(const char* a_szName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    return Open(impl, EOSSYNCTYPE_MUTEX, a_szName);
}

EOSSTS COsSync::WaitEvent(uint32_t a_u32Timeout, char* a_szName, size_t a_sizetName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_EVENT, "sync>>> sync type isn't an event...%d")) return EOSSTS_FAILURE;
    return Wait(impl, a_u32Timeout, a_szName, a_sizetName);
}

EOSSTS COsSync::WaitMutex(uint32_t a_u32Timeout, char* a_szName, size_t a_sizetName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_MUTEX, "sync>>> sync type isn't a mutex...%d")) return EOSSTS_FAILURE;
    return Wait(impl, a_u32Timeout, a_szName, a_sizetName);
}

EOSSTS COsSync::SetEvent() {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_EVENT, "sync>>> sync type isn't an event...%d")) return EOSSTS_FAILURE;
    if (impl->m_i32State == OS_SYNC_FREE) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must create/open first...");
        return EOSSTS_FAILURE;
    }
    if (!impl->m_phandle) {
        OSLOG(OS_LOG_ERROR, "sync>>> must create event first...");
        return EOSSTS_FAILURE;
    }
    if (!osplat::SyncSetEvent(impl->m_phandle)) {
        OSLOG(OS_LOG_ERROR, "sync>>> SetEvent failed...");
        ClearLastError();
        return EOSSTS_FAILURE;
    }
    ClearLastError();
    return EOSSTS_SUCCESS;
}

void COsSync::ResetEvent() {
    SYNC_IMPL_OR();
    if (!TypeIs(impl, EOSSYNCTYPE_EVENT, "sync>>> sync type isn't an event...%d")) return;
    if (impl->m_i32State == OS_SYNC_FREE) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must create/open first...");
        return;
    }
    if (!impl->m_phandle) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must create event first...");
        return;
    }
    osplat::SyncResetEvent(impl->m_phandle);
    ClearLastError();
}

EOSSTS COsSync::ReleaseMutex(const char* a_szName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_MUTEX, "sync>>> sync type isn't a mutex...%d")) return EOSSTS_FAILURE;
    if (Empty(a_szName)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> a_szName is null...");
        return EOSSTS_FAILURE;
    }
    if (impl->m_i32Naming != OS_SYNC_NAMED && impl->m_i32Naming != OS_SYNC_GROUPED) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must be a named or in a group...");
        return EOSSTS_FAILURE;
    }
    if (!impl->m_phandle) {
        OSLOG(OS_LOG_ASSERT, "sync>>> must create event or mutex first...");
        return EOSSTS_FAILURE;
    }
    osplat::SyncObject* target = nullptr;
    if (std::strcmp(a_szName, impl->m_szName) == 0) {
        if (!CreatorThread(impl)) return EOSSTS_FAILURE;
        target = impl->m_phandle;
    } else {
        target = impl->m_posgroup ? OsSyncGroupFind(impl, a_szName) : nullptr;
        if (!target) {
            OSLOG(OS_LOG_ERROR, "sync>>> mutex not found...<%s>", a_szName);
            return EOSSTS_FAILURE;
        }
    }
    bool released = osplat::SyncReleaseMutex(target);
    ClearLastError();
    if (!released) {
        OSLOG(OS_LOG_ERROR, "sync>>> ReleaseMutex failed...<%s>", a_szName);
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS COsSync::WatchProcessEvent(uint64_t a_u64Pid, void* a_pvProcess) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_EVENT, "sync>>> sync type isn't an event...%d")) return EOSSTS_FAILURE;
    return Watch(impl, a_u64Pid, a_pvProcess);
}

EOSSTS COsSync::WatchProcessMutex(uint64_t a_u64Pid, void* a_pvProcess) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_MUTEX, "sync>>> sync type isn't a mutex...%d")) return EOSSTS_FAILURE;
    return Watch(impl, a_u64Pid, a_pvProcess);
}

EOSSTS COsSync::CloseEvent() {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_EVENT, "sync>>> not an event...%d")) return EOSSTS_FAILURE;
    CloseImpl(impl);
    return EOSSTS_SUCCESS;
}

EOSSTS COsSync::CloseMutex() {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!TypeIs(impl, EOSSYNCTYPE_MUTEX, "sync>>> sync type isn't a mutex...%d")) return EOSSTS_FAILURE;
    CloseImpl(impl);
    return EOSSTS_SUCCESS;
}

EOSSYNCTYPE COsSync::GetType() {
    SYNC_IMPL_OR(EOSSYNCTYPE_UNDEFINED);
    return impl->m_eossynctype;
}

EOSSTS COsSync::GetName(char* a_szName, size_t a_sizetName) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!a_szName || a_sizetName == 0) return EOSSTS_INVALIDARG;
    return CopyOut(impl->m_szName, a_szName, a_sizetName) ? EOSSTS_SUCCESS : EOSSTS_BUFFERTOOSMALL;
}

EOSSTS COsSync::GetGroupName(char* a_szGroup, size_t a_sizetGroup) {
    SYNC_IMPL_OR(EOSSTS_FAILURE);
    if (!a_szGroup || a_sizetGroup == 0) return EOSSTS_INVALIDARG;
    return CopyOut(impl->m_szGroup, a_szGroup, a_sizetGroup) ? EOSSTS_SUCCESS : EOSSTS_BUFFERTOOSMALL;
}
