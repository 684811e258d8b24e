// The worker thread: starting and stopping, its event and request word, ends
// of every kind (return, throw, exit, stop from itself, termination) and the
// races between them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "binding.h"
#include "os/platform/osversion.h"
#include "os/thread/thread.h"
#include "os/time/time.h"
#include "tests/support/log_capture.h"

using testsupport::LogCapture;

namespace {

bool OnLinux() { return *osplat::OsFamilyName() != '\0'; }

// Waits for the stop request, as a well-behaved procedure does.
uint32_t UntilStopped(COsThread* a_posthread) {
    while (a_posthread->GetRequest() != OS_THREAD_REQUEST_STOP) a_posthread->WaitSignal(-1);
    return 7;
}

uint32_t ReturnAtOnce(COsThread*) { return 1; }

uint32_t Throws(COsThread*) { throw std::runtime_error("procedure failed"); }

uint32_t ExitsItself(COsThread* a_posthread) {
    a_posthread->Exit();
    ADD_FAILURE() << "Exit returned";
    return 0;
}

std::atomic<int> s_afterStop{0};

uint32_t StopsItself(COsThread* a_posthread) {
    a_posthread->Stop(false, 1000);
    s_afterStop = 1;  // never reached: the stop ends this thread
    return 0;
}

uint32_t RefusesToStopItself(COsThread* a_posthread) {
    a_posthread->Stop(true, 1000);
    s_afterStop = 2;
    return UntilStopped(a_posthread);
}

// Ignores every request; only the system can end it (Linux: in this wait).
uint32_t NeverReturns(COsThread* a_posthread) {
    for (;;) a_posthread->WaitSignal(50);
}

// Blocks until released by the test, to hold the thread "running".
std::atomic<bool> s_release{false};
uint32_t UntilReleased(COsThread*) {
    while (!s_release) OsSleep(1);
    return 0;
}

void WaitUntilStopped(COsThread& a_thread) {
    while (a_thread.GetState() != OS_THREAD_STATE_STOPPED) OsSleep(1);
}

}  // namespace

TEST(Thread, StartsStopsAndStartsAgain) {
    COsThread thread;
    int user = 5;
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
    EXPECT_EQ(thread.IsRunning(), 1);
    ASSERT_EQ(thread.Start("worker", UntilStopped, &user), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_RUNNING);
    EXPECT_EQ(thread.IsRunning(), 2);
    EXPECT_EQ(thread.GetUserObject(), &user);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_TRUE(OsThreadExists(thread.GetThreadId()));
    EXPECT_EQ(thread.Start("again", UntilStopped, nullptr), EOSSTS_FAILURE);

    EXPECT_EQ(thread.Stop(false, 5000), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
    EXPECT_EQ(thread.GetRequest(), OS_THREAD_REQUEST_RUN);
    EXPECT_EQ(thread.GetUserObject(), nullptr);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.IsRunning(), 1);

    ASSERT_EQ(thread.Start(nullptr, UntilStopped, nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.Stop(false, 5000), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.Start("none", nullptr, nullptr), EOSSTS_INVALIDARG);
}

// However the procedure ends, the object can start again.
TEST(Thread, EveryEndLeavesItStartable) {
    const struct {
        const char* what;
        PFNOSTHREADPROC proc;
    } cases[] = {{"returns", ReturnAtOnce}, {"throws", Throws}, {"exits", ExitsItself}, {"stops itself", StopsItself}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COsThread thread;
        s_afterStop = 0;
        ASSERT_EQ(thread.Start(c.what, c.proc, nullptr), EOSSTS_SUCCESS);
        WaitUntilStopped(thread);
        EXPECT_EQ(thread.WaitForExit(-1), EOSSTS_SUCCESS);
        EXPECT_EQ(thread.IsRunning(), 1);
        EXPECT_EQ(s_afterStop.load(), 0);
        ASSERT_EQ(thread.Start(c.what, UntilStopped, nullptr), EOSSTS_SUCCESS);
        EXPECT_EQ(thread.Stop(false, 5000), EOSSTS_SUCCESS);
    }
}

TEST(Thread, StopFromItselfWithRefusalIsIgnored) {
    COsThread thread;
    s_afterStop = 0;
    ASSERT_EQ(thread.Start("refuser", RefusesToStopItself, nullptr), EOSSTS_SUCCESS);
    while (s_afterStop != 2) OsSleep(1);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_RUNNING);
    EXPECT_EQ(thread.Stop(true, 5000), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
}

// A procedure that ignores the request is ended by the system, whatever the
// time-out; the object is usable again.
TEST(Thread, StopEndsAThreadThatIgnoresTheRequest) {
    for (int32_t timeout : {100, 0, -1}) {
        SCOPED_TRACE(timeout);
        COsThread thread;
        ASSERT_EQ(thread.Start("stubborn", NeverReturns, nullptr), EOSSTS_SUCCESS);
        EXPECT_EQ(thread.Stop(false, timeout), EOSSTS_SUCCESS);
        EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
        EXPECT_EQ(thread.IsRunning(), 1);
        ASSERT_EQ(thread.Start("stubborn", UntilStopped, nullptr), EOSSTS_SUCCESS);
    }
}

// A thread that never reaches a wait of the layer cannot be ended on Linux:
// the stop gives up on it and keeps its state, which the thread goes on
// using (the address sanitizer watches) until it returns.
std::atomic<bool> s_survivorMayEnd{false};
uint32_t NeverWaits(COsThread* a_posthread) {
    while (!s_survivorMayEnd) std::this_thread::yield();
    return a_posthread->GetRequest() == OS_THREAD_REQUEST_STOP ? 0 : 1;
}

TEST(Thread, AThreadThatOutlivesItsStopKeepsItsState) {
    COsThread thread;
    s_survivorMayEnd = false;
    ASSERT_EQ(thread.Start("survivor", NeverWaits, nullptr), EOSSTS_SUCCESS);
    if (OnLinux()) {
        // The stop fails, and says so: the thread still runs.
        EXPECT_EQ(thread.Stop(false, 10), EOSSTS_FAILURE);
        EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_RUNNING);
        EXPECT_EQ(thread.IsRunning(), 2);
        EXPECT_NE(thread.GetThreadId(), 0u);
        EXPECT_EQ(thread.Start("again", UntilStopped, nullptr), EOSSTS_FAILURE);
    } else {
        EXPECT_EQ(thread.Stop(false, 10), EOSSTS_SUCCESS);  // ended by the system
        EXPECT_EQ(thread.IsRunning(), 1);
    }
    s_survivorMayEnd = true;  // on Windows the thread is gone already
    EXPECT_EQ(thread.WaitForExit(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
    ASSERT_EQ(thread.Start("after", UntilStopped, nullptr), EOSSTS_SUCCESS);
}

TEST(Thread, EventAndRequest) {
    COsThread thread;
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_FAILURE);  // no thread, no event
    EXPECT_EQ(thread.SetRequest(OS_THREAD_REQUEST_STOP, true), EOSSTS_FAILURE);
    s_release = false;
    ASSERT_EQ(thread.Start("event", UntilReleased, nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_TIMEOUT);
    EXPECT_EQ(thread.Signal(true), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_TIMEOUT);  // reset by the wait that saw it
    EXPECT_EQ(thread.Signal(true), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.Signal(false), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_TIMEOUT);

    thread.SetUserValue(42);
    EXPECT_EQ(thread.GetUserValue(), 42);
    EXPECT_EQ(thread.SetRequest(OS_THREAD_REQUEST_STOP, true), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetRequest(), OS_THREAD_REQUEST_STOP);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.SetRequest(OS_THREAD_REQUEST_STOP, true), EOSSTS_BUSY);
    EXPECT_EQ(thread.SetRequest(OS_THREAD_REQUEST_RUN, false), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.WaitForExit(0), EOSSTS_TIMEOUT);
    s_release = true;
    EXPECT_EQ(thread.WaitForExit(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
}

// Run under the address sanitizer: a stop that frees what the ending thread
// still reads shows up here.
TEST(Thread, StopRacesExitAndOtherStops) {
    for (int i = 0; i < 50; ++i) {
        COsThread thread;
        ASSERT_EQ(thread.Start("racer", i % 2 ? ExitsItself : ReturnAtOnce, nullptr), EOSSTS_SUCCESS);
        std::thread other([&] { thread.Stop(false, 5000); });
        thread.Stop(false, 5000);
        other.join();
        EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
    }
    for (int i = 0; i < 20; ++i) {
        auto* thread = new COsThread;
        ASSERT_EQ(thread->Start("destroyed", UntilStopped, nullptr), EOSSTS_SUCCESS);
        std::thread stopper([&] { thread->Stop(false, 5000); });
        stopper.join();
        delete thread;
    }
}

TEST(Thread, AffinityBindsToTheMaskAsked) {
    COsThread thread;
    uint64_t all = thread.GetAffinity();
    ASSERT_NE(all, 0u);
    ASSERT_EQ(thread.Start("bound", UntilStopped, nullptr), EOSSTS_SUCCESS);
    // Every processor, and the highest alone: the preferred processor lies in
    // the mask either way.
    uint64_t highest = all;
    while (highest & (highest - 1)) highest &= highest - 1;
    // The binding is read back from the system, not from the object's word.
    EXPECT_EQ(thread.SetAffinity(all), EOSSTS_SUCCESS);
    EXPECT_EQ(threadtest::SystemBinding(thread.GetThreadId()), all);
    EXPECT_EQ(thread.SetAffinity(highest), EOSSTS_SUCCESS);
    EXPECT_EQ(threadtest::SystemBinding(thread.GetThreadId()), highest);
    EXPECT_EQ(thread.GetAffinity(), highest);
    EXPECT_EQ(thread.Stop(false, 5000), EOSSTS_SUCCESS);
}

TEST(Thread, DefaultAffinityReachesNewThreads) {
    COsThread probe;
    uint64_t all = probe.GetAffinity();
    uint64_t highest = all;
    while (highest & (highest - 1)) highest &= highest - 1;
    ASSERT_EQ(OsThreadSetAffinity(static_cast<int64_t>(highest)), EOSSTS_SUCCESS);
    EXPECT_EQ(OsThreadGetDefaultAffinity(), static_cast<int64_t>(highest));
    EXPECT_EQ(threadtest::SystemBinding(OsThreadGetThreadId()), highest);
    // The thread that starts the new one runs anywhere again: what the new
    // one gets comes from the default, not from its parent's binding.
    ASSERT_EQ(OsThreadSetAffinity(static_cast<int64_t>(all)), EOSSTS_SUCCESS);
    EXPECT_EQ(threadtest::SystemBinding(OsThreadGetThreadId()), all);
    OsThreadSetDefaultAffinity(static_cast<int64_t>(highest));
    COsThread thread;
    ASSERT_EQ(thread.Start("defaulted", UntilStopped, nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(threadtest::SystemBinding(thread.GetThreadId()), highest);
    EXPECT_EQ(thread.GetAffinity(), highest);
    EXPECT_EQ(thread.Stop(false, 5000), EOSSTS_SUCCESS);
    // Back to every processor for the tests that follow.
    EXPECT_EQ(OsThreadSetAffinity(static_cast<int64_t>(all)), EOSSTS_SUCCESS);
    OsThreadSetDefaultAffinity(0);
}

TEST(Thread, PlainFunctions) {
    EXPECT_NE(OsThreadGetProcessId(), 0u);
    EXPECT_TRUE(OsThreadExists(OsThreadGetThreadId()));
    EXPECT_FALSE(OsThreadExists(0));
    uint64_t ended = 0;
    std::thread([&] { ended = OsThreadGetThreadId(); }).join();
    EXPECT_FALSE(OsThreadExists(ended));
}

TEST(Thread, WithoutImplementation) {
    COsThread thread;
    COsThreadImpl* impl = thread.m_posthreadimpl;
    thread.m_posthreadimpl = nullptr;
    EXPECT_EQ(thread.Start("x", UntilStopped, nullptr), EOSSTS_FAILURE);
    EXPECT_EQ(thread.GetState(), OS_THREAD_STATE_STOPPED);
    EXPECT_EQ(thread.GetRequest(), OS_THREAD_REQUEST_RUN);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.IsRunning(), 1);
    EXPECT_EQ(thread.WaitSignal(0), EOSSTS_FAILURE);
    thread.m_posthreadimpl = impl;
}

// Four slots per thread: a fifth breakpoint fails, a cleared slot is free
// again. (The machines tests run on do not deliver hits; only slots are
// checked.)
TEST(HwBreakpoint, FourSlotsPerThread) {
    static volatile uint64_t s_watched[5];
    uint64_t self = OsThreadGetThreadId();
    OsHwBp* bps[4] = {};
    for (int i = 0; i < 4; ++i) {
        bps[i] = OsHwBpSet(self, const_cast<uint64_t*>(&s_watched[i]), 2, 3);
        if (!bps[i] && i == 0) GTEST_SKIP() << "the system gives this process no hardware breakpoints";
        ASSERT_NE(bps[i], nullptr) << i;
        EXPECT_EQ(bps[i]->i32Slot, i);
    }
    EXPECT_EQ(OsHwBpSet(self, const_cast<uint64_t*>(&s_watched[4]), 1, 2), nullptr);
    OsHwBpClear(&bps[1]);
    EXPECT_EQ(bps[1], nullptr);
    bps[1] = OsHwBpSet(self, const_cast<uint64_t*>(&s_watched[4]), 1, 2);
    ASSERT_NE(bps[1], nullptr);
    EXPECT_EQ(bps[1]->i32Slot, 1);
    for (auto& bp : bps) OsHwBpClear(&bp);
}
