// Many threads and several processes writing one log.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "log_support.h"

using namespace logtest;

namespace {

// Threads that each write one line and then stay alive until released.
class ParkedThreads {
public:
    ParkedThreads(COsLog* a_poslog, int a_iCount) {
        for (int i = 0; i < a_iCount; ++i)
            m_threads.emplace_back([this, a_poslog, i] {
                LogPrintf(a_poslog, "parked", i, OS_LOG_ERROR, "parked %d", i);
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_arrived;
                m_cv.notify_all();
                m_cv.wait(lock, [&] { return m_released > i || m_releaseAll; });
            });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_arrived == a_iCount; });
    }
    ~ParkedThreads() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_releaseAll = true;
        }
        m_cv.notify_all();
        for (auto& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    // Lets the first thread end and waits for it.
    void EndFirst() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = 1;
        }
        m_cv.notify_all();
        m_threads[0].join();
    }

private:
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_arrived = 0;
    int m_released = 0;
    bool m_releaseAll = false;
};

void LogFrom(COsLog* a_poslog, const char* a_szMessage) {
    std::thread([&] { LogPrintf(a_poslog, "extra", 1, OS_LOG_ERROR, "%s", a_szMessage); }).join();
}

}  // namespace

TEST_F(LogTest, SixtyFifthThreadWaitsForAFreeSlot) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    {
        ParkedThreads parked(log, 64);
        LogFrom(log, "dropped while all slots are taken");
        parked.EndFirst();
        LogFrom(log, "written once a slot is free");
    }
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 65u);
    std::set<std::string> unique(messages.begin(), messages.end());
    EXPECT_EQ(unique.count("written once a slot is free"), 1u);
    EXPECT_EQ(unique.count("dropped while all slots are taken"), 0u);
}

TEST_F(LogTest, ConcurrentThreadsWriteWholeLines) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < kLines; ++i) LogPrintf(log, "worker", t, OS_LOG_INFO, "t%d i%d %0200d", t, i, 0);
        });
    for (auto& thread : threads) thread.join();
    std::set<std::pair<int, int>> seen;
    for (const auto& message : Messages(Path())) {
        int t = -1, i = -1, tail = 0;
        ASSERT_EQ(std::sscanf(message.c_str(), "t%d i%d %n", &t, &i, &tail), 2) << message;
        ASSERT_EQ(message.substr(static_cast<size_t>(tail)), std::string(200, '0')) << message;
        seen.emplace(t, i);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogTest, ProcessesSharingOneLogLoseNoLine) {
    constexpr int kProcesses = 4, kThreads = 2, kLines = 5000;
    const std::string path = Path();
    std::vector<std::thread> runners;
    std::vector<int> exitCodes(kProcesses, -1);
    for (int p = 0; p < kProcesses; ++p)
        runners.emplace_back([&, p] {
            std::string tag = std::to_string(p);
            tag.insert(tag.begin(), 'p');
            std::vector<std::string> args = {TEST_HELPER_EXE, "logwrite", path, std::to_string(kThreads),
                                             std::to_string(kLines), tag};
            if (!osplat::SpawnAndWait(args, nullptr, nullptr, &exitCodes[p])) exitCodes[p] = -2;
        });
    for (auto& runner : runners) runner.join();
    for (int p = 0; p < kProcesses; ++p) ASSERT_EQ(exitCodes[p], 0) << p;

    std::set<std::tuple<int, int, int>> seen;
    int sessions = 0, starts = 0;
    for (const auto& line : Lines(path)) {
        if (IsSessionLine(line)) {
            ++sessions;
            continue;
        }
        size_t at = line.find(" V", 16 + 32);
        ASSERT_NE(at, std::string::npos) << line;
        std::string message = line.substr(at + 4);
        if (message == "### OsServicesStart...") {
            ++starts;
            continue;
        }
        if (message.rfind("mem>>> ", 0) == 0) continue;
        int p = -1, t = -1, i = -1, tail = 0;
        ASSERT_EQ(std::sscanf(message.c_str(), "line p%d %d %d %n", &p, &t, &i, &tail), 3) << line;
        ASSERT_EQ(message.substr(static_cast<size_t>(tail)), std::string(72, '.')) << line;
        seen.emplace(p, t, i);
    }
    EXPECT_EQ(sessions, kProcesses);
    EXPECT_EQ(starts, kProcesses);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kThreads * kLines));
}

TEST_F(LogTest, NestedCallFromInsideTheLogIsDroppedAndTheOuterLineWritten) {
    // At the first message the log reads ZRN_DEBUGDIR; a value too long for
    // its buffer makes the environment service log an error from inside the
    // log call on the same thread.
    testsupport::SetEnvVar("ZRN_DEBUGDIR", std::string(300, 'd'));
    COsLog* log = Make(Path(), kNoTimes | 1);
    LogPrintf(log, "outer", 1, OS_LOG_ERROR, "outer message");
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "outer message");
    LogPrintf(log, "outer", 2, OS_LOG_ERROR, "slot free again");
    EXPECT_EQ(Messages(Path()).size(), 2u);
}
