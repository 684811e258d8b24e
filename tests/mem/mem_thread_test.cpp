#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mem_support.h"
#include "os/platform/process.h"
#include "os/platform/thread.h"

using memtest::EntryOf;
using memtest::Stats;

namespace {

// A joined thread can linger in the kernel for a moment while it finishes exiting.
void WaitUntilGone(uint64_t a_u64Thread) {
    for (int i = 0; i < 2000 && osplat::ThreadExists(a_u64Thread); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string KeyFor(const char* a_szName, uint64_t a_u64Thread) {
    char key[64];
    std::snprintf(key, sizeof(key), ":%s:%" PRIx64 ":", a_szName, a_u64Thread);
    return key;
}

// Runs a function on a thread that stays alive until released.
class ParkedThread {
public:
    template <typename F>
    explicit ParkedThread(F a_work) {
        m_thread = std::thread([this, a_work]() {
            a_work();
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_release; });
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }
    ~ParkedThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_release = false;
    std::thread m_thread;
};

TEST(MemThreadSafe, SameThreadAndNameReusesOrGrowsItsBlock) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    auto* first = static_cast<char*>(mem.OsMemAllocThreadSafe("scratch", 100, __FILE__, __LINE__, OS_LOG_MEMORY));
    ASSERT_NE(first, nullptr);
    const OsMemEntry* entry = EntryOf(mem, first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->m_szName), KeyFor("scratch", osplat::ThreadId()));
    std::memcpy(first, "kept", 5);

    EXPECT_EQ(mem.OsMemAllocThreadSafe("scratch", 100, __FILE__, __LINE__, OS_LOG_MEMORY), first);
    EXPECT_EQ(mem.OsMemAllocThreadSafe("scratch", 60, __FILE__, __LINE__, OS_LOG_MEMORY), first);
    EXPECT_EQ(Stats(mem).u32AllocCalls, 1u);

    // One byte more than the block holds beside its slack makes a new block.
    auto* grown = static_cast<char*>(mem.OsMemAllocThreadSafe("scratch", 101, __FILE__, __LINE__, OS_LOG_MEMORY));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "kept");
    EXPECT_EQ(EntryOf(mem, first), nullptr);
    EXPECT_EQ(Stats(mem).u32HeldCount, 1u);
    EXPECT_EQ(std::string(EntryOf(mem, grown)->m_szName), KeyFor("scratch", osplat::ThreadId()));

    // Another name is another block.
    void* other = mem.OsMemAllocThreadSafe("other", 10, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(EntryOf(mem, other)->m_eosmemtype, EOSMEMTYPE_VIRTUAL);

    mem.OsMemFreeThreadSafe("scratch", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(EntryOf(mem, grown), nullptr);
    EXPECT_NE(EntryOf(mem, other), nullptr);
    mem.OsMemFreeThreadSafe("other", __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemThreadSafe, RefusedArguments) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const std::string longName(60, 'n');
    const struct {
        const char* what;
        const char* name;
        uint64_t bytes;
        uint32_t flag;
    } cases[] = {
        {"null name", nullptr, 10, OS_LOG_MEMORY},
        {"empty name", "", 10, OS_LOG_MEMORY},
        {"no size", "x", 0, OS_LOG_MEMORY},
        {"other flag", "x", 10, OS_LOG_INFO},
        {"hand-over flag", "x", 10, OS_LOG_MEMORY | OS_MEM_HANDOVER},
        {"colon", "a:b", 10, OS_LOG_MEMORY},
        {"size cut to 32 bits", "x", 0x100000010ull, OS_LOG_MEMORY},
        {"size wrapping with the slack", "x", 0xFFFFFFF0ull, OS_LOG_MEMORY},
        {"key too long", longName.c_str(), 10, OS_LOG_MEMORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mem.OsMemAllocThreadSafe(c.name, c.bytes, __FILE__, __LINE__, c.flag), nullptr) << c.what;
    EXPECT_EQ(Stats(mem).u32AllocCalls, 0u);
    mem.OsMemFreeThreadSafe("a:b", __FILE__, __LINE__, OS_LOG_MEMORY);
}

TEST(MemThreadSafe, EachThreadHasItsOwnBlockAndAFreeByNameTakesAll) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    void* mine = mem.OsMemAllocThreadSafe("job", 32, __FILE__, __LINE__, OS_LOG_MEMORY);
    void* theirs = nullptr;
    {
        ParkedThread other([&] { theirs = mem.OsMemAllocThreadSafe("job", 32, __FILE__, __LINE__, OS_LOG_MEMORY); });
        ASSERT_TRUE(mine && theirs);
        EXPECT_NE(mine, theirs);
        EXPECT_STRNE(EntryOf(mem, mine)->m_szName, EntryOf(mem, theirs)->m_szName);

        // A live thread's block survives a sweep for ended threads.
        mem.OsMemFreeThreadSafe(nullptr, __FILE__, __LINE__, OS_LOG_MEMORY);
        EXPECT_EQ(Stats(mem).u32HeldCount, 2u);
        mem.OsMemFreeThreadSafe("job", __FILE__, __LINE__, OS_LOG_MEMORY);
        EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
    }
}

TEST(MemThreadSafe, SweepReclaimsOnlyBlocksOfEndedThreads) {
    COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
    void* ended = nullptr;
    uint64_t thread = 0;
    std::thread worker([&] {
        ended = mem.OsMemAllocThreadSafe("job", 32, __FILE__, __LINE__, OS_LOG_MEMORY);
        thread = osplat::ThreadId();
    });
    worker.join();
    WaitUntilGone(thread);
    void* mine = mem.OsMemAllocThreadSafe("job", 32, __FILE__, __LINE__, OS_LOG_MEMORY);
    ASSERT_TRUE(ended && mine);
    EXPECT_EQ(Stats(mem).u32HeldCount, 2u);

    mem.OsMemFreeThreadSafe(nullptr, __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(EntryOf(mem, ended), nullptr);
    EXPECT_NE(EntryOf(mem, mine), nullptr);
    mem.OsMemFreeThreadSafe("job", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemThreadSafe, FreeByNameMatchesTheWholeName) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    void* block = mem.OsMemAllocThreadSafe("x", 16, __FILE__, __LINE__, OS_LOG_MEMORY);
    void* longer = mem.OsMemAllocThreadSafe("xy", 16, __FILE__, __LINE__, OS_LOG_MEMORY);
    ASSERT_TRUE(block && longer);
    // The key ":x:<thread>:" holds ":<thread>:", which is no name of its own.
    char thread[32];
    std::snprintf(thread, sizeof(thread), "%" PRIx64, osplat::ThreadId());
    mem.OsMemFreeThreadSafe(thread, __FILE__, __LINE__, OS_LOG_MEMORY);
    mem.OsMemFreeThreadSafe("y", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(Stats(mem).u32HeldCount, 2u);
    mem.OsMemFreeThreadSafe("x", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(EntryOf(mem, block), nullptr);
    EXPECT_NE(EntryOf(mem, longer), nullptr);
    mem.OsMemFreeThreadSafe("xy", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemConcurrency, CountersBalanceAfterManyThreads) {
    COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    constexpr int kLive = 32;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> live;
            for (int round = 0; round < kRounds; ++round) {
                size_t size = static_cast<size_t>((round * 7 + t) % 300);
                uint32_t flag = round % 97 == 0 ? OS_LOG_MEMORYVIRTUAL : OS_LOG_MEMORY;
                auto* block = static_cast<unsigned char*>(OsMemAlloc(size, __FILE__, __LINE__, flag));
                if (!block || block[size] != 0) {
                    ++failures;
                    continue;
                }
                block[size] = static_cast<unsigned char>(t + 1);
                live.push_back(block);
                if (live.size() == kLive || round % 5 == 0) {
                    OsMemFree(live.front(), __FILE__, __LINE__);
                    live.erase(live.begin());
                }
                if (round % 100 == 0 && !mem.OsMemAllocThreadSafe("s", static_cast<uint64_t>(round + 1), __FILE__,
                                                                 __LINE__, OS_LOG_MEMORY))
                    ++failures;
            }
            for (unsigned char* block : live) OsMemFree(block, __FILE__, __LINE__);
            mem.OsMemFreeThreadSafe("s", __FILE__, __LINE__, OS_LOG_MEMORY);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    OsMemStats stats = Stats(mem);
    EXPECT_EQ(stats.u32HeldCount, 0u);
    EXPECT_EQ(stats.u64HeldBytes, 0u);
    EXPECT_EQ(stats.u32AllocCalls, stats.u32FreeCalls);
    EXPECT_GE(stats.u32AllocCalls, static_cast<uint32_t>(kThreads * kRounds));
    for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot) EXPECT_EQ(mem.m_posmemimpl->m_apvTable[slot], nullptr);
}

}  // namespace
