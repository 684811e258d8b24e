#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mem_support.h"
#include "os/log/log.h"
#include "os/platform/memory.h"
#include "tests/support/test_support.h"

using memtest::AllZero;
using memtest::EntryOf;
using memtest::Stats;

namespace {

struct MethodCase {
    const char* name;
    int32_t method;
    uint32_t flag;
    EOSMEMTYPE type;
};

const MethodCase kMethods[] = {
    {"malloc", OS_MEM_METHOD_MALLOC, OS_LOG_MEMORY, EOSMEMTYPE_MALLOC},
    {"globalalloc", OS_MEM_METHOD_GLOBALALLOC, OS_LOG_MEMORY, EOSMEMTYPE_GLOBALALLOC},
    {"virtual flag with malloc", OS_MEM_METHOD_MALLOC, OS_LOG_MEMORYVIRTUAL, EOSMEMTYPE_VIRTUAL},
    {"virtual flag with globalalloc", OS_MEM_METHOD_GLOBALALLOC, OS_LOG_MEMORYVIRTUAL, EOSMEMTYPE_VIRTUAL},
};

class MemMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MemMethod, BlockIsZeroFilledTrackedAndCounted) {
    const MethodCase& c = GetParam();
    COsMem mem(c.method, 1);
    ASSERT_EQ(g_posmem, &mem);

    auto* block = static_cast<unsigned char*>(mem.OsMemAlloc(100, __FILE__, __LINE__, c.flag, true, "t"));
    ASSERT_NE(block, nullptr);
    // The block is 64 bytes larger than asked, all of it zero and writable.
    EXPECT_TRUE(AllZero(block, 164));
    std::memset(block, 0xAB, 164);

    const OsMemEntry* entry = EntryOf(mem, block);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_eosmemtype, c.type);
    EXPECT_EQ(entry->m_pvAddress, block);
    EXPECT_EQ(entry->m_u32Offset, 0u);
    EXPECT_EQ(entry->m_u32ViewSize, entry->m_u32Size);
    if (c.type == EOSMEMTYPE_MALLOC) {
        EXPECT_EQ(entry->m_u32Size, 164u);
    }
    EXPECT_GE(entry->m_u32Size, 164u);
    if (c.type == EOSMEMTYPE_VIRTUAL) {
        EXPECT_EQ(entry->m_u32Size % 4096, 0u) << "a virtual block is accounted in whole pages";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % mem.OsMemGetGranularity(), 0u);
    }

    OsMemStats held = Stats(mem);
    EXPECT_EQ(held.u32AllocCalls, 1u);
    EXPECT_EQ(held.u32HeldCount, 1u);
    EXPECT_EQ(held.u64HeldBytes, entry->m_u32Size);
    EXPECT_EQ(held.u64PeakBytes, held.u64HeldBytes);
    EXPECT_EQ(held.u32FreeCalls, 0u);

    mem.OsMemFree(block, __FILE__, __LINE__, c.flag, true);
    OsMemStats after = Stats(mem);
    EXPECT_EQ(after.u32AllocCalls, 1u);
    EXPECT_EQ(after.u32HeldCount, 0u);
    EXPECT_EQ(after.u64HeldBytes, 0u);
    EXPECT_EQ(after.u64PeakBytes, held.u64PeakBytes);
    EXPECT_EQ(after.u32FreeCalls, 1u);
    EXPECT_EQ(EntryOf(mem, block), nullptr);
}

TEST_P(MemMethod, SizeZeroStillGivesATrackedBlock) {
    const MethodCase& c = GetParam();
    COsMem mem(c.method, 1);
    void* block = mem.OsMemAlloc(0, __FILE__, __LINE__, c.flag, true, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 64));
    ASSERT_NE(EntryOf(mem, block), nullptr);
    EXPECT_GE(Stats(mem).u64HeldBytes, 64u);
    mem.OsMemFree(block, __FILE__, __LINE__, c.flag, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, MemMethod, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(MemAlloc, FreeFunctionsGoThroughTheProcessService) {
    EXPECT_EQ(OSMEMALLOC(10), nullptr) << "no service yet";
    OSMEMFREE(nullptr);
    {
        COsMem mem(OS_MEM_METHOD_MALLOC, 1);
        void* block = OSMEMALLOC(10);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Stats(mem).u64HeldBytes, 74u);
        OSMEMFREE(block);
        EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
    }
    EXPECT_EQ(g_posmem, nullptr);
}

TEST(MemAlloc, SizesThatWouldWrapAreRefused) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const uint64_t sizes[] = {0xFFFFFFFFull, 0xFFFFFFC0ull, 0xFFFFFFFFull - 63, SIZE_MAX};
    for (uint64_t size : sizes) {
        if (static_cast<size_t>(size) != size) continue;
        EXPECT_EQ(mem.OsMemAlloc(static_cast<size_t>(size), __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr), nullptr)
            << size;
        EXPECT_EQ(mem.OsMemAlloc(static_cast<size_t>(size), __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true, nullptr),
                  nullptr)
            << size;
    }
    OsMemStats stats = Stats(mem);
    EXPECT_EQ(stats.u32HeldCount, 0u);
    EXPECT_EQ(stats.u64HeldBytes, 0u);
}

TEST(MemAlloc, ReleasingTwiceOrUnknownOrNullReleasesNothing) {
    COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
    void* keep = mem.OsMemAlloc(8, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    void* block = mem.OsMemAlloc(8, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    ASSERT_TRUE(keep && block);
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    OsMemStats once = Stats(mem);

    int local = 0;
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    mem.OsMemFree(&local, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    mem.OsMemFree(nullptr, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    OsMemStats later = Stats(mem);
    EXPECT_EQ(later.u32FreeCalls, once.u32FreeCalls);
    EXPECT_EQ(later.u32HeldCount, 1u);
    EXPECT_EQ(later.u64HeldBytes, once.u64HeldBytes);
    ASSERT_NE(EntryOf(mem, keep), nullptr);
    mem.OsMemFree(keep, __FILE__, __LINE__, OS_LOG_MEMORY, true);
}

TEST(MemAlloc, FullTableFailsInsteadOfHandingOutUntrackedBlocks) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    std::vector<void*> blocks;
    for (int i = 0; i < OS_MEM_TABLE_SIZE; ++i) {
        void* block = mem.OsMemAlloc(1, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
        ASSERT_NE(block, nullptr) << i;
        blocks.push_back(block);
    }
    OsMemStats full = Stats(mem);
    EXPECT_EQ(mem.OsMemAlloc(1, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr), nullptr);
    EXPECT_EQ(mem.OsMemAlloc(1, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true, nullptr), nullptr);
    int external = 0;
    EXPECT_EQ(mem.OsMemTrackExternal(&external, 4), EOSSTS_FAILURE);
    OsMemStats refused = Stats(mem);
    EXPECT_EQ(refused.u32HeldCount, full.u32HeldCount);
    EXPECT_EQ(refused.u64HeldBytes, full.u64HeldBytes);
    EXPECT_EQ(refused.u32AllocCalls, full.u32AllocCalls + 3);

    // A freed slot is the next one taken.
    mem.OsMemFree(blocks[5], __FILE__, __LINE__, OS_LOG_MEMORY, true);
    void* again = mem.OsMemAlloc(1, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(EntryOf(mem, again), &mem.m_posmemimpl->m_aosmementry[5]);
    blocks[5] = again;

    for (void* block : blocks) mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
    EXPECT_EQ(Stats(mem).u64HeldBytes, 0u);
}

TEST(MemAlloc, HandOverCountsTheBlockAsGoneAtOnce) {
    COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
    void* held = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    OsMemStats before = Stats(mem);

    void* given = mem.OsMemAlloc(1000, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr);
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(AllZero(given, 1064));
    EXPECT_EQ(EntryOf(mem, given), nullptr);
    OsMemStats after = Stats(mem);
    EXPECT_EQ(after.u32AllocCalls, before.u32AllocCalls + 1);
    EXPECT_EQ(after.u32FreeCalls, before.u32FreeCalls + 1);
    EXPECT_EQ(after.u32HeldCount, before.u32HeldCount);
    EXPECT_EQ(after.u64HeldBytes, before.u64HeldBytes);
    EXPECT_GE(after.u64PeakBytes, before.u64HeldBytes + 1064);

    // The receiving module gives it back as a global handle, without the table.
    mem.OsMemFree(given, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true);
    OsMemStats released = Stats(mem);
    EXPECT_EQ(released.u32FreeCalls, after.u32FreeCalls);
    EXPECT_EQ(released.u32HeldCount, after.u32HeldCount);

    mem.OsMemFree(held, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemAlloc, MovableGlobalBlockIsAHandleUsedThroughLock) {
    COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
    void* handle = mem.OsMemAlloc(200, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_MOVABLE, true, nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(EntryOf(mem, handle), nullptr);
    EXPECT_EQ(EntryOf(mem, handle)->m_eosmemtype, EOSMEMTYPE_GLOBALALLOC);

    auto* p = static_cast<unsigned char*>(mem.OsMemLock(handle));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), handle);
    EXPECT_TRUE(AllZero(p, 264));
    std::memset(p, 0x5A, 264);
    mem.OsMemUnlock(handle);
    p = static_cast<unsigned char*>(mem.OsMemLock(handle));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[263], 0x5A);
    mem.OsMemUnlock(handle);

    EXPECT_EQ(mem.OsMemLock(nullptr), nullptr);
    mem.OsMemUnlock(nullptr);
    mem.OsMemFree(handle, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemAlloc, LockOfABlockThatIsNotGlobalFails) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    void* block = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    EXPECT_EQ(mem.OsMemLock(block), nullptr);
    mem.OsMemUnlock(block);
    mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
}

TEST(MemAlloc, SetAccessProtectsVirtualBlocksOnly) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    auto* region = static_cast<unsigned char*>(mem.OsMemAlloc(5000, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true, nullptr));
    void* heap = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr);
    ASSERT_TRUE(region && heap);
    region[10] = 7;

    EXPECT_EQ(mem.SetAccess(region, EOSMEMACCESS_READONLY), EOSSTS_SUCCESS);
    EXPECT_EQ(region[10], 7);
    EXPECT_EQ(mem.SetAccess(region, EOSMEMACCESS_READWRITE), EOSSTS_SUCCESS);
    region[5000] = 9;
    EXPECT_EQ(region[5000], 9);

    int unmanaged = 0;
    EXPECT_EQ(mem.SetAccess(region, 3), EOSSTS_FAILURE);
    EXPECT_EQ(mem.SetAccess(heap, EOSMEMACCESS_READONLY), EOSSTS_FAILURE);
    EXPECT_EQ(mem.SetAccess(&unmanaged, EOSMEMACCESS_READONLY), EOSSTS_FAILURE);
    EXPECT_EQ(mem.SetAccess(nullptr, EOSMEMACCESS_READONLY), EOSSTS_FAILURE);

    // A read-only region is still released.
    EXPECT_EQ(mem.SetAccess(region, EOSMEMACCESS_READONLY), EOSSTS_SUCCESS);
    mem.OsMemFree(region, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true);
    mem.OsMemFree(heap, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
}

TEST(MemAlloc, ExternalBlocksAreCountedButNeverReleased) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    std::vector<unsigned char> owned(300, 0x11);
    ASSERT_EQ(mem.OsMemTrackExternal(owned.data(), 300), EOSSTS_SUCCESS);
    EXPECT_EQ(mem.OsMemTrackExternal(nullptr, 10), EOSSTS_FAILURE);
    OsMemStats tracked = Stats(mem);
    EXPECT_EQ(tracked.u32AllocCalls, 2u);
    EXPECT_EQ(tracked.u32HeldCount, 1u);
    EXPECT_EQ(tracked.u64HeldBytes, 300u);
    EXPECT_EQ(tracked.u64PeakBytes, 0u) << "an external entry does not move the peak";
    const OsMemEntry* entry = EntryOf(mem, owned.data());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_eosmemtype, EOSMEMTYPE_EXTERNAL);
    EXPECT_EQ(entry->m_u32Size, 300u);

    mem.OsMemFree(owned.data(), __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(Stats(mem).u32HeldCount, 0u);
    EXPECT_EQ(owned[299], 0x11);
}

TEST(MemAlloc, UnknownMethodGivesNothing) {
    COsMem mem(7, 1);
    EXPECT_EQ(mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr), nullptr);
    OsMemStats stats = Stats(mem);
    EXPECT_EQ(stats.u32AllocCalls, 1u);
    EXPECT_EQ(stats.u32HeldCount, 0u);
    // The virtual flag does not depend on the method.
    void* region = mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true, nullptr);
    ASSERT_NE(region, nullptr);
    mem.OsMemFree(region, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL, true);
}

TEST(MemAlloc, GranularityAndHeapCheck) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    uint32_t granularity = mem.OsMemGetGranularity();
    EXPECT_EQ(granularity, osplat::AllocationGranularity());
    EXPECT_GE(granularity, 4096u);
    EXPECT_EQ(granularity & (granularity - 1), 0u);
    EXPECT_EQ(mem.OsMemHeapCheck(__FILE__, __LINE__), 1);
}

TEST(MemAlloc, FrontWithoutImplementationFailsQuietly) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsMemImpl* impl = mem.m_posmemimpl;
    mem.m_posmemimpl = nullptr;
    int local = 0;
    EXPECT_EQ(mem.OsMemAlloc(10, __FILE__, __LINE__, OS_LOG_MEMORY, true, nullptr), nullptr);
    mem.OsMemFree(&local, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    mem.OsMemFreeExternal(&local, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    EXPECT_EQ(mem.OsMemTrackExternal(&local, 4), EOSSTS_FAILURE);
    EXPECT_EQ(mem.OsMemLock(&local), nullptr);
    mem.OsMemUnlock(&local);
    EXPECT_EQ(mem.SetAccess(&local, EOSMEMACCESS_READONLY), EOSSTS_FAILURE);
    EXPECT_EQ(mem.OsMemSetCallbacks(nullptr, nullptr, nullptr, nullptr), EOSSTS_FAILURE);
    EXPECT_EQ(mem.OsMemGetGranularity(), 1u);
    mem.OsMemDump(nullptr);
    EXPECT_EQ(mem.OsMemHeapCheck(__FILE__, __LINE__), 1);
    EXPECT_EQ(mem.OsMemAllocThreadSafe("x", 10, __FILE__, __LINE__, OS_LOG_MEMORY), nullptr);
    mem.OsMemFreeThreadSafe("x", __FILE__, __LINE__, OS_LOG_MEMORY);
    EXPECT_EQ(mem.Manage(&local, nullptr, nullptr, EOSMEMTRACKER_ADD), nullptr);
    OsMemStats stats{};
    EXPECT_EQ(mem.GetStats(&stats), EOSSTS_FAILURE);
    mem.m_posmemimpl = impl;
}

TEST(MemAlloc, ServiceThatDoesNotOwnItsImplementationLeavesIt) {
    COsMemImpl* impl = nullptr;
    {
        COsMem mem(OS_MEM_METHOD_MALLOC, 0);
        impl = mem.m_posmemimpl;
        ASSERT_NE(impl, nullptr);
    }
    EXPECT_EQ(g_posmem, nullptr);
    EXPECT_EQ(impl->m_i32Method, OS_MEM_METHOD_MALLOC);
    delete impl;
}

TEST(MemAlloc, TracingAndHeapCheckingLeaveResultsAlone) {
    testsupport::TempDir dir;
    COsLog log("memtest", dir.str("mem.log").c_str(), OS_LOG_ERROR | OS_LOG_HEAPCHECK, "");
    ASSERT_TRUE(OsLogEnabled());
    {
        COsMem mem(OS_MEM_METHOD_GLOBALALLOC, 1);
        void* block = mem.OsMemAlloc(100, __FILE__, __LINE__, OS_LOG_MEMORY, true, "traced");
        void* given = mem.OsMemAlloc(100, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr);
        void* scratch = mem.OsMemAllocThreadSafe("traced", 10, __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL);
        int external = 0;
        ASSERT_TRUE(block && given && scratch);
        EXPECT_EQ(mem.OsMemTrackExternal(&external, 4), EOSSTS_SUCCESS);
        EXPECT_EQ(mem.OsMemHeapCheck(__FILE__, __LINE__), 1);
        mem.OsMemDump(nullptr);
        mem.OsMemFree(given, __FILE__, __LINE__, OS_LOG_MEMORY | OS_MEM_HANDOVER, true);
        mem.OsMemFree(block, __FILE__, __LINE__, OS_LOG_MEMORY, true);
        mem.OsMemFree(&external, __FILE__, __LINE__, OS_LOG_MEMORY, true);
        mem.OsMemFreeThreadSafe("traced", __FILE__, __LINE__, OS_LOG_MEMORYVIRTUAL);
        OsMemStats stats = Stats(mem);
        EXPECT_EQ(stats.u32HeldCount, 0u);
        EXPECT_EQ(stats.u64HeldBytes, 0u);
        EXPECT_EQ(stats.u32AllocCalls, 4u);
        EXPECT_EQ(stats.u32FreeCalls, 4u);
    }
}

// A block of the external allocator with no free routine registered: the
// release line is written, the block stays held and counted.
TEST(MemAlloc, ExternalAllocatorBlockWithoutFreeRoutineStays) {
    testsupport::TempDir dir;
    const std::string logFile = dir.str("mem.log");
    COsLog log("memtest", logFile.c_str(), OS_LOG_ERROR, "");
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    std::vector<unsigned char> block(64, 0x22);
    ASSERT_EQ(mem.OsMemTrackExternal(block.data(), 64), EOSSTS_SUCCESS);
    const_cast<OsMemEntry*>(EntryOf(mem, block.data()))->m_eosmemtype = EOSMEMTYPE_DSM;
    OsMemStats before = Stats(mem);
    mem.OsMemFree(block.data(), __FILE__, __LINE__, OS_LOG_MEMORY, true);
    std::string text = testsupport::ReadFile(logFile);
    EXPECT_NE(text.find("mem>>> d-   AD:"), std::string::npos) << text;
    EXPECT_NE(text.find("mem>>> m_pfnfree is null..."), std::string::npos) << text;
    EXPECT_NE(EntryOf(mem, block.data()), nullptr);
    OsMemStats after = Stats(mem);
    EXPECT_EQ(after.u32HeldCount, before.u32HeldCount);
    EXPECT_EQ(after.u64HeldBytes, before.u64HeldBytes);
    EXPECT_EQ(after.u32FreeCalls, before.u32FreeCalls);
    const_cast<OsMemEntry*>(EntryOf(mem, block.data()))->m_eosmemtype = EOSMEMTYPE_EXTERNAL;
    mem.OsMemFree(block.data(), __FILE__, __LINE__, OS_LOG_MEMORY, true);
}

}  // namespace
