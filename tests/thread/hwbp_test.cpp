// Hardware breakpoints trap: a write to the watched word reaches the thread
// that made it (SIGTRAP on Linux), in the kernel's own way or its older one;
// a machine whose breakpoints never fire refuses them with last error 50.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "os/platform/error.h"
#include "os/platform/hwbp.h"
#include "os/thread/thread.h"
#include "os/time/time.h"
#include "tests/support/log_capture.h"

#if !defined(_WIN32)
#include <signal.h>

namespace {

// Places breakpoints on one global word and checks which writes reach the SIGTRAP handler, and on
// which thread. The handler copies what the signal says into atomics, and the test polls the hit
// count before it reads the rest. The fixture installs the handler for each test and puts back
// both the old handler and the automatic choice of delivery. One test forces the refusal, the
// other runs the same steps for each way of delivery.
constexpr int kTrapPerf = 6;  // si_code of the kernel's own breakpoint SIGTRAP
// Volatile, so that each read and write in the test really touches memory.
volatile uint64_t g_watched = 0;
std::atomic<int> g_hits{0};
std::atomic<int> g_code{0};
std::atomic<uintptr_t> g_addr{0};
std::atomic<int> g_fd{-1};
std::atomic<uint64_t> g_tid{0};

// The code has to be looked at first: the descriptor and the address share storage in siginfo_t,
// so only one of them is valid.
void OnTrap(int, siginfo_t* a_pinfo, void*) {
    g_code = a_pinfo->si_code;
    if (a_pinfo->si_code == POLL_IN)
        g_fd = a_pinfo->si_fd;
    else
        g_addr = reinterpret_cast<uintptr_t>(a_pinfo->si_addr);
    g_tid = OsThreadGetThreadId();
    // Counted last, so a thread that sees the new count also sees the values stored before it.
    ++g_hits;
}

// Gives up after 2000 short sleeps. It accepts more hits than asked for, so callers check the
// exact count themselves.
bool WaitForHits(int a_count) {
    for (int i = 0; i < 2000 && g_hits.load() < a_count; ++i) OsSleep(1);
    return g_hits.load() >= a_count;
}

class HwBpDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action = {};
        action.sa_sigaction = OnTrap;
        // Without this flag the handler would not be given the siginfo_t it reads.
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTRAP, &action, &m_previous);
    }
    // Also runs after a skip or a failed assertion, so no override or handler leaks into later
    // tests.
    void TearDown() override {
        osplat::HwBpSetDeliveryOverride(osplat::HwBpDelivery::Auto);
        sigaction(SIGTRAP, &m_previous, nullptr);
    }
    struct sigaction m_previous = {};
};

}  // namespace

TEST_F(HwBpDeliveryTest, RefusedVisiblyWhereTheMachineCannot) {
    osplat::HwBpSetDeliveryOverride(osplat::HwBpDelivery::Unsupported);
    testsupport::LogCapture log;
    testsupport::ExpectEachLogs(log,
                                {{"a machine without breakpoints",
                                  [] {
                                      EXPECT_EQ(OsHwBpSet(OsThreadGetThreadId(), const_cast<uint64_t*>(&g_watched), 2,
                                                          3),
                                                nullptr);
                                      EXPECT_EQ(osplat::GetLastError(), 50u);
                                  },
                                  {"E SetThreadContext failed..."}}},
                                true);
}

TEST_F(HwBpDeliveryTest, AWriteToTheWatchedWordIsCaught) {
    const struct {
        const char* what;
        osplat::HwBpDelivery delivery;
    } cases[] = {{"the kernel's way", osplat::HwBpDelivery::Auto},
                 {"the older way", osplat::HwBpDelivery::AsyncSignal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        osplat::HwBpSetDeliveryOverride(c.delivery);
        // Counts start again for each way of delivery; the watched word keeps its value.
        g_hits = 0;
        uint64_t self = OsThreadGetThreadId();
        OsHwBp* bp = OsHwBpSet(self, const_cast<uint64_t*>(&g_watched), 2, 3);
        if (!bp) {
            // Not placed rather than placed and silent.
            EXPECT_EQ(osplat::GetLastError(), 50u);
            GTEST_SKIP() << "this machine's breakpoints never fire";
        }
        // The write below stores this value plus one, so it always changes the word: 0 to 1 in the
        // first round, 9 to 10 in the second.
        uint64_t read = g_watched;  // a read is not a write
        OsSleep(20);
        EXPECT_EQ(g_hits.load(), 0);
        g_watched = read + 1;
        ASSERT_TRUE(WaitForHits(1));
        // Leaves time for a second signal, which would show as a count of 2.
        OsSleep(20);
        EXPECT_EQ(g_hits.load(), 1);
        EXPECT_EQ(g_tid.load(), self);
        // The automatic choice may end up with either kind of signal, but the older way must never
        // give this code.
        if (g_code.load() == kTrapPerf) {
            EXPECT_EQ(c.delivery, osplat::HwBpDelivery::Auto);
            EXPECT_EQ(g_addr.load(), reinterpret_cast<uintptr_t>(&g_watched));
        } else {
            EXPECT_EQ(g_code.load(), POLL_IN);
            EXPECT_EQ(g_fd.load(), static_cast<int>(bp->iHandle));
        }

        // On another thread: the hit is that thread's.
        std::atomic<uint64_t> tid{0};
        // The writer publishes its id and then waits, so its breakpoint is in place before it
        // writes.
        std::atomic<bool> go{false};
        std::thread writer([&] {
            tid = OsThreadGetThreadId();
            while (!go) OsSleep(1);
            g_watched = 7;
            WaitForHits(2);
        });
        while (tid.load() == 0) OsSleep(1);
        OsHwBp* other = OsHwBpSet(tid.load(), const_cast<uint64_t*>(&g_watched), 2, 3);
        ASSERT_NE(other, nullptr);
        go = true;
        writer.join();
        // One from this thread's earlier write and one from the writer.
        EXPECT_EQ(g_hits.load(), 2);  // the writer's alone: this thread's breakpoint is its own
        EXPECT_EQ(g_tid.load(), tid.load());
        OsHwBpClear(&other);

        // Cleared: no more hits.
        OsHwBpClear(&bp);
        // Still 2 here, and the write of 9 must leave it so.
        int before = g_hits.load();
        g_watched = 9;
        OsSleep(20);
        EXPECT_EQ(g_hits.load(), before);
    }
}

#endif
