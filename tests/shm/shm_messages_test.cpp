// The lines shared and mapped memory logs, word for word: support staff
// search the log for these texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "os/mem/mem.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;
using testsupport::TempDir;

namespace {
constexpr const char* kHere = "caller.cpp";
// Follows the failure's own line in the calls that are given a file and line. Flush, check and the
// settings queries take none, and their rows expect one line at most.
constexpr const char* kHereLine = "E mem>>> Error occurred here...";
}  // namespace

TEST(ShmMessages, EachFailureLogsItsOwnText) {
    LogCapture log(0);
    TempDir dir;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);
    COsMem detached(OS_MEM_METHOD_MALLOC, 1);
    // Taking the implementation away sets up the first row. The pointer is kept and put back at
    // the end, so that detached is destroyed with what it was constructed with.
    COsMemImpl* saved = detached.m_posmemimpl;
    detached.m_posmemimpl = nullptr;
    // Only a name: the file is never created.
    const std::string missing = dir.str("missing");
    const std::string big = dir.str("big");
    // The temporary stream closes at the end of the statement, so all 300 bytes are written before
    // a row opens the file. They exceed the 256 a link may have, hence "got 300".
    std::ofstream(big) << std::string(300, 'b');
    // An ordinary allocation, for the rows that pass a known pointer which isn't mapped.
    void* block = mem.OsMemAlloc(10, kHere, 1, OS_LOG_MEMORY, true, nullptr);
    // Serves as output and, by its address on the stack, as a pointer the memory manager never
    // handed out.
    OsMemSettings settings;
    // Expects null in every row that uses it. The size is fixed at 4096, so the row with offset
    // 4096 starts exactly at the end.
    auto alloc = [&](COsMem& a_mem, int32_t a_op, const char* a_name, uint32_t a_offset, int32_t a_view,
                     int32_t a_lock = OS_SHAREDLOCK_NONE, uint32_t a_flags = 0) {
        EXPECT_EQ(a_mem.OsMemSharedAlloc(a_op, a_name, 4096, a_offset, a_view, a_lock, a_flags, kHere, 5), nullptr);
    };
    // The lambdas capture by reference and run only in ExpectEachLogs, so block, settings and the
    // detached object must stay as they are until then. Flush and check log a line yet return
    // success, and the quiet settings query returns failure without logging.
    const std::vector<MessageCase> cases = {
        {"no implementation", [&] { alloc(detached, 1, nullptr, 0, 10); },
         {"A mem>>> m_posmemimpl is null...", kHereLine}},
        {"no view size", [&] { alloc(mem, 1, nullptr, 0, 0); },
         {"A mem>>> a_sizetView can only be -1 for OS_SHAREDALLOC_OPEN...", kHereLine}},
        {"unknown operation", [&] { alloc(mem, 5, missing.c_str(), 0, 10); },
         {"A mem>>> Unrecognized a_eossharedalloc...<5>", kHereLine}},
        {"unknown lock", [&] { alloc(mem, 1, missing.c_str(), 0, 10, 7); },
         {"A mem>>> Unrecognized a_eossharedlock...<7>", kHereLine}},
        {"open of a missing file", [&] { alloc(mem, 3, missing.c_str(), 0, -1); },
         {"A mem>>> CreateFile failed...<" + missing + "> 3", kHereLine}},
        {"link too long", [&] { alloc(mem, 3, big.c_str(), 0, -1, OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_LINK); },
         {"A XML link overflow...(got 300, but only have 256)", kHereLine}},
        {"offset at the end", [&] { alloc(mem, 1, nullptr, 4096, 10); },
         {"A mem>>> The offset is larger than the file...", kHereLine}},
        {"remap of nothing", [&] { EXPECT_EQ(mem.OsMemSharedRemap(nullptr, 0, 1, kHere, 6, true), nullptr); },
         {"A mem>>> Manage didn't find mapping...", kHereLine}},
        {"remap of a plain block", [&] { EXPECT_EQ(mem.OsMemSharedRemap(block, 0, 1, kHere, 6, true), nullptr); },
         {"A mem>>> This isn't a memory mapped pointer...", kHereLine}},
        {"lock of nothing", [&] { EXPECT_EQ(mem.OsMemSharedLock(nullptr, kHere, 7), EOSSTS_FAILURE); },
         {"A mem>>> a_pvMem is NULL...", kHereLine}},
        {"unlock of a plain block", [&] { EXPECT_EQ(mem.OsMemSharedUnlock(block, kHere, 7), EOSSTS_FAILURE); },
         {"A mem>>> This isn't a memory mapped pointer...", kHereLine}},
        {"flush of a plain block", [&] { EXPECT_EQ(mem.OsMemFlush(block), EOSSTS_SUCCESS); },
         {"A mem>>> This isn't a memory mapped pointer..."}},
        {"check of an unknown pointer", [&] { EXPECT_EQ(mem.OsMemCheckMapped(&settings), EOSSTS_SUCCESS); },
         {"A mem>>> Manage didn't find mapping..."}},
        {"settings of an unknown pointer",
         [&] { EXPECT_EQ(mem.OsMemGetSettings(&settings, &settings, false), EOSSTS_FAILURE); },
         {"A mem>>> Manage didn't find mapping...%p"}},
        {"settings of an unknown pointer, quietly",
         [&] { EXPECT_EQ(mem.OsMemGetSettings(&settings, &settings, true), EOSSTS_FAILURE); }, {}},
        {"settings into nothing", [&] { EXPECT_EQ(mem.OsMemGetSettings(block, nullptr, false), EOSSTS_FAILURE); },
         {"A mem>>> a_posmemsettings is NULL..."}},
        {"settings by no name", [&] { EXPECT_EQ(mem.OsMemGetSettingsByName(nullptr, &settings, false), EOSSTS_FAILURE); },
         {"A mem>>> a_szFile is NULL..."}},
        {"settings by an unknown name",
         [&] { EXPECT_EQ(mem.OsMemGetSettingsByName("nothing", &settings, false), EOSSTS_FAILURE); },
         {"A mem>>> Manage didn't find mapping...<nothing>"}},
    };
    ExpectEachLogs(log, cases, true);
    // Cleanup waits until the rows have run, since several of them use block.
    mem.OsMemFree(block, kHere, 1, OS_LOG_MEMORY, true);
    detached.m_posmemimpl = saved;
    OsMemSetViewReleaseHook(nullptr);
}

TEST(ShmMessages, SharedModeChangesAreTraced) {
    LogCapture log(1);
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const struct {
        int32_t mode;
        const char* line;
    } cases[] = {{0, ". mem>>> new shared mode is OS_SHAREDMODE_UNDEFINED"},
                 {1, ". mem>>> new shared mode is OS_SHAREDMODE_MAPFILEASNEEDED"},
                 {2, ". mem>>> new shared mode is OS_SHAREDMODE_MAPFILEALL"},
                 {3, ". mem>>> new shared mode is OS_SHAREDMODE_MAPPAGEFILEASNEEDED"},
                 {4, ". mem>>> new shared mode is OS_SHAREDMODE_MAPPAGEFILEALL"},
                 {5, ". mem>>> new shared mode is OS_SHAREDMODE_LAST"},
                 {9, ". mem>>> new shared mode is unknown...9"}};
    // A new object starts out undefined. Each call returns the mode it replaces, so the row
    // setting 2 gets back 1, and the unknown 9 gets back 5.
    int32_t previous = OS_SHAREDMODE_UNDEFINED;
    for (const auto& c : cases) {
        // Marked before the call, so Since returns only the lines this change logged.
        size_t mark = log.Mark();
        EXPECT_EQ(mem.OsMemSetSharedMode(c.mode), previous);
        previous = c.mode;
        EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark), {c.line}));
    }
    size_t mark = log.Mark();
    // The silent form returns a status instead of the previous mode and must leave no line in the
    // log.
    EXPECT_EQ(mem.OsMemSetSharedModeSilent(2, kHere, 1), EOSSTS_SUCCESS);
    EXPECT_TRUE(log.Since(mark).empty());
}
