// The thread object's internals, shared by its source files.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "os/include/types.h"
#include "os/platform/thread.h"
#include "os/thread/thread.h"

namespace osplat {
struct ChildProcess;
}

// One start of the thread. The object holds it until a stop has seen the
// system thread end, and the thread holds it until its last line: a thread
// that outlives its stop never reads freed memory.
struct OsThreadRun {
    std::atomic<int> refs{2};
    std::atomic<bool> threadRefHeld{true};
    COsThread* front = nullptr;
    COsThreadImpl* impl = nullptr;
    PFNOSTHREADPROC proc = nullptr;
    osplat::NativeThread* native = nullptr;
    osplat::ThreadEvent* event = nullptr;
    std::atomic<uint64_t> threadId{0};
    // The procedure has returned, thrown or exited: the object may start again.
    std::atomic<bool> finished{false};
    std::mutex gate;
    std::condition_variable changed;
    bool started = false;

    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // The thread's own reference, given back once, by the thread or, when the
    // system ended it without unwinding, by the one who saw it end.
    void ReleaseThreadRef() {
        if (threadRefHeld.exchange(false)) Release();
    }
};

class COsThreadImpl {
public:
    void* m_pvUserObject = nullptr;
    std::atomic<int32_t> m_i32Request{OS_THREAD_REQUEST_RUN};
    std::atomic<int32_t> m_i32UserValue{0};
    char m_szName[OS_PATH_SIZE] = {};
    std::atomic<uint64_t> m_u64AffinityMask{0};
    // Guards the current run and the fields a start or stop changes; never
    // held while waiting for the thread.
    std::mutex m_lock;
    OsThreadRun* m_prun = nullptr;

    // The last spawned child and the command-line block.
    osplat::ChildProcess* m_pchild = nullptr;
    char* m_szCommandLine = nullptr;

    // The current run with a reference for the caller, or null.
    OsThreadRun* AcquireRun();
    // Stops the current run; a_bExitSelf lets a call from the thread itself
    // end that thread. False when the thread outlived every attempt.
    bool StopRun(bool a_bRefuseSelf, int32_t a_i32Timeout, bool a_bExitSelf);
};

// Binds a thread (null: the caller) to the mask, after naming its lowest
// processor as the preferred one; logs and returns 1 on failure.
EOSSTS OsThreadApplyAffinity(osplat::NativeThread* a_pnative, uint64_t a_u64Mask);
// Forgets the spawned child and frees the command-line block.
void OsThreadReleaseSpawn(COsThreadImpl* a_pimpl);

constexpr int32_t OS_THREAD_STOP_TIMEOUT = 70000;
