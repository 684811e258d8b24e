// The periodic timer: refusals, ends by callback, stop and exception, and a
// timer destroyed while its callback runs.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "os/thread/timer.h"
#include "os/time/time.h"

namespace {

std::atomic<int> s_calls{0};
std::atomic<int> s_lastArg{0};
std::atomic<bool> s_inCallback{false};

int32_t EndsAtOnce(int32_t a_i32Arg) {
    s_lastArg = a_i32Arg;
    ++s_calls;
    return 1;
}

int32_t KeepsGoing(int32_t a_i32Arg) {
    s_lastArg = a_i32Arg;
    ++s_calls;
    return 0;
}

int32_t Throws(int32_t) { throw std::runtime_error("callback failed"); }

// Long enough that a destruction meets it running.
int32_t Slow(int32_t) {
    s_inCallback = true;
    OsSleep(30);
    ++s_calls;
    s_inCallback = false;
    return 0;
}

void WaitIdle(COsTime& a_timer) {
    while (a_timer.OsTimerState() != 1) OsSleep(1);
}

}  // namespace

TEST(Timer, RefusesBadSettingsAndASecondStart) {
    COsTime timer;
    EXPECT_EQ(timer.OsTimerStart(0, KeepsGoing, 1), EOSSTS_FAILURE);
    EXPECT_EQ(timer.OsTimerStart(-5, KeepsGoing, 1), EOSSTS_FAILURE);
    EXPECT_EQ(timer.OsTimerStart(10, nullptr, 1), EOSSTS_FAILURE);
    EXPECT_EQ(timer.OsTimerState(), 1);
    EXPECT_EQ(timer.OsTimerStop(), EOSSTS_SUCCESS);  // never started: left alone

    ASSERT_EQ(timer.OsTimerStart(5, KeepsGoing, 11), EOSSTS_SUCCESS);
    EXPECT_EQ(timer.OsTimerState(), 2);
    EXPECT_EQ(timer.OsTimerStart(7, EndsAtOnce, 22), EOSSTS_FAILURE);
    EXPECT_EQ(timer.OsTimerGetCallback(), KeepsGoing);
    EXPECT_EQ(timer.OsTimerGetArgument(), 11);
    EXPECT_EQ(timer.OsTimerStop(), EOSSTS_SUCCESS);
    WaitIdle(timer);
    EXPECT_EQ(timer.OsTimerGetCallback(), nullptr);
    EXPECT_EQ(timer.OsTimerGetArgument(), 0);
}

TEST(Timer, ACallbackEndingItRunsOnceAndTheTimerStartsAgain) {
    COsTime timer;
    s_calls = 0;
    ASSERT_EQ(timer.OsTimerStart(5, EndsAtOnce, 33), EOSSTS_SUCCESS);
    WaitIdle(timer);
    EXPECT_EQ(s_calls.load(), 1);
    EXPECT_EQ(s_lastArg.load(), 33);

    s_calls = 0;
    ASSERT_EQ(timer.OsTimerStart(1, KeepsGoing, 44), EOSSTS_SUCCESS);
    while (s_calls < 3) OsSleep(1);
    EXPECT_EQ(s_lastArg.load(), 44);
    timer.OsTimerStop();
    WaitIdle(timer);
}

// The thread ends by the exception, and a new start is accepted.
TEST(Timer, AThrowingCallbackEndsTheTimer) {
    COsTime timer;
    ASSERT_EQ(timer.OsTimerStart(1, Throws, 0), EOSSTS_SUCCESS);
    WaitIdle(timer);
    s_calls = 0;
    ASSERT_EQ(timer.OsTimerStart(1, EndsAtOnce, 0), EOSSTS_SUCCESS);
    WaitIdle(timer);
    EXPECT_EQ(s_calls.load(), 1);
}

// Stop then destroy while the callback runs: the destruction waits for it
// (under the address sanitizer a freed timer read by the callback's thread
// would show).
TEST(Timer, DestroyWaitsForARunningCallback) {
    for (int i = 0; i < 10; ++i) {
        auto* timer = new COsTime;
        s_calls = 0;
        ASSERT_EQ(timer->OsTimerStart(1, Slow, 0), EOSSTS_SUCCESS);
        while (!s_inCallback) OsSleep(1);
        timer->OsTimerStop();
        delete timer;
        EXPECT_FALSE(s_inCallback.load());
    }
}
