// Events and mutexes are the kernel's own objects here.
#include "os/platform/sync.h"

#include <windows.h>
#include <aclapi.h>

#include <new>

#include "os/platform/win32/seam.h"
#include "os/platform/win32/wide.h"

namespace osplat {

struct SyncObject {
    // Owned by this record and closed in SyncClose.
    HANDLE handle;
    SyncKind kind;
};

struct ProcessWatch {
    HANDLE handle;
    // False for a handle from ProcessWatchAdopt, which remains the caller's to close.
    bool owned;
};

namespace {

// Takes over the handle in every case: on failure it is closed here, so callers just return the
// result and must not close it themselves.
SyncObject* Wrap(HANDLE a_handle, SyncKind a_kind) {
    auto* object = new (std::nothrow) SyncObject{a_handle, a_kind};
    if (!object) {
        DWORD error = ::GetLastError();
        ::CloseHandle(a_handle);
        ::SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    }
    return object;
}

// Owned by our account, SYSTEM or the administrators.
bool OwnerTrusted(HANDLE a_h) {
    unsigned char ownerBuffer[SECURITY_MAX_SID_SIZE];
    PSID owner = seam::QueryOwner(a_h, SE_KERNEL_OBJECT, ownerBuffer);
    bool trusted = owner && (::IsWellKnownSid(owner, WinLocalSystemSid) ||
                             ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    // Large enough for any account: on 64-bit Windows the TOKEN_USER header is 16 bytes and a SID
    // at most 68, 84 in all.
    unsigned char buffer[256];
    DWORD needed = 0;
    HANDLE token = nullptr;
    // Our own account is looked up only when neither well-known owner matched. An owner that could
    // not be read counts as not trusted.
    if (!trusted && owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &needed))
            trusted = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
        ::CloseHandle(token);
    }
    return trusted;
}

}  // namespace

SyncObject* SyncCreate(SyncKind a_kind, const char* a_szName, const SecurityAttributes* a_psa, bool* a_pbExisted) {
    if (a_pbExisted) *a_pbExisted = false;
    std::wstring name = Wide(a_szName);
    // An empty name is treated like a null one and makes an unnamed object, which no other process
    // can find by name.
    const wchar_t* wszName = a_szName && *a_szName ? name.c_str() : nullptr;
    // The cast relies on SecurityAttributes having the same layout as the system's
    // SECURITY_ATTRIBUTES. A length of 0 stands for no attributes at all.
    auto* sa = reinterpret_cast<SECURITY_ATTRIBUTES*>(const_cast<SecurityAttributes*>(a_psa));
    if (sa && sa->nLength == 0) sa = nullptr;
    if (sa && seam::On()) seam::Note("descriptor " + std::string(a_szName ? a_szName : "") + " " + seam::Sddl(sa->lpSecurityDescriptor));
    ::SetLastError(ERROR_SUCCESS);
    // The event resets itself after releasing one waiter and starts unsignalled. The mutex starts
    // without an owner, so its creator still has to wait for it.
    HANDLE handle = a_kind == SyncKind::Event ? ::CreateEventW(sa, FALSE, FALSE, wszName)
                                              : ::CreateMutexW(sa, FALSE, wszName);
    if (!handle) return nullptr;
    // The error was cleared before the call, so ERROR_ALREADY_EXISTS can only come from it. In
    // that case the handle is to the existing object and the attributes passed in had no effect.
    DWORD error = ::GetLastError();
    if (a_pbExisted) *a_pbExisted = error == ERROR_ALREADY_EXISTS;
    // An object made with a template is a service's: one that another
    // account made first under its name (its rights, its state) is not used.
    if (error == ERROR_ALREADY_EXISTS && sa && !OwnerTrusted(handle)) {
        ::CloseHandle(handle);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SyncObject* object = Wrap(handle, a_kind);
    // Puts the create call's code back, so a caller can still read ERROR_ALREADY_EXISTS after a
    // success.
    if (object) ::SetLastError(error);
    return object;
}

SyncObject* SyncOpen(SyncKind a_kind, const char* a_szName) {
    if (!a_szName || !*a_szName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring name = Wide(a_szName);
    // Opens an existing object only, with just the rights to wait on it and change its state.
    HANDLE handle = a_kind == SyncKind::Event ? ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str())
                                              : ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!handle) return nullptr;
    return Wrap(handle, a_kind);
}

void SyncClose(SyncObject* a_pobject) {
    if (!a_pobject) return;
    ::CloseHandle(a_pobject->handle);
    delete a_pobject;
}

bool SyncSetEvent(SyncObject* a_pobject) { return a_pobject && ::SetEvent(a_pobject->handle); }

bool SyncResetEvent(SyncObject* a_pobject) { return a_pobject && ::ResetEvent(a_pobject->handle); }

// Succeeds only on the thread that owns the mutex.
bool SyncReleaseMutex(SyncObject* a_pobject) { return a_pobject && ::ReleaseMutex(a_pobject->handle); }

ProcessWatch* ProcessWatchOpen(uint64_t a_u64Pid) {
    // SYNCHRONIZE is enough for waiting. Once open, the handle stays tied to this process even if
    // its id is used again later.
    HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(a_u64Pid));
    if (!handle) return nullptr;
    auto* watch = new (std::nothrow) ProcessWatch{handle, true};
    if (!watch) ::CloseHandle(handle);
    return watch;
}

ProcessWatch* ProcessWatchAdopt(void* a_handle) {
    if (!a_handle || a_handle == INVALID_HANDLE_VALUE) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The handle is not duplicated, so the caller must keep it open for as long as the watch is in
    // use.
    return new (std::nothrow) ProcessWatch{static_cast<HANDLE>(a_handle), false};
}

void ProcessWatchClose(ProcessWatch* a_pwatch) {
    if (!a_pwatch) return;
    if (a_pwatch->owned) ::CloseHandle(a_pwatch->handle);
    delete a_pwatch;
}

WaitResult SyncWaitAny(SyncObject* const* a_ppobjects, uint32_t a_u32Count, ProcessWatch* a_pwatch,
                       uint32_t a_u32TimeoutMs, uint32_t* a_pu32Index) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    const DWORD first = a_pwatch ? 1 : 0;
    // The system waits on at most 64 handles and the watch takes one of them, which leaves 63
    // objects beside a watch.
    if (!a_ppobjects || a_u32Count == 0 || a_u32Count + first > MAXIMUM_WAIT_OBJECTS) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return WaitResult::Failed;
    }
    if (a_pu32Index) *a_pu32Index = 0;
    // The watch goes first because the lowest signalled position is the one reported: an ended
    // process therefore wins over objects signalled at the same time.
    if (a_pwatch) handles[0] = a_pwatch->handle;
    for (uint32_t i = 0; i < a_u32Count; ++i) handles[first + i] = a_ppobjects[i]->handle;
    DWORD count = first + a_u32Count;
    // A successful wait also takes what it reports: an auto-reset event is reset, and a mutex now
    // belongs to the calling thread.
    DWORD rc = ::WaitForMultipleObjects(count, handles, FALSE, a_u32TimeoutMs);
    if (rc == WAIT_TIMEOUT) return WaitResult::Timeout;
    if (rc < WAIT_OBJECT_0 + count) {
        if (a_pwatch && rc == WAIT_OBJECT_0) return WaitResult::ProcessEnded;
        // Turns the position among the handles into one in the caller's array. With a watch, a
        // result of 2 gives 2 - 0 - 1 = 1, the second object.
        if (a_pu32Index) *a_pu32Index = rc - WAIT_OBJECT_0 - first;
        return WaitResult::Signalled;
    }
    // The thread that owned the mutex ended without releasing it. The caller owns it now and must
    // release it, but what it protects may be half changed. With a watch, a result of 129 gives
    // 129 - 128 - 1 = 0, the first object.
    if (rc >= WAIT_ABANDONED_0 && rc < WAIT_ABANDONED_0 + count) {
        if (a_pu32Index) *a_pu32Index = rc - WAIT_ABANDONED_0 - first;
        return WaitResult::Abandoned;
    }
    return WaitResult::Failed;
}

}  // namespace osplat
