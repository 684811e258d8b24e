// Events and mutexes shared between processes, and waits on several of them
// at once or on another process's end.
#pragma once
#include <cstdint>

#include "os/platform/security.h"

namespace osplat {

struct SyncObject;

// Last error of a create or open that found, at the name, a file that is not
// a well-formed object of this layer and that it may not replace.
constexpr uint32_t ERR_SYNC_NOT_OURS = 1006;
struct ProcessWatch;

enum class SyncKind {
    Event,  // automatic reset, created not signalled
    Mutex   // recursive, owned by a thread, created not owned
};

// Creates an object, or opens the named one that exists already (then
// *a_pbExisted is true). a_szName: the machine-wide name ("Global\..."), or
// null for an unnamed object. Null with the last-error word set.
SyncObject* SyncCreate(SyncKind a_kind, const char* a_szName, const SecurityAttributes* a_psa, bool* a_pbExisted);
// Opens a named object only when it exists; null with last error 2 when not.
SyncObject* SyncOpen(SyncKind a_kind, const char* a_szName);
void SyncClose(SyncObject* a_pobject);

bool SyncSetEvent(SyncObject* a_pobject);
bool SyncResetEvent(SyncObject* a_pobject);
// False when the calling thread does not own the mutex.
bool SyncReleaseMutex(SyncObject* a_pobject);

// Something to wait on that fires when a process ends. Open: by process id,
// for synchronisation only. Adopt: a handle the caller keeps (a process
// handle on Windows, a pidfd on Linux); closing the watch leaves it open.
ProcessWatch* ProcessWatchOpen(uint64_t a_u64Pid);
ProcessWatch* ProcessWatchAdopt(void* a_handle);
void ProcessWatchClose(ProcessWatch* a_pwatch);

enum class WaitResult {
    Signalled,     // an object fired: an event was reset by this wait, a mutex taken
    Abandoned,     // a mutex whose owner ended without releasing it; taken now
    ProcessEnded,  // the watched process ended
    Timeout,
    Failed
};

constexpr uint32_t SYNC_INFINITE = 0xFFFFFFFFu;

// Waits until the watched process (when given) ends or one of the objects
// fires, the first in that order when several do; *a_pu32Index gets the
// object's index.
WaitResult SyncWaitAny(SyncObject* const* a_ppobjects, uint32_t a_u32Count, ProcessWatch* a_pwatch,
                       uint32_t a_u32TimeoutMs, uint32_t* a_pu32Index);

}  // namespace osplat
