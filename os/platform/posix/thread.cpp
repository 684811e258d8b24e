#include "os/platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "os/platform/error.h"
#include "os/platform/posix/cancel.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

cpu_set_t CpuSetFromMask(uint64_t a_u64Mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (a_u64Mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    return set;
}

bool Result(int a_rc) {
    SetLastError(a_rc == 0 ? ERR_SUCCESS : WinErrorFromErrno(a_rc));
    return a_rc == 0;
}

timespec DeadlineAfter(uint32_t a_u32Milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(a_u32Milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(a_u32Milliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

// A mutex and a condition on the monotonic clock, so that a change of the
// wall clock neither shortens nor stretches a time-out.
struct Gate {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    Gate() {
        pthread_mutex_init(&mutex, nullptr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~Gate() {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
    // Waits for *a_pbFlag under the mutex; false on time-out.
    bool WaitFor(const bool* a_pbFlag, uint32_t a_u32Milliseconds) {
        timespec deadline = DeadlineAfter(a_u32Milliseconds);
        int rc = 0;
        while (!*a_pbFlag && rc != ETIMEDOUT) {
            if (a_u32Milliseconds == UINT32_MAX)
                rc = pthread_cond_wait(&cond, &mutex);
            else
                rc = pthread_cond_timedwait(&cond, &mutex, &deadline);
        }
        return *a_pbFlag;
    }
};

}  // namespace

struct NativeThread;

namespace {

thread_local bool t_bUnwinding = false;
// The layer's thread running here; null on any other thread.
thread_local NativeThread* t_pself = nullptr;

}  // namespace

// Shared by the handle and the running thread: whichever lets go last frees it.
struct NativeThread {
    pthread_t thread{};
    ThreadEntry entry = nullptr;
    void* arg = nullptr;
    Gate gate;
    bool ended = false;
    std::atomic<int> refs{2};
    // Set by ThreadTerminate; the thread acts on it in its next wait of the
    // layer. waitingOn is the gate it waits at, so the request can wake it.
    std::atomic<bool> cancel{false};
    std::atomic<Gate*> waitingOn{nullptr};
    void Release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

namespace {

// Marks the end once everything of the entry has run, whether it returned,
// exited or was cancelled (both unwind through here).
struct EndMark {
    NativeThread* self;
    ~EndMark() {
        pthread_mutex_lock(&self->gate.mutex);
        self->ended = true;
        pthread_cond_broadcast(&self->gate.cond);
        pthread_mutex_unlock(&self->gate.mutex);
        self->Release();
    }
};

void* Trampoline(void* a_pv) {
    auto* self = static_cast<NativeThread*>(a_pv);
    // ThreadCreate holds the mutex until the handle is written.
    pthread_mutex_lock(&self->gate.mutex);
    pthread_mutex_unlock(&self->gate.mutex);
    t_pself = self;
    EndMark mark{self};
    uint32_t code = 0;
    try {
        code = self->entry(self->arg);
    } catch (ThreadExitUnwind& exit) {
        code = exit.u32Code;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(code));
}

}  // namespace

bool SetThreadAffinity(uint64_t a_u64Mask) {
    cpu_set_t set = CpuSetFromMask(a_u64Mask);
    return Result(pthread_setaffinity_np(pthread_self(), sizeof(set), &set));
}

bool ThreadExists(uint64_t a_u64ThreadId) {
    if (a_u64ThreadId == 0) return false;
    // Signal 0 checks only that the thread is there; threads reap themselves
    // at exit, so an ended thread answers "no such thread".
    long rc = ::syscall(SYS_tgkill, static_cast<long>(::getpid()), static_cast<long>(a_u64ThreadId), 0L);
    return rc == 0 || errno == EPERM;
}

NativeThread* ThreadCreate(ThreadEntry a_pfnEntry, void* a_pvArg) {
    auto* thread = new (std::nothrow) NativeThread;
    if (!thread) {
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->entry = a_pfnEntry;
    thread->arg = a_pvArg;
    pthread_mutex_lock(&thread->gate.mutex);
    int rc = pthread_create(&thread->thread, nullptr, Trampoline, thread);
    pthread_mutex_unlock(&thread->gate.mutex);
    if (rc != 0) {
        delete thread;
        Result(rc);
        return nullptr;
    }
    SetLastError(ERR_SUCCESS);
    return thread;
}

bool ThreadWaitEnded(NativeThread* a_pthread, uint32_t a_u32Milliseconds) {
    if (!a_pthread) return true;
    pthread_mutex_lock(&a_pthread->gate.mutex);
    bool ended = a_pthread->gate.WaitFor(&a_pthread->ended, a_u32Milliseconds);
    pthread_mutex_unlock(&a_pthread->gate.mutex);
    return ended;
}

bool ThreadTerminate(NativeThread* a_pthread) {
    if (!a_pthread) return false;
    // Linux has no safe way to end a thread from outside: the layer's thread
    // ends itself at its next wait of the layer, unwinding as an exit does.
    a_pthread->cancel.store(true);
    if (Gate* gate = a_pthread->waitingOn.load()) {
        pthread_mutex_lock(&gate->mutex);
        pthread_cond_broadcast(&gate->cond);
        pthread_mutex_unlock(&gate->mutex);
    }
    return Result(0);
}

void ThreadTestCancel() {
    if (t_pself && t_pself->cancel.load()) {
        t_bUnwinding = true;
        throw ThreadExitUnwind{0};
    }
}

namespace {

// Waits at the gate (its mutex held) for *a_pbFlag; a layer thread asked to
// end leaves the wait and unwinds. False on time-out.
bool CancellableWait(Gate& a_gate, const bool* a_pbFlag, uint32_t a_u32Milliseconds) {
    NativeThread* self = t_pself;
    if (!self) return a_gate.WaitFor(a_pbFlag, a_u32Milliseconds);
    self->waitingOn.store(&a_gate);
    timespec deadline = DeadlineAfter(a_u32Milliseconds);
    int rc = 0;
    while (!*a_pbFlag && rc != ETIMEDOUT && !self->cancel.load()) {
        if (a_u32Milliseconds == UINT32_MAX)
            rc = pthread_cond_wait(&a_gate.cond, &a_gate.mutex);
        else
            rc = pthread_cond_timedwait(&a_gate.cond, &a_gate.mutex, &deadline);
    }
    self->waitingOn.store(nullptr);
    if (self->cancel.load()) {
        pthread_mutex_unlock(&a_gate.mutex);
        ThreadTestCancel();
    }
    return *a_pbFlag;
}

}  // namespace

bool LayerThreadSleep(uint32_t a_u32Milliseconds) {
    NativeThread* self = t_pself;
    if (!self) return false;
    // On its own gate, so that a request to end cuts the sleep short.
    static const bool never = false;
    pthread_mutex_lock(&self->gate.mutex);
    CancellableWait(self->gate, &never, a_u32Milliseconds);
    pthread_mutex_unlock(&self->gate.mutex);
    return true;
}

void ThreadClose(NativeThread* a_pthread) {
    if (!a_pthread) return;
    pthread_mutex_lock(&a_pthread->gate.mutex);
    bool ended = a_pthread->ended;
    pthread_mutex_unlock(&a_pthread->gate.mutex);
    // An ended thread is only returning from its last frame: joining is quick
    // and leaves nothing behind. A running one reaps itself when it ends.
    if (ended && !pthread_equal(a_pthread->thread, pthread_self()))
        pthread_join(a_pthread->thread, nullptr);
    else
        pthread_detach(a_pthread->thread);
    a_pthread->Release();
}

bool ThreadIsCurrent(const NativeThread* a_pthread) {
    return a_pthread && pthread_equal(a_pthread->thread, pthread_self());
}

int ThreadHandleValue(const NativeThread* a_pthread) {
    return a_pthread ? static_cast<int>(reinterpret_cast<uintptr_t>(a_pthread) & 0x7FFFFFFF) : 0;
}

// Linux has no preferred processor; the affinity alone decides.
bool ThreadSetIdealProcessor(NativeThread*, uint32_t a_u32Processor) {
    SetLastError(a_u32Processor < 64 ? ERR_SUCCESS : ERR_INVALID_PARAMETER);
    return a_u32Processor < 64;
}

bool SetThreadIdealProcessor(uint32_t a_u32Processor) { return ThreadSetIdealProcessor(nullptr, a_u32Processor); }

bool ThreadSetAffinityOf(NativeThread* a_pthread, uint64_t a_u64Mask) {
    if (!a_pthread) return SetThreadAffinity(a_u64Mask);
    cpu_set_t set = CpuSetFromMask(a_u64Mask);
    return Result(pthread_setaffinity_np(a_pthread->thread, sizeof(set), &set));
}

uint64_t ProcessAffinityMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    uint64_t mask = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int cpu = 0; cpu < 64; ++cpu)
            if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
    if (mask == 0) {
        long count = sysconf(_SC_NPROCESSORS_CONF);
        mask = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << (count > 0 ? count : 1)) - 1;
    }
    return mask;
}

void ThreadYield() { sched_yield(); }

bool ThreadIsUnwinding() { return t_bUnwinding; }

void ThreadExitCurrent(uint32_t a_u32Code) {
    t_bUnwinding = true;
    // Unwinding as an exception frees the thread's objects; a thread the
    // layer did not start ends through the C library.
    if (t_pself) throw ThreadExitUnwind{a_u32Code};
    pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(a_u32Code)));
}

struct ThreadEvent {
    Gate gate;
    bool manual = true;
    bool signalled = false;
};

ThreadEvent* ThreadEventCreate(bool a_bManualReset, bool a_bInitialState) {
    auto* event = new (std::nothrow) ThreadEvent;
    if (!event) {
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    event->manual = a_bManualReset;
    event->signalled = a_bInitialState;
    return event;
}

void ThreadEventClose(ThreadEvent* a_pevent) { delete a_pevent; }

bool ThreadEventSet(ThreadEvent* a_pevent) {
    if (!a_pevent) return Result(EINVAL);
    pthread_mutex_lock(&a_pevent->gate.mutex);
    a_pevent->signalled = true;
    pthread_cond_broadcast(&a_pevent->gate.cond);
    pthread_mutex_unlock(&a_pevent->gate.mutex);
    return Result(0);
}

bool ThreadEventReset(ThreadEvent* a_pevent) {
    if (!a_pevent) return Result(EINVAL);
    pthread_mutex_lock(&a_pevent->gate.mutex);
    a_pevent->signalled = false;
    pthread_mutex_unlock(&a_pevent->gate.mutex);
    return Result(0);
}

int ThreadEventWait(ThreadEvent* a_pevent, uint32_t a_u32Milliseconds) {
    if (!a_pevent) {
        Result(EINVAL);
        return 1;
    }
    pthread_mutex_lock(&a_pevent->gate.mutex);
    // One of the places (with sleeping) where a layer thread asked to end
    // does so; the wait releases the mutex before unwinding.
    bool signalled = CancellableWait(a_pevent->gate, &a_pevent->signalled, a_u32Milliseconds);
    if (signalled && !a_pevent->manual) a_pevent->signalled = false;
    pthread_mutex_unlock(&a_pevent->gate.mutex);
    Result(0);
    return signalled ? 0 : 5;
}

}  // namespace osplat
