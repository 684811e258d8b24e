// Starting and stopping the layer's worker thread beside std::thread doing
// the same: start a thread that waits to be told to end, tell it, wait for
// its end. Also a timer's start and stop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/thread/thread.h"
#include "os/thread/timer.h"

namespace {

uint32_t UntilStopped(COsThread* a_posthread) {
    while (a_posthread->GetRequest() != OS_THREAD_REQUEST_STOP) a_posthread->WaitSignal(-1);
    return 0;
}

void CosThreadStartStop(benchmark::State& a_state) {
    COsThread thread;
    for (auto _ : a_state) {
        thread.Start("bench", UntilStopped, nullptr);
        thread.Stop(false, 5000);
    }
}
BENCHMARK(CosThreadStartStop)->UseRealTime();

// The same work with the standard library: a thread waiting on a condition
// until told to stop, then joined.
void StdThreadStartJoin(benchmark::State& a_state) {
    for (auto _ : a_state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        std::thread thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop; });
        });
        {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
        }
        changed.notify_one();
        thread.join();
    }
}
BENCHMARK(StdThreadStartJoin)->UseRealTime();

int32_t KeepGoing(int32_t) { return 0; }

void TimerStartStop(benchmark::State& a_state) {
    COsTime timer;
    for (auto _ : a_state) {
        timer.OsTimerStart(1000, KeepGoing, 0);
        timer.OsTimerStop();
        while (timer.OsTimerState() != 1) std::this_thread::yield();
    }
}
BENCHMARK(TimerStartStop)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
