#define OS_LOG_UNIT "os_time"  // the unit name its log lines have always carried
// The periodic timer on the thread object.
#include "os/thread/timer.h"

#include <atomic>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/thread.h"
#include "os/thread/thread.h"

class COsTimeImpl {
public:
    std::atomic<int32_t> m_i32Period{0};
    std::atomic<OSCALLBACKTIMER> m_oscallbackTimer{nullptr};
    std::atomic<int32_t> m_i32Arg{0};
    // Last, so that it is destroyed first: its thread, which reads the
    // settings above, has ended before they go.
    COsThread m_osthread;
};

namespace {

void TimerTrace(const char* a_szText) {
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "%s", a_szText);
}

uint32_t OsTimerProc(COsTime* a_postime, COsThread& a_osthread) {
    COsTimeImpl& impl = *a_postime->m_postimeimpl;
    TimerTrace("OsTimerProcStart started...");
    try {
        for (;;) {
            if (a_osthread.GetRequest() != OS_THREAD_REQUEST_RUN) {
                TimerTrace("OsTimerProcStart exiting...");
                break;
            }
            EOSSTS wait = a_osthread.WaitSignal(impl.m_i32Period.load());
            if (a_osthread.GetRequest() != OS_THREAD_REQUEST_RUN || wait == EOSSTS_SUCCESS) {
                TimerTrace("OsTimerProcStart exiting...");
                break;
            }
            if (wait == EOSSTS_FAILURE) {
                OSLOG(OS_LOG_ERROR, "OsTimerProcStart failed...");
                break;
            }
            if (wait != EOSSTS_TIMEOUT) {
                OSLOG(OS_LOG_ERROR, "OsTimerProcStart unknown error...%d", static_cast<int>(wait));
                break;
            }
            TimerTrace("OsTimerProcStart running callback...");
            OSCALLBACKTIMER callback = impl.m_oscallbackTimer.load();
            if (callback && callback(impl.m_i32Arg.load()) != 0) {
                TimerTrace("OsTimerProcStart ended by callback...");
                break;
            }
        }
    }
    catch (...) {
        OS_THREAD_RETHROW_UNWIND;
        // The thread object marks the timer ended when this returns.
        OSLOG(OS_LOG_ERROR, "Exception in OsTimerProcStart...");
        return 0;
    }
    impl.m_i32Period.store(0);
    impl.m_i32Arg.store(0);
    impl.m_oscallbackTimer.store(nullptr);
    // Returning ends the run as the thread's exit would, and unwinds nothing.
    return 0;
}

uint32_t OsTimerProcStart(COsThread* a_posthread) {
    TimerTrace("OsTimerProcStart started...");
    void* arg = a_posthread ? a_posthread->GetUserObject() : nullptr;
    if (!arg) {
        OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
        return 0;
    }
    return OsTimerProc(static_cast<COsTime*>(arg), *a_posthread);
}

}  // namespace

COsTime::COsTime() { m_postimeimpl = OSMEMNEW(COsTimeImpl); }

COsTime::~COsTime() {
    // The thread object goes first and waits for a running callback.
    OSMEMDELETE(m_postimeimpl);
    m_postimeimpl = nullptr;
}

EOSSTS COsTime::OsTimerStart(int32_t a_i32Period, OSCALLBACKTIMER a_oscallbackTimer, int32_t a_i32Arg) {
    if (!m_postimeimpl) {
        OSLOG(OS_LOG_ASSERT, "m_postimeimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (a_i32Period <= 0) {
        OSLOG(OS_LOG_ASSERT, "we don't timetravel, and we don't do a timer of 0...");
        return EOSSTS_FAILURE;
    }
    if (!a_oscallbackTimer) {
        OSLOG(OS_LOG_ASSERT, "a_oscallbackTimer is null");
        return EOSSTS_FAILURE;
    }
    COsThread& thread = m_postimeimpl->m_osthread;
    if (thread.GetState() != OS_THREAD_STATE_STOPPED) {
        OSLOG(OS_LOG_ERROR, "There's already a timer started on this object...");
        return EOSSTS_FAILURE;
    }
    m_postimeimpl->m_i32Period.store(a_i32Period);
    m_postimeimpl->m_oscallbackTimer.store(a_oscallbackTimer);
    m_postimeimpl->m_i32Arg.store(a_i32Arg);
    return thread.Start("Timer", OsTimerProcStart, this) == EOSSTS_SUCCESS ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS COsTime::OsTimerStop() {
    if (!m_postimeimpl) return EOSSTS_SUCCESS;
    COsThread& thread = m_postimeimpl->m_osthread;
    if (thread.GetState() != OS_THREAD_STATE_STOPPED) thread.SetRequest(OS_THREAD_REQUEST_STOP, true);
    return EOSSTS_SUCCESS;
}

OSCALLBACKTIMER COsTime::OsTimerGetCallback() {
    return m_postimeimpl ? m_postimeimpl->m_oscallbackTimer.load() : nullptr;
}

int32_t COsTime::OsTimerGetArgument() { return m_postimeimpl ? m_postimeimpl->m_i32Arg.load() : 0; }

int32_t COsTime::OsTimerState() { return m_postimeimpl ? m_postimeimpl->m_osthread.IsRunning() : 1; }
