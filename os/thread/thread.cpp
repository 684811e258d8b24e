#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// The worker thread: start, stop, exit, its event and its request word.
#include <chrono>
#include <cstring>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/cpu.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/string/sstr.h"
#include "os/thread/thread.h"
#include "os/thread/thread_impl.h"

namespace {

constexpr uint32_t kStartWaitMs = 5000;
// How long a thread that was told to end by the system may take to do so;
// Linux ends it only in its next wait, so one that never waits outlives it.
constexpr uint32_t kTerminateGraceMs = 2000;

const char* NameOf(const char* a_szName) { return a_szName && *a_szName ? a_szName : "noname"; }

uint32_t WaitMs(int32_t a_i32Timeout) { return a_i32Timeout < 0 ? UINT32_MAX : static_cast<uint32_t>(a_i32Timeout); }

// Marks the run finished once the procedure is done, however it ended, and
// gives back the thread's reference.
struct RunTail {
    OsThreadRun* run;
    ~RunTail() {
        {
            std::lock_guard<std::mutex> guard(run->gate);
            run->finished.store(true, std::memory_order_release);
        }
        run->changed.notify_all();
        run->ReleaseThreadRef();
    }
};

uint32_t ThreadMain(void* a_pvArg) {
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "thr>>> new thread starting...");
    if (!a_pvArg) {
        OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
        return 0;
    }
    auto* run = static_cast<OsThreadRun*>(a_pvArg);
    RunTail tail{run};
    osplat::SetLastError(osplat::ERR_SUCCESS);
    run->threadId.store(osplat::ThreadId(), std::memory_order_release);
    uint64_t defaultMask = static_cast<uint64_t>(OsThreadGetDefaultAffinity());
    if (defaultMask != 0 && osplat::ProcessorCount() > 1) {
        uint64_t mask = run->front->GetAffinity() & defaultMask;
        if (mask != 0 && OsThreadApplyAffinity(nullptr, mask) == EOSSTS_SUCCESS)
            run->impl->m_u64AffinityMask.store(mask);
    }
    {
        std::lock_guard<std::mutex> guard(run->gate);
        run->started = true;
    }
    run->changed.notify_all();
    try {
        return run->proc(run->front);
    }
    catch (...) {
        OS_THREAD_RETHROW_UNWIND;
        OSLOG(OS_LOG_ASSERT, "thr>>> thread crash detected...");
        return 0;
    }
}

}  // namespace

void OsThreadRun::Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    osplat::ThreadClose(native);
    osplat::ThreadEventClose(event);
    delete this;
}

OsThreadRun* COsThreadImpl::AcquireRun() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_prun) m_prun->AddRef();
    return m_prun;
}

bool COsThreadImpl::StopRun(bool a_bRefuseSelf, int32_t a_i32Timeout, bool a_bExitSelf) {
    OsThreadRun* run = nullptr;
    bool self = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        run = m_prun;
        if (!run) return true;
        self = osplat::ThreadIsCurrent(run->native);
        if (a_bRefuseSelf && self) {
            if (OsLogEnabled())
                OSLOG(OS_LOG_INFO, "thr>>> ignoring request to stop ourselves (this is okay)...<%s>", m_szName);
            return true;
        }
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "thr>>> stopping...<%s>", m_szName);
        if (!run->finished.load(std::memory_order_acquire)) {
            if (self) {
                OSLOG(OS_LOG_ASSERT, "thr>>> stop called from thread it's stopping (bad programmer)...<%s>",
                      m_szName);
            } else {
                m_i32Request.store(OS_THREAD_REQUEST_STOP);
                osplat::ThreadEventSet(run->event);
            }
        }
        run->AddRef();
    }

    // Whatever the request word said before, a thread that is not the caller
    // is waited for: its state is freed only once the system says it ended.
    bool ended = self;
    if (!self) {
        ended = osplat::ThreadWaitEnded(run->native, a_i32Timeout > 0 ? static_cast<uint32_t>(a_i32Timeout) : 0);
        if (!ended) {
            OSLOG(OS_LOG_ERROR,
                  "thr>>> something is wrong, a thread we asked to stop isn't terminating, so we're terminating "
                  "it...<%s>",
                  m_szName);
            osplat::ThreadTerminate(run->native);
            ended = osplat::ThreadWaitEnded(run->native, kTerminateGraceMs);
            // Ended by the system without unwinding: its reference is ours to give back.
            if (ended) run->ReleaseThreadRef();
        }
    }
    if (ended) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_prun == run) {
            m_prun = nullptr;
            run->Release();
            m_pvUserObject = nullptr;
            std::memset(m_szName, 0, sizeof(m_szName));
            m_i32Request.store(OS_THREAD_REQUEST_RUN);
        }
    }
    run->Release();
    if (self && a_bExitSelf) osplat::ThreadExitCurrent(0);
    return ended;
}

COsThread::COsThread() { m_posthreadimpl = OSMEMNEW(COsThreadImpl); }

COsThread::~COsThread() {
    if (!m_posthreadimpl) return;
    // A thread that outlived its stop keeps its state: it is never freed
    // under it.
    if (!m_posthreadimpl->StopRun(false, OS_THREAD_STOP_TIMEOUT, false)) {
        m_posthreadimpl = nullptr;
        return;
    }
    OsThreadReleaseSpawn(m_posthreadimpl);
    // Destroyed from its own thread: that thread still runs and keeps its run.
    {
        std::lock_guard<std::mutex> guard(m_posthreadimpl->m_lock);
        if (m_posthreadimpl->m_prun) {
            m_posthreadimpl->m_prun->Release();
            m_posthreadimpl->m_prun = nullptr;
        }
    }
    OSMEMDELETE(m_posthreadimpl);
    m_posthreadimpl = nullptr;
}

EOSSTS COsThread::Start(const char* a_szName, PFNOSTHREADPROC a_osthreadproc, void* a_pvUserObject) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    COsThreadImpl& impl = *m_posthreadimpl;
    const char* name = NameOf(a_szName);
    if (!a_osthreadproc) {
        OSLOG(OS_LOG_ERROR, "thr>>> a_osthreadproc is NULL...<%s>", name);
        return EOSSTS_INVALIDARG;
    }
    try {
        OsThreadRun* run = nullptr;
        OsThreadRun* previous = nullptr;
        {
            std::lock_guard<std::mutex> guard(impl.m_lock);
            if (impl.m_prun && !impl.m_prun->finished.load(std::memory_order_acquire)) {
                OSLOG(OS_LOG_ASSERT, "thr>>> you're already running this thread...<%s>", name);
                return EOSSTS_FAILURE;
            }
            // A run that finished on its own is given up here; its thread may
            // still be leaving, holding its own reference.
            previous = impl.m_prun;
            impl.m_prun = nullptr;
            if (OsLogEnabled()) OSLOG(OS_LOG_PROCESS, "thr>>> starting <%s>", name);
            SStrNcpy(impl.m_szName, sizeof(impl.m_szName), name, sizeof(impl.m_szName) - 1);
            osplat::ThreadEvent* event = osplat::ThreadEventCreate(true, false);
            if (!event) {
                OSLOG(OS_LOG_ERROR, "thr>>> createEvent failed...<%s>", name);
                if (previous) previous->Release();
                return EOSSTS_FAILURE;
            }
            run = new OsThreadRun;
            run->front = this;
            run->impl = &impl;
            run->proc = a_osthreadproc;
            run->event = event;
            impl.m_pvUserObject = a_pvUserObject;
            impl.m_i32Request.store(OS_THREAD_REQUEST_RUN);
            run->native = osplat::ThreadCreate(ThreadMain, run);
            if (!run->native) {
                OSLOG(OS_LOG_ERROR, "thr>>> _beginthreadex failed...<%s>", name);
                run->refs.store(1);
                run->Release();
                if (previous) previous->Release();
                return EOSSTS_FAILURE;
            }
            impl.m_prun = run;
            run->AddRef();  // for the wait below, which a stop elsewhere may outlast
        }
        if (previous) previous->Release();
        struct Hold {
            OsThreadRun* run;
            ~Hold() { run->Release(); }
        } hold{run};

        auto begin = std::chrono::steady_clock::now();
        bool started = false;
        {
            std::unique_lock<std::mutex> lock(run->gate);
            run->changed.wait_for(lock, std::chrono::milliseconds(kStartWaitMs),
                                  [run] { return run->started || run->finished.load(); });
            started = run->started;
        }
        if (OsLogEnabled())
            OSLOG(OS_LOG_PROCESS, "thr>>> id:%llu handle:%d name:<%s>",
                  static_cast<unsigned long long>(run->threadId.load()), osplat::ThreadHandleValue(run->native),
                  name);
        if (started) return EOSSTS_SUCCESS;
        if (run->finished.load()) {
            OSLOG(OS_LOG_ERROR, "thr>>> pthread_create halted while starting...");
        } else {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
            OSLOG(OS_LOG_ERROR, "thr>>> pthread_create failed...%d", static_cast<int>(waited.count()));
        }
        impl.StopRun(false, OS_THREAD_STOP_TIMEOUT, false);
        return EOSSTS_FAILURE;
    } catch (...) {
        OSLOG(OS_LOG_ERROR, "thr>>> exception thrown...<%s>", name);
        return EOSSTS_FAILURE;
    }
}

EOSSTS COsThread::Stop(bool a_bRefuseSelf, int32_t a_i32Timeout) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (!m_posthreadimpl->StopRun(a_bRefuseSelf, a_i32Timeout, true)) {
        // Linux cannot end a thread that never waits inside the layer: it
        // runs on, and the object keeps it as running.
        OSLOG(OS_LOG_ERROR, "thr>>> the thread did not end, it is still running...<%s>", m_posthreadimpl->m_szName);
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

void COsThread::Exit() {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return;
    }
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    bool self = run && osplat::ThreadIsCurrent(run->native);
    uint64_t threadId = run ? run->threadId.load() : 0;
    if (run) run->Release();
    if (!self) {
        OSLOG(OS_LOG_ERROR, "thr>>> bad exit attempt...<%s> %u %llu", m_posthreadimpl->m_szName,
              static_cast<unsigned>(osplat::ThreadId()), static_cast<unsigned long long>(threadId));
        return;
    }
    // The run is marked finished as the thread unwinds, after this line has
    // read the name.
    if (OsLogEnabled()) OSLOG(OS_LOG_PROCESS, "thr>>> Exiting...<%s>", m_posthreadimpl->m_szName);
    osplat::ThreadExitCurrent(0);
}

EOSSTS COsThread::WaitForExit(int32_t a_i32Timeout) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) return EOSSTS_SUCCESS;
    bool ended = osplat::ThreadWaitEnded(run->native, a_i32Timeout < 0 ? 999999999u : WaitMs(a_i32Timeout));
    run->Release();
    if (!ended) return EOSSTS_TIMEOUT;
    m_posthreadimpl->StopRun(false, OS_THREAD_STOP_TIMEOUT, false);
    return EOSSTS_SUCCESS;
}

int32_t COsThread::IsRunning() {
    if (!m_posthreadimpl) return 1;
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) return 1;
    bool ended = osplat::ThreadWaitEnded(run->native, 0);
    run->Release();
    return ended ? 1 : 2;
}

EOSSTS COsThread::Signal(bool a_bOn) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "thr>>> setevent %d <%s>", a_bOn ? 1 : 0, m_posthreadimpl->m_szName);
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) return EOSSTS_FAILURE;
    bool ok = a_bOn ? osplat::ThreadEventSet(run->event) : osplat::ThreadEventReset(run->event);
    run->Release();
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS COsThread::WaitSignal(int32_t a_i32Timeout) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) {
        OSLOG(OS_LOG_ERROR, "thr>>> m_posthreadimpl->pod.m_hEvent is NULL...");
        return EOSSTS_FAILURE;
    }
    // The reference goes back also when the thread is cancelled in the wait.
    struct Hold {
        OsThreadRun* run;
        ~Hold() { run->Release(); }
    } hold{run};
    int result = osplat::ThreadEventWait(run->event, WaitMs(a_i32Timeout));
    if (result == 0) {
        osplat::ThreadEventReset(run->event);
        return EOSSTS_SUCCESS;
    }
    if (result == 5) return EOSSTS_TIMEOUT;
    OSLOG(OS_LOG_ERROR, "thr>>> unexpected status, assuming the thread is dead...%d <%s>", result,
          m_posthreadimpl->m_szName);
    return EOSSTS_FAILURE;
}

EOSSTS COsThread::SetRequest(int32_t a_i32Request, bool a_bWake) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    COsThreadImpl& impl = *m_posthreadimpl;
    if (a_bWake) {
        if (GetState() == OS_THREAD_STATE_STOPPED) return EOSSTS_FAILURE;
        if (impl.m_i32Request.load() != OS_THREAD_REQUEST_RUN) return EOSSTS_BUSY;
    }
    impl.m_i32Request.store(a_i32Request);
    if (impl.m_i32Request.load() != a_i32Request) return EOSSTS_BUSY;
    if (a_bWake) {
        OsThreadRun* run = impl.AcquireRun();
        if (run) {
            osplat::ThreadEventSet(run->event);
            run->Release();
        }
    }
    return EOSSTS_SUCCESS;
}

int32_t COsThread::GetRequest() {
    return m_posthreadimpl ? m_posthreadimpl->m_i32Request.load() : OS_THREAD_REQUEST_RUN;
}

int32_t COsThread::GetState() {
    if (!m_posthreadimpl) return OS_THREAD_STATE_STOPPED;
    std::lock_guard<std::mutex> guard(m_posthreadimpl->m_lock);
    OsThreadRun* run = m_posthreadimpl->m_prun;
    return run && !run->finished.load(std::memory_order_acquire) ? OS_THREAD_STATE_RUNNING : OS_THREAD_STATE_STOPPED;
}

void* COsThread::GetUserObject() { return m_posthreadimpl ? m_posthreadimpl->m_pvUserObject : nullptr; }

int32_t COsThread::GetUserValue() { return m_posthreadimpl ? m_posthreadimpl->m_i32UserValue.load() : 0; }

void COsThread::SetUserValue(int32_t a_i32Value) {
    if (m_posthreadimpl) m_posthreadimpl->m_i32UserValue.store(a_i32Value);
}

uint64_t COsThread::GetThreadId() {
    if (!m_posthreadimpl) return 0;
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) return 0;
    uint64_t id = run->threadId.load();
    run->Release();
    return id;
}

uint64_t OsThreadGetProcessId() { return osplat::ProcessId(); }

uint64_t OsThreadGetThreadId() { return osplat::ThreadId(); }

bool OsThreadExists(uint64_t a_u64ThreadId) { return osplat::ThreadExists(a_u64ThreadId); }
