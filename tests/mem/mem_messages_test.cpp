// The lines the memory service logs on each failure: support staff search
// the log for these texts, so they are checked word for word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "tests/support/log_capture.h"

using testsupport::LinesMatch;
using testsupport::LogCapture;

namespace {

constexpr const char* kCaller = "caller.cpp";
constexpr int kCallerLine = 77;

char s_external[OS_MEM_TABLE_SIZE];

void* OS_STDCALL AllocCallback(uint32_t a_u32Size) { return std::calloc(1, a_u32Size ? a_u32Size : 1); }
void OS_STDCALL FreeCallback(void* a_handle) { std::free(a_handle); }
void OS_STDCALL ThrowingFree(void*) { throw std::runtime_error("release failed"); }
void* OS_STDCALL LockCallback(void* a_handle) { return a_handle; }
void OS_STDCALL UnlockCallback(void*) {}

// Fills every slot of the table, quietly: the table primitive logs no trace.
void FillTable(COsMem& a_mem) {
    for (int32_t i = 0; i < OS_MEM_TABLE_SIZE; ++i)
        ASSERT_NE(a_mem.Manage(&s_external[i], nullptr, nullptr, EOSMEMTRACKER_ADD), nullptr);
}

// A table entry of the given type for a block the test owns.
void* Planted(COsMem& a_mem, EOSMEMTYPE a_eosmemtype) {
    OsMemEntry* entry = a_mem.Manage(&s_external[0], nullptr, nullptr, EOSMEMTRACKER_ADD);
    if (entry) entry->m_eosmemtype = a_eosmemtype;
    return &s_external[0];
}

struct Case {
    const char* what;
    int32_t method;
    bool detached;  // run without an implementation
    std::function<void(COsMem&)> call;
    std::vector<std::string> lines;  // error and assertion lines, in order
};

}  // namespace

TEST(MemMessages, EachFailureLogsItsOwnText) {
    const Case cases[] = {
        // Allocation.
        {"alloc without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr), nullptr); },
         {"E mem>>> m_posmemimpl is null...", "A mem>>> Error occurred here..."}},
        {"alloc of zero bytes goes on", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             void* block = m.OsMemAlloc(0, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr);
             EXPECT_NE(block, nullptr);
             m.OsMemFree(block, kCaller, kCallerLine, OS_LOG_MEMORY, true);
         },
         {"E mem>>> a_sizetBytes is 0...", "A mem>>> Error occurred here (we're going to keep going)..."}},
        {"alloc too large to count", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.OsMemAlloc(0xFFFFFFF0u, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr), nullptr);
         },
         {"A mem>>> a_sizetBytes is too large...4294967280", "A mem>>> Error occurred here..."}},
        {"alloc with an unknown method", 7, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr), nullptr); },
         {"A mem>>> unrecognized method...7", "A mem>>> Error occurred here..."}},
        {"alloc with the table full", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             FillTable(m);
             EXPECT_EQ(m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr), nullptr);
         },
         {"A mem>>> No free slots...", "A mem>>> memory manager failed to allocate...",
          "A mem>>> Error occurred here..."}},
        {"hand-over alloc from the callback with the table full", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             ASSERT_EQ(m.OsMemSetCallbacks(AllocCallback, FreeCallback, LockCallback, UnlockCallback), EOSSTS_SUCCESS);
             FillTable(m);
             EXPECT_EQ(m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, nullptr),
                       nullptr);
         },
         {"A mem>>> No free slots...", "A >>> memory manager failed to allocate...",
          "A mem>>> Error occurred here..."}},
        // Release.
        {"free without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { m.OsMemFree(&s_external[0], kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> m_posmemimpl is null..."}},
        {"free of null", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFree(nullptr, kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> Attempt to free a NULL value...", "E mem>>> The error occurred here..."}},
        {"free of an unknown block", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFree(&s_external[1], kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> Can't find managed item...%p", "E mem>>> The error occurred here..."}},
        {"free twice", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             void* block = m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORY, true, nullptr);
             m.OsMemFree(block, kCaller, kCallerLine, OS_LOG_MEMORY, true);
             m.OsMemFree(block, kCaller, kCallerLine, OS_LOG_MEMORY, true);
         },
         {"A mem>>> Can't find managed item...%p", "E mem>>> The error occurred here..."}},
        {"free of a callback block without callbacks", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFree(Planted(m, EOSMEMTYPE_DSM), kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> m_pfnfree is null..."}},
        {"free of an entry of no known type", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFree(Planted(m, EOSMEMTYPE_LAST), kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> Unrecognized eosmemtype...7", "E mem>>> The error occurred here..."}},
        {"free of a mapped view nobody can release", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFree(Planted(m, EOSMEMTYPE_MEMORYMAP), kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> Exception thrown during free...", "E mem>>> The error occurred here..."}},
        {"external free of null", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFreeExternal(nullptr, kCaller, kCallerLine, OS_LOG_MEMORY, true); },
         {"A mem>>> Attempt to free a NULL value...", "E mem>>> The error occurred here..."}},
        {"external free that throws", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             ASSERT_EQ(m.OsMemSetCallbacks(AllocCallback, ThrowingFree, LockCallback, UnlockCallback), EOSSTS_SUCCESS);
             m.OsMemFreeExternal(&s_external[0], kCaller, kCallerLine, OS_LOG_MEMORY, true);
         },
         {"A mem>>> Exception thrown during free...", "E mem>>> The error occurred here..."}},
        // External entries, locking, access, callbacks.
        {"track a null block", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemTrackExternal(nullptr, 4), EOSSTS_FAILURE); },
         {"A mem>>> Manage failed...<%p>"}},
        {"track with the table full", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             FillTable(m);
             EXPECT_EQ(m.OsMemTrackExternal(&s_external[0], 4), EOSSTS_FAILURE);
         },
         {"A mem>>> No free slots...", "A mem>>> Manage failed...<%p>"}},
        {"lock of null", OS_MEM_METHOD_MALLOC, false, [](COsMem& m) { EXPECT_EQ(m.OsMemLock(nullptr), nullptr); },
         {"A mem>>> a_handle is null..."}},
        {"unlock of null", OS_MEM_METHOD_MALLOC, false, [](COsMem& m) { m.OsMemUnlock(nullptr); },
         {"A mem>>> a_handle is null..."}},
        {"lock of a callback block without callbacks", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemLock(Planted(m, EOSMEMTYPE_DSM)), nullptr); },
         {"A mem>>> m_pfnlock is null..."}},
        {"unlock of a callback block without callbacks", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemUnlock(Planted(m, EOSMEMTYPE_DSM)); }, {"A mem>>> m_pfnunlock is null..."}},
        {"lock of a malloc block", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemLock(Planted(m, EOSMEMTYPE_MALLOC)), nullptr); },
         {"A mem>>> Unrecognized memtype...1"}},
        {"unlock of a virtual block", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemUnlock(Planted(m, EOSMEMTYPE_VIRTUAL)); }, {"A mem>>> Unrecognized memtype...3"}},
        {"access of an unmanaged block", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.SetAccess(&s_external[1], EOSMEMACCESS_READONLY), EOSSTS_FAILURE); },
         {"A mem>>> SetAccess on unmanaged handle..."}},
        {"access of null", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.SetAccess(nullptr, EOSMEMACCESS_READONLY), EOSSTS_FAILURE); },
         {"A mem>>> SetAccess on unmanaged handle..."}},
        {"access of a block that is not virtual", OS_MEM_METHOD_GLOBALALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.SetAccess(Planted(m, EOSMEMTYPE_GLOBALALLOC), 1), EOSSTS_FAILURE); },
         {"A mem>>> Unrecognized memtype...2"}},
        {"access of an unknown kind", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             void* block = m.OsMemAlloc(10, kCaller, kCallerLine, OS_LOG_MEMORYVIRTUAL, true, nullptr);
             EXPECT_EQ(m.SetAccess(block, 5), EOSSTS_FAILURE);
             m.OsMemFree(block, kCaller, kCallerLine, OS_LOG_MEMORYVIRTUAL, true);
         },
         {"A mem>>> Unrecognized a_eosmemaccess...5"}},
        {"callbacks with one missing", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.OsMemSetCallbacks(AllocCallback, FreeCallback, nullptr, UnlockCallback), EOSSTS_FAILURE);
         },
         {"A mem>>> null argument..."}},
        // The table primitive.
        {"remove of an unknown address", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.Manage(&s_external[1], nullptr, nullptr, EOSMEMTRACKER_REMOVE), nullptr); },
         {"A mem>>> Failed to find address..."}},
        {"change of an unknown address", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.Manage(&s_external[1], &s_external[2], nullptr, EOSMEMTRACKER_CHANGEADDRESS), nullptr);
         },
         {"A mem>>> Failed to find address..."}},
        {"add with the table full", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             FillTable(m);
             EXPECT_EQ(m.Manage(&s_external[0], nullptr, nullptr, EOSMEMTRACKER_ADD), nullptr);
         },
         {"A mem>>> No free slots..."}},
        {"unknown table operation", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.Manage(&s_external[0], nullptr, nullptr, static_cast<EOSMEMTRACKER>(42)), nullptr);
         },
         {"A mem>>> Unrecognized a_eosmemtracker...42"}},
        {"table without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { EXPECT_EQ(m.Manage(&s_external[0], nullptr, nullptr, EOSMEMTRACKER_ADD), nullptr); },
         {"A mem>>> m_posmemimpl is null..."}},
        // Per-thread scratch blocks.
        {"scratch without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAllocThreadSafe("s", 8, kCaller, kCallerLine, OS_LOG_MEMORY), nullptr); },
         {"A mem>>> m_posmemimpl is null...", "E mem>>> Error occurred here..."}},
        {"scratch without a name", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAllocThreadSafe("", 8, kCaller, kCallerLine, OS_LOG_MEMORY), nullptr); },
         {"A mem>>> a_szName is null or an empty string...", "E mem>>> Error occurred here..."}},
        {"scratch of zero bytes", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAllocThreadSafe("s", 0, kCaller, kCallerLine, OS_LOG_MEMORY), nullptr); },
         {"A mem>>> a_u64Bytes is 0...", "E mem>>> Error occurred here..."}},
        {"scratch with a trace level", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { EXPECT_EQ(m.OsMemAllocThreadSafe("s", 8, kCaller, kCallerLine, OS_LOG_INFO), nullptr); },
         {"A mem>>> a_eoslogflag must be normal or virtual...", "E mem>>> Error occurred here..."}},
        {"scratch name with a colon", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.OsMemAllocThreadSafe("a:b", 8, kCaller, kCallerLine, OS_LOG_MEMORY), nullptr);
         },
         {"A mem>>> thread-safe names can't have colons in them...", "E mem>>> Error occurred here..."}},
        {"scratch too large", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) {
             EXPECT_EQ(m.OsMemAllocThreadSafe("s", 0x100000000ull, kCaller, kCallerLine, OS_LOG_MEMORY), nullptr);
         },
         {"A mem>>> a_u64Bytes is too large...", "E mem>>> Error occurred here..."}},
        {"scratch release with a colon", OS_MEM_METHOD_MALLOC, false,
         [](COsMem& m) { m.OsMemFreeThreadSafe("a:b", kCaller, kCallerLine, OS_LOG_MEMORY); },
         {"A mem>>> thread-safe names can't have colons in them...", "E mem>>> Error occurred here..."}},
        {"scratch release without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { m.OsMemFreeThreadSafe("s", kCaller, kCallerLine, OS_LOG_MEMORY); },
         {"A mem>>> m_posmemimpl is null...", "E mem>>> Error occurred here..."}},
        // The rest of the front without implementation.
        {"granularity without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { EXPECT_EQ(m.OsMemGetGranularity(), 1u); }, {"A mem>>> m_posmemimpl is null..."}},
        {"heap check without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) { EXPECT_EQ(m.OsMemHeapCheck(kCaller, kCallerLine), 1); },
         {"A mem>>> m_posmemimpl is null..."}},
        {"dump without implementation", OS_MEM_METHOD_MALLOC, true, [](COsMem& m) { m.OsMemDump(nullptr); },
         {"A mem>>> m_posmemimpl is null..."}},
        {"callbacks without implementation", OS_MEM_METHOD_MALLOC, true,
         [](COsMem& m) {
             EXPECT_EQ(m.OsMemSetCallbacks(AllocCallback, FreeCallback, LockCallback, UnlockCallback), EOSSTS_FAILURE);
         },
         {"A mem>>> m_posmemimpl is null..."}},
    };

    // Debug 0: the failure lines are written all the same, the traces and
    // the table listings of a failed allocation are not.
    LogCapture log(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COsMem mem(c.method, 1);
        COsMemImpl* impl = mem.m_posmemimpl;
        if (c.detached) mem.m_posmemimpl = nullptr;
        size_t mark = log.Mark();
        c.call(mem);
        mem.m_posmemimpl = impl;
        EXPECT_TRUE(LinesMatch(log.Since(mark, true), c.lines));
        // The "occurred here" lines point at the caller, not at the service.
        auto all = log.All();
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].text.find("occurred here") == std::string::npos) continue;
            EXPECT_EQ(all[i].unit, "caller") << all[i].text;
            EXPECT_EQ(all[i].line, kCallerLine) << all[i].text;
        }
    }
}

// The entry points without a memory service log at the caller's place.
TEST(MemMessages, EntryPointsWithoutServiceNameTheCaller) {
    ASSERT_EQ(g_posmem, nullptr);
    LogCapture log;
    size_t mark = log.Mark();
    EXPECT_EQ(OsMemAlloc(10, kCaller, kCallerLine), nullptr);
    OsMemFree(&s_external[0], kCaller, kCallerLine);
    auto all = log.All();
    ASSERT_EQ(all.size(), mark + 2);
    for (size_t i = mark; i < all.size(); ++i) {
        EXPECT_EQ(all[i].letter, 'E');
        EXPECT_EQ(all[i].text, "mem>>> m_posmemimpl is null...");
        EXPECT_EQ(all[i].unit, "caller");
        EXPECT_EQ(all[i].line, kCallerLine);
    }
}
