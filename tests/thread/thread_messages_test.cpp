// The lines the thread object and the timer log when a call fails, word for
// word: support staff search the log for these texts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "os/platform/osversion.h"
#include "os/thread/thread.h"
#include "os/thread/timer.h"
#include "os/time/time.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

// A signal only wakes the thread; the request word decides, so any other wake-up goes back to
// waiting.
uint32_t UntilStopped(COsThread* a_posthread) {
    while (a_posthread->GetRequest() != OS_THREAD_REQUEST_STOP) a_posthread->WaitSignal(-1);
    return 0;
}

// With false as first argument the stop ends the calling thread inside this call, so the return is
// not reached.
uint32_t StopsItself(COsThread* a_posthread) {
    a_posthread->Stop(false, 1000);
    return 0;
}

// Ignores the request but keeps entering a wait of the layer, the place where Linux can end it.
// That is why stopping it succeeds, unlike NeverWaits.
uint32_t NeverReturns(COsThread* a_posthread) {
    for (;;) a_posthread->WaitSignal(50);
}

// An int is not a std::exception, so only a handler for everything catches it.
uint32_t Throws(COsThread*) { throw 5; }

// Shared between the test and the surviving thread, hence atomic; the thread loops until it turns
// true.
std::atomic<bool> s_survivorMayEnd{false};
uint32_t NeverWaits(COsThread*) {
    while (!s_survivorMayEnd) std::this_thread::yield();
    return 0;
}

int32_t TimerThrows(int32_t) { throw 5; }

int32_t KeepsGoing(int32_t) { return 0; }

void WaitStopped(COsThread& a_thread) {
    while (a_thread.GetState() != OS_THREAD_STATE_STOPPED) OsSleep(1);
    a_thread.WaitForExit(-1);
}

}  // namespace

TEST(ThreadMessages, EachFailureLogsItsOwnText) {
    // Several cases reuse this object, so each one that starts it also sees it stopped before the
    // next begins.
    COsThread thread;
    COsThread running;
    ASSERT_EQ(running.Start("busy", UntilStopped, nullptr), EOSSTS_SUCCESS);
    COsTime timer;
    COsTime timerRunning;
    // Stays started through all the cases, so that a second start on it is refused.
    ASSERT_EQ(timerRunning.OsTimerStart(1000, KeepsGoing, 0), EOSSTS_SUCCESS);
    COsThread bare;
    COsThreadImpl* impl = bare.m_posthreadimpl;
    // Removed only after the ASSERTs above, which could otherwise return with the pointer still
    // missing.
    bare.m_posthreadimpl = nullptr;

    const std::vector<MessageCase> cases = {
        {"no procedure", [&] { EXPECT_EQ(thread.Start("named", nullptr, nullptr), EOSSTS_INVALIDARG); },
         {"E thr>>> a_osthreadproc is NULL...<named>"}},
        {"no procedure, no name", [&] { EXPECT_EQ(thread.Start(nullptr, nullptr, nullptr), EOSSTS_INVALIDARG); },
         {"E thr>>> a_osthreadproc is NULL...<noname>"}},
        {"started twice", [&] { EXPECT_EQ(running.Start("busy", UntilStopped, nullptr), EOSSTS_FAILURE); },
         {"A thr>>> you're already running this thread...<busy>"}},
        {"exit from another thread", [&] { running.Exit(); },
         {"E thr>>> bad exit attempt...<busy> %p %p"}},
        {"wait without a thread", [&] { EXPECT_EQ(thread.WaitSignal(0), EOSSTS_FAILURE); },
         {"E thr>>> m_posthreadimpl->pod.m_hEvent is NULL..."}},
        {"stop from the thread itself",
         [&] {
             // A failing ASSERT here leaves only the lambda, not the whole test.
             ASSERT_EQ(thread.Start("self", StopsItself, nullptr), EOSSTS_SUCCESS);
             WaitStopped(thread);
         },
         {"A thr>>> stop called from thread it's stopping (bad programmer)...<self>"}},
        {"a procedure that throws",
         [&] {
             ASSERT_EQ(thread.Start("thrower", Throws, nullptr), EOSSTS_SUCCESS);
             WaitStopped(thread);
         },
         {"A thr>>> thread crash detected..."}},
        {"a procedure that ignores the stop",
         [&] {
             ASSERT_EQ(thread.Start("stubborn", NeverReturns, nullptr), EOSSTS_SUCCESS);
             // The procedure never looks at the request, so the 20 run out and the stop has to end
             // the thread by force.
             thread.Stop(false, 20);
         },
         {"E thr>>> something is wrong, a thread we asked to stop isn't terminating, so we're terminating "
          "it...<stubborn>"}},
        {"without implementation", [&] { EXPECT_EQ(bare.Stop(false, 0), EOSSTS_FAILURE); },
         {"A m_posthreadimpl is null..."}},
        {"timer of 0", [&] { EXPECT_EQ(timer.OsTimerStart(0, KeepsGoing, 0), EOSSTS_FAILURE); },
         {"A we don't timetravel, and we don't do a timer of 0..."}},
        {"timer without callback", [&] { EXPECT_EQ(timer.OsTimerStart(5, nullptr, 0), EOSSTS_FAILURE); },
         {"A a_oscallbackTimer is null"}},
        {"timer started twice", [&] { EXPECT_EQ(timerRunning.OsTimerStart(5, KeepsGoing, 0), EOSSTS_FAILURE); },
         {"E There's already a timer started on this object..."}},
        {"timer callback that throws",
         [&] {
             // The callback throws after the start has returned, so the loop waits for the timer's
             // state to change and the line falls within this case.
             ASSERT_EQ(timer.OsTimerStart(1, TimerThrows, 0), EOSSTS_SUCCESS);
             while (timer.OsTimerState() != 1) OsSleep(1);
         },
         {"E Exception in OsTimerProcStart..."}},
    };

    LogCapture log;
    ExpectEachLogs(log, cases, true);
    // Restored before the early return below, so both ways out destroy the object with its
    // implementation.
    bare.m_posthreadimpl = impl;

    // Linux cannot end a thread that never waits inside the layer: the stop
    // fails and says why.
    if (*osplat::OsFamilyName() == '\0') return;
    // Reset before the start, since a repeated run in the same process finds it true and the
    // thread would return at once.
    s_survivorMayEnd = false;
    COsThread survivor;
    // One call logs two lines here: the first announces the forced end, as for "stubborn", and the
    // second reports that it did not work.
    ExpectEachLogs(log,
                   {{"a thread that outlives its stop",
                     [&] {
                         ASSERT_EQ(survivor.Start("survivor", NeverWaits, nullptr), EOSSTS_SUCCESS);
                         EXPECT_EQ(survivor.Stop(false, 10), EOSSTS_FAILURE);
                     },
                     {"E thr>>> something is wrong, a thread we asked to stop isn't terminating, so we're "
                      "terminating it...<survivor>",
                      "E thr>>> the thread did not end, it is still running...<survivor>"}}},
                   true);
    // The release must come before the wait, which would otherwise never return. The wait in turn
    // makes sure the thread is gone before its object is destroyed.
    s_survivorMayEnd = true;
    EXPECT_EQ(survivor.WaitForExit(-1), EOSSTS_SUCCESS);
}
