// The layer's worker thread, the small thread and process functions, the
// processor binding every thread of the layer gets, hardware breakpoints, and
// starting other programs.
#pragma once
#include <cstdint>

#include "os/include/types.h"

class COsThread;
class COsThreadImpl;

// The thread's procedure: gets its thread object, returns the exit code.
typedef uint32_t (*PFNOSTHREADPROC)(COsThread* a_posthread);

constexpr int32_t OS_THREAD_STATE_RUNNING = 1;
constexpr int32_t OS_THREAD_STATE_STOPPED = 3;
constexpr int32_t OS_THREAD_REQUEST_RUN = 1;
constexpr int32_t OS_THREAD_REQUEST_STOP = 2;

// Bits of a_lSpawnFlags.
constexpr int32_t OS_SPAWN_NOWINDOW = 0x01;     // no console window (Linux: streams on /dev/null)
constexpr int32_t OS_SPAWN_NEWCONSOLE = 0x04;   // a console of its own (Linux: a new session)
constexpr int32_t OS_SPAWN_NODESKTOP = 0x10;    // name no desktop in the start-up record
constexpr int32_t OS_SPAWN_NOQUOTES = 0x40;     // arguments as raw command-line text
constexpr int32_t OS_SPAWN_WATCH = 0x80;        // watch the child for ten short waits after starting

class COsThread {
public:
    COsThread();
    // Stops the thread (waiting up to 70 s), closes what it holds.
    ~COsThread();
    COsThread(const COsThread&) = delete;
    COsThread& operator=(const COsThread&) = delete;

    // 0 started, 1 failed or already running, 3 no procedure.
    EOSSTS Start(const char* a_szName, PFNOSTHREADPROC a_osthreadproc, void* a_pvUserObject);
    // Asks the thread to stop, waits for it up to a_i32Timeout ms, then ends
    // it. With a_bRefuseSelf a call from the thread itself is ignored; without,
    // the thread itself ends after the call.
    EOSSTS Stop(bool a_bRefuseSelf, int32_t a_i32Timeout);
    // Ends the calling thread, which must be this object's.
    void Exit();
    // 0 ended (or never started), 5 time-out; a negative time-out waits for ever.
    EOSSTS WaitForExit(int32_t a_i32Timeout);
    // 2 while the system thread lives, else 1.
    int32_t IsRunning();
    EOSSTS Signal(bool a_bOn);
    // 0 signalled (and reset), 5 time-out, 1 failed; negative waits for ever.
    EOSSTS WaitSignal(int32_t a_i32Timeout);
    // 0, 1 (a wake for a stopped thread) or 4 (a request already pending, or
    // changed meanwhile).
    EOSSTS SetRequest(int32_t a_i32Request, bool a_bWake);
    int32_t GetRequest();
    int32_t GetState();
    void* GetUserObject();
    int32_t GetUserValue();
    void SetUserValue(int32_t a_i32Value);
    uint64_t GetThreadId();
    uint64_t GetAffinity();
    EOSSTS SetAffinity(uint64_t a_u64Mask);

    // Starts a program; a_szArg0 must be given but the program's path takes
    // its place. The further arguments end at the first null or empty one.
    EOSSTS Spawn(int32_t a_lSpawnFlags, const char* a_szProgram, const char* a_szArg0,
                 const char* a_szArg1 = nullptr, const char* a_szArg2 = nullptr, const char* a_szArg3 = nullptr,
                 const char* a_szArg4 = nullptr, const char* a_szArg5 = nullptr, const char* a_szArg6 = nullptr,
                 const char* a_szArg7 = nullptr, const char* a_szArg8 = nullptr);
    // The child's handle while it runs, else 0 (and the child is forgotten).
    uint64_t SpawnRunning();
    // 0 ended or nothing spawned, 5 time-out; negative waits for ever.
    EOSSTS SpawnWait(int32_t a_i32Timeout);
    bool SpawnAlive();
    // Ends the child with exit code 0, waits up to 5 s and forgets it.
    EOSSTS SpawnKill();
    // The child's process identifier, 0 when none.
    uint64_t SpawnProcessId();

    COsThreadImpl* m_posthreadimpl = nullptr;
};

uint64_t OsThreadGetProcessId();
uint64_t OsThreadGetThreadId();
// True while the thread of this process can be waited on.
bool OsThreadExists(uint64_t a_u64ThreadId);
// True while a zero wait on the handle (a child's, as SpawnRunning gives it)
// times out.
bool OsThreadHandleRunning(uint64_t a_u64Handle);
// The mask every thread the layer starts is bound to (0: none).
void OsThreadSetDefaultAffinity(int64_t a_i64Mask);
int64_t OsThreadGetDefaultAffinity();
// Stores the default mask and binds the calling thread to it (the process's
// processors for 0).
EOSSTS OsThreadSetAffinity(int64_t a_i64Mask);

// A data breakpoint on a thread of this process.
struct OsHwBp {
    uint64_t u64Address;
    uint64_t u64ThreadId;
    int32_t i32Condition;  // 0 execution, 1 read or write, 2 write
    int32_t i32Length;     // 0 one byte, 1 two, 2 four, 3 eight
    int32_t i32Slot;       // 0 to 3
    bool bSet;
    bool bSuccess;
    intptr_t iHandle;      // what the system holds for it
};
// Null when the thread has no free slot or the system refuses.
OsHwBp* OsHwBpSet(uint64_t a_u64ThreadId, const void* a_pvAddress, int32_t a_i32Condition, int32_t a_i32Length);
void OsHwBpClear(OsHwBp** a_pposhwbp);

// Find process: 0 when a process whose image name holds a_szName (case
// ignored) runs, its identifier in *a_pu64Pid; with a_bService the
// still-image service instead.
EOSSTS OsFindProcess(const char* a_szName, bool a_bService, uint64_t* a_pu64Pid);
// Suspends (or hibernates) the machine, waking it a_i32Seconds later.
EOSSTS OsPowerSuspend(bool a_bHibernate, int32_t a_i32Seconds);
// 1 to 6, computed once.
int32_t OsIntegrityClass();

// What the services above give a spawn: publish the family's arguments for
// the child, and the forced desktop (null or empty: none).
struct OsSpawnHooks {
    void (*pfnPublishArguments)();
    const char* (*pfnForcedDesktop)();
};
void OsThreadSetSpawnHooks(const OsSpawnHooks* a_phooks);
