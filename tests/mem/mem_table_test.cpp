#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mem_support.h"

using memtest::AllZero;
using memtest::EntryOf;
using memtest::Stats;

namespace {

// External callbacks that count their calls; blocks are plain heap memory.
struct CallbackLog {
    int allocs = 0;
    int frees = 0;
    int locks = 0;
    int unlocks = 0;
    uint32_t lastSize = 0;
    bool throwOnFree = false;
};
CallbackLog g_callbacks;

void* OS_STDCALL TestAlloc(uint32_t a_u32Size) {
    ++g_callbacks.allocs;
    g_callbacks.lastSize = a_u32Size;
    void* block = std::malloc(a_u32Size);
    if (block) std::memset(block, 0xC5, a_u32Size);
    return block;
}
void OS_STDCALL TestFree(void* a_handle) {
    ++g_callbacks.frees;
    if (g_callbacks.throwOnFree) throw std::runtime_error("free refused");
    std::free(a_handle);
}
void* OS_STDCALL TestLock(void* a_handle) {
    ++g_callbacks.locks;
    return a_handle;
}
void OS_STDCALL TestUnlock(void*) { ++g_callbacks.unlocks; }

class MemCallbacks : public ::testing::Test {
protected:
    void SetUp() override { g_callbacks = CallbackLog(); }
    COsMem mem{OS_MEM_METHOD_GLOBALALLOC, 1};
};

TEST_F(MemCallbacks, AllFourAreRequired) {
    EXPECT_EQ(mem.OsMemSetCallbacks(TestAlloc, TestFree, TestLock, nullptr), EOSSTS_FAILURE);
    EXPECT_EQ(mem.OsMemSetCallbacks(nullptr, TestFree, TestLock, TestUnlock), EOSSTS_FAILURE);
    // Nothing was stored: a hand-over still uses the global method.
    void* given = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr);
    EXPECT_EQ(g_callbacks.allocs, 0);
    mem.OsMemFree(given, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true);
    EXPECT_EQ(g_callbacks.frees, 0);
}

TEST_F(MemCallbacks, HandOverAllocatesThroughTheCallbackWithoutSlack) {
    ASSERT_EQ(mem.OsMemSetCallbacks(TestAlloc, TestFree, TestLock, TestUnlock), EOSSTS_SUCCESS);
    auto* given = static_cast<unsigned char*>(
        mem.OsMemAlloc(100, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(g_callbacks.allocs, 1);
    EXPECT_EQ(g_callbacks.lastSize, 100u);
    EXPECT_EQ(given[99], 0xC5) << "the content is the callback's";
    EXPECT_EQ(EntryOf(mem, given), nullptr);
    OsMemStats stats = Stats(mem);
    EXPECT_EQ(stats.u32AllocCalls, 1u);
    EXPECT_EQ(stats.u32FreeCalls, 1u);
    EXPECT_EQ(stats.u32HeldCount, 0u);
    EXPECT_EQ(stats.u64PeakBytes, 100u);

    // Handles outside the table go to the callbacks.
    EXPECT_EQ(mem.OsMemLock(given), given);
    mem.OsMemUnlock(given);
    EXPECT_EQ(g_callbacks.locks, 1);
    EXPECT_EQ(g_callbacks.unlocks, 1);
    mem.OsMemFreeExternal(given, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_callbacks.frees, 1);
    mem.OsMemFreeExternal(nullptr, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_callbacks.frees, 1);
}

TEST_F(MemCallbacks, ExternalReleaseWithoutCallbackIsAGlobalFree) {
    void* given = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr);
    ASSERT_NE(given, nullptr);
    mem.OsMemFreeExternal(given, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_callbacks.frees, 0);
}

// A data source manager entry as the table holds it, counted like any block.
void* EnterDsmBlock(COsMem& a_mem, uint32_t a_u32Size) {
    void* block = std::malloc(a_u32Size);
    EXPECT_EQ(a_mem.OsMemTrackExternal(block, a_u32Size), EOSSTS_SUCCESS);
    a_mem.Manage(block, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS)->m_eosmemtype = EOSMEMTYPE_DSM;
    return block;
}

TEST_F(MemCallbacks, DsmEntryIsReleasedByTheCallback) {
    ASSERT_EQ(mem.OsMemSetCallbacks(TestAlloc, TestFree, TestLock, TestUnlock), EOSSTS_SUCCESS);
    void* block = EnterDsmBlock(mem, 40);
    EXPECT_EQ(mem.OsMemLock(block), block);
    mem.OsMemUnlock(block);
    EXPECT_EQ(g_callbacks.locks, 1);
    EXPECT_EQ(g_callbacks.unlocks, 1);
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_callbacks.frees, 1);
    EXPECT_EQ(EntryOf(mem, block), nullptr);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
    EXPECT_EQ(Stats(mem).u32FreeCalls, 1u);
}

TEST_F(MemCallbacks, CountersStayWhenTheEntryStays) {
    // No free callback: the entry cannot be released and stays counted.
    void* block = EnterDsmBlock(mem, 40);
    OsMemStats before = Stats(mem);
    EXPECT_EQ(mem.OsMemLock(block), nullptr);
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    OsMemStats after = Stats(mem);
    EXPECT_EQ(after.u32HeldCount, before.u32HeldCount);
    EXPECT_EQ(after.u64HeldBytes, before.u64HeldBytes);
    EXPECT_EQ(after.u32FreeCalls, before.u32FreeCalls);
    ASSERT_NE(EntryOf(mem, block), nullptr);

    // A release that throws leaves the entry and the counters as they were.
    ASSERT_EQ(mem.OsMemSetCallbacks(TestAlloc, TestFree, TestLock, TestUnlock), EOSSTS_SUCCESS);
    g_callbacks.throwOnFree = true;
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_callbacks.frees, 1);
    after = Stats(mem);
    EXPECT_EQ(after.u32HeldCount, before.u32HeldCount);
    EXPECT_EQ(after.u64HeldBytes, before.u64HeldBytes);
    EXPECT_EQ(after.u32FreeCalls, before.u32FreeCalls);
    ASSERT_NE(EntryOf(mem, block), nullptr);
    mem.OsMemFreeExternal(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);

    g_callbacks.throwOnFree = false;
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

// The registration points the services above fill in.
struct HookLog {
    bool release = false;  // what the view-release hook answers
    int releases = 0;
    void* view = nullptr;
    int32_t type = 0;
    int reports = 0;
    std::string report;
    bool lockFree = false;  // the table's lock was free while the report was written
};
HookLog g_hooks;
OsSpinLockWord* g_plock = nullptr;

bool TestViewRelease(void* a_pvView, const OsMemEntry* a_posmementry) {
    ++g_hooks.releases;
    g_hooks.view = a_pvView;
    g_hooks.type = a_posmementry->m_eosmemtype;
    return g_hooks.release;
}
void TestReportWriter(const char* a_szName) {
    ++g_hooks.reports;
    g_hooks.report = a_szName;
    g_hooks.lockFree = OsSpinLockTryAcquire(g_plock) == EOSSTS_SUCCESS;
    if (g_hooks.lockFree) OsSpinLockRelease(g_plock);
}

class MemHooks : public ::testing::Test {
protected:
    void SetUp() override { g_hooks = HookLog(); }
    void TearDown() override {
        OsMemSetViewReleaseHook(nullptr);
        OsMemSetReportWriter(nullptr);
    }
};

TEST_F(MemHooks, AMappedViewIsReleasedOnlyByTheHook) {
    const struct {
        const char* name;
        PFNOSMEMVIEWRELEASE hook;
        bool released;
    } cases[] = {{"no hook", nullptr, false},
                 {"hook refuses", TestViewRelease, false},
                 {"hook releases", TestViewRelease, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OsMemSetViewReleaseHook(c.hook);
        g_hooks.release = c.released;
        COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
        char view[64];
        ASSERT_EQ(mem.OsMemTrackExternal(view, sizeof(view)), EOSSTS_SUCCESS);
        mem.Manage(view, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS)->m_eosmemtype = EOSMEMTYPE_MEMORYMAP;
        OsMemStats before = Stats(mem);
        mem.OsMemFree(view, __FILE__, __LINE__, OS_LOG_MEMORY, true);
        OsMemStats after = Stats(mem);
        EXPECT_EQ(EntryOf(mem, view) == nullptr, c.released);
        EXPECT_EQ(after.u32HeldCount, before.u32HeldCount - (c.released ? 1 : 0));
        EXPECT_EQ(after.u32FreeCalls, before.u32FreeCalls + (c.released ? 1 : 0));
        EXPECT_EQ(g_hooks.releases, c.hook ? 1 : 0);
        if (c.hook) {
            EXPECT_EQ(g_hooks.view, view);
            EXPECT_EQ(g_hooks.type, EOSMEMTYPE_MEMORYMAP);
        }
        g_hooks.releases = 0;
    }
}

TEST_F(MemHooks, AFailedAllocationHandsTheReportToTheWriterOutsideTheLock) {
    COsMem failing(7, 1);  // no such method: every ordinary allocation fails
    g_plock = &failing.m_posmemimpl->m_lock;
    OsMemSetReportWriter(TestReportWriter);
    EXPECT_EQ(failing.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr), nullptr);
    EXPECT_EQ(g_hooks.reports, 1);
    EXPECT_EQ(g_hooks.report, "ZrnMemCrash.txt");
    EXPECT_TRUE(g_hooks.lockFree);

    COsMem working(OS_MEM_METHOD_MALLOC, 1);
    void* block = working.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    ASSERT_NE(block, nullptr);
    working.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(g_hooks.reports, 1);
}

TEST(MemManage, Operations) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    int a = 0, b = 0, c = 0;
    OsMemEntry* ea = mem.Manage(&a, nullptr, nullptr, EOSMEMTRACKER_ADD);
    OsMemEntry* eb = mem.Manage(&b, nullptr, nullptr, EOSMEMTRACKER_ADD);
    ASSERT_TRUE(ea && eb);
    EXPECT_EQ(mem.Manage(nullptr, nullptr, nullptr, EOSMEMTRACKER_ADD), nullptr);
    EXPECT_EQ(mem.Manage(&a, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), ea);
    EXPECT_EQ(mem.Manage(&c, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), nullptr);

    std::snprintf(ea->m_szName, sizeof(ea->m_szName), "Global\\viewA");
    std::snprintf(eb->m_szName, sizeof(eb->m_szName), "Global\\viewB");
    EXPECT_EQ(mem.Manage("Global\\viewB", nullptr, nullptr, EOSMEMTRACKER_FINDNAME), eb);
    EXPECT_EQ(mem.Manage("global\\viewb", nullptr, nullptr, EOSMEMTRACKER_FINDNAME), nullptr);
    EXPECT_EQ(mem.Manage("view", nullptr, nullptr, EOSMEMTRACKER_FINDNAME), nullptr);
    EXPECT_EQ(mem.Manage("", nullptr, nullptr, EOSMEMTRACKER_FINDNAME), nullptr);

    int32_t slot = 0;
    EXPECT_EQ(mem.Manage("view", &slot, nullptr, EOSMEMTRACKER_FINDNEXTNAME), ea);
    EXPECT_EQ(slot, 0);
    slot += 1;
    EXPECT_EQ(mem.Manage("view", &slot, nullptr, EOSMEMTRACKER_FINDNEXTNAME), eb);
    EXPECT_EQ(slot, 1);
    slot += 1;
    EXPECT_EQ(mem.Manage("view", &slot, nullptr, EOSMEMTRACKER_FINDNEXTNAME), nullptr);
    EXPECT_EQ(slot, OS_MEM_TABLE_SIZE);

    EXPECT_EQ(mem.Manage(&a, &c, nullptr, EOSMEMTRACKER_CHANGEADDRESS), ea);
    EXPECT_EQ(ea->m_pvAddress, &c);
    EXPECT_EQ(mem.Manage(&a, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), nullptr);
    EXPECT_EQ(mem.Manage(&c, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), ea);
    EXPECT_EQ(mem.Manage(&a, &b, nullptr, EOSMEMTRACKER_CHANGEADDRESS), nullptr);

    EXPECT_EQ(mem.Manage(nullptr, nullptr, eb, EOSMEMTRACKER_REMOVE), nullptr);
    EXPECT_EQ(mem.Manage(&b, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), nullptr);
    EXPECT_EQ(eb->m_szName[0], '\0');
    EXPECT_EQ(mem.Manage(&c, nullptr, nullptr, EOSMEMTRACKER_REMOVE), nullptr);
    EXPECT_EQ(mem.Manage(&c, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), nullptr);
    EXPECT_EQ(mem.Manage(&a, nullptr, nullptr, static_cast<EOSMEMTRACKER>(9)), nullptr);
}

TEST(MemManage, IndexAgreesWithAScanFromSlotZero) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsMemImpl* impl = mem.m_posmemimpl;
    // Few distinct addresses, so that duplicates and long probe runs occur.
    std::vector<char> arena(4096);
    std::mt19937 random(12345);
    auto scan = [&](const void* a_pv) -> OsMemEntry* {
        for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot)
            if (impl->m_apvTable[slot] == a_pv) return &impl->m_aosmementry[slot];
        return nullptr;
    };
    for (int step = 0; step < 20000; ++step) {
        void* address = &arena[(random() % 1500) * 2];
        switch (random() % 3) {
            case 0:
                mem.Manage(address, nullptr, nullptr, EOSMEMTRACKER_ADD);
                break;
            case 1:
                if (scan(address)) mem.Manage(address, nullptr, nullptr, EOSMEMTRACKER_REMOVE);
                break;
            default:
                if (scan(address)) mem.Manage(address, &arena[(random() % 1500) * 2 + 1], nullptr,
                                              EOSMEMTRACKER_CHANGEADDRESS);
                break;
        }
        void* probe = &arena[random() % 3000];
        ASSERT_EQ(mem.Manage(probe, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), scan(probe)) << step;
    }
    for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot) {
        if (impl->m_apvTable[slot]) {
            ASSERT_NE(mem.Manage(impl->m_apvTable[slot], nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS), nullptr);
        }
    }
}

TEST(MemDump, LinesShowEachEntryAndFollowTheFilter) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    void* first = mem.OsMemAlloc(100, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    void* second = mem.OsMemAllocThreadSafe("scratch", 10, __FILE__, __LINE__, OS_LOG_MEMORY);
    ASSERT_TRUE(first && second);
    const COsMemImpl* impl = mem.m_posmemimpl;
    char line[512];

    ASSERT_TRUE(OsMemFormatDumpLine(impl, 0, nullptr, line, sizeof(line)));
    std::string text = line;
    EXPECT_EQ(text.rfind("mem>>> 0000       malloc ", 0), 0u) << text;
    EXPECT_NE(text.find(" s:164 o:0 v:164 f:"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " <>") << text;

    ASSERT_TRUE(OsMemFormatDumpLine(impl, 1, nullptr, line, sizeof(line)));
    text = line;
    EXPECT_EQ(text.rfind("mem>>> 0001       malloc ", 0), 0u) << text;
    EXPECT_NE(text.find(" s:74 o:0 v:74 "), std::string::npos) << text;
    EXPECT_NE(text.find(" <:scratch:"), std::string::npos) << text;

    EXPECT_FALSE(OsMemFormatDumpLine(impl, 2, nullptr, line, sizeof(line))) << "empty slot";
    EXPECT_TRUE(OsMemFormatDumpLine(impl, 1, second, line, sizeof(line)));
    EXPECT_FALSE(OsMemFormatDumpLine(impl, 0, second, line, sizeof(line))) << "filtered out";
    mem.OsMemDump(nullptr);
    mem.OsMemDump(second);

    // A removed entry vanishes from the listing.
    mem.OsMemFree(first, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_FALSE(OsMemFormatDumpLine(impl, 0, nullptr, line, sizeof(line)));
    mem.OsMemFreeThreadSafe("scratch", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_FALSE(OsMemFormatDumpLine(impl, 1, nullptr, line, sizeof(line)));
}

TEST(MemDump, TypeNames) {
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {{0, "undefined"}, {1, "malloc"},   {2, "globalalloc"}, {3, "virtual"}, {4, "memorymap"},
                 {5, "external"},  {6, "dsm"},      {7, "last"},        {8, "?8"},      {-1, "?-1"}};
    for (const auto& c : cases) {
        char name[16];
        OsMemTypeName(c.type, name, sizeof(name));
        EXPECT_STREQ(name, c.name);
    }
}

}  // namespace
