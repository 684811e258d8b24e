// The memory reports: the chunk tables and the page map from a page list of
// our own, the report's name and path, the allocator's failure report, the
// free-chunk list and giving memory back, and their failure lines.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "os/platform/clock.h"
#include "os/platform/workingset.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Feeds the memory reports a made-up page list and a pinned clock, so that chunk sizes, page map
// and file names can be compared exactly. SetUp installs Synthetic as the working set source; the
// reporting code calls it and gets g_outcome and then the pages of g_pages. Tests steer it by
// changing these globals, which outlive a fixture and are therefore refilled before each of its
// tests. The last test uses none of this and watches a helper process instead.
std::vector<osplat::WorkingSetPage> g_pages;
osplat::WorkingSetOutcome g_outcome;
bool g_bWalkFails = false;

// The outcome is stored before the failure check, so the caller can tell which step failed. A
// visitor that returns false ends the walk early, and that still counts as success.
bool Synthetic(osplat::WorkingSetVisit a_pfnVisit, void* a_pvContext, osplat::WorkingSetOutcome* a_poutcome) {
    *a_poutcome = g_outcome;
    if (g_bWalkFails) return false;
    for (const auto& page : g_pages)
        if (!a_pfnVisit(page, a_pvContext)) break;
    return true;
}

// 09:05:07.042 local, whatever the machine's zone.
constexpr osplat::ClockOverride kPinned = {INT64_C(1614589507042), 0};
// Two hexadecimal digits per byte of a pointer: 16 on a 64-bit build, 8 on a 32-bit one.
constexpr int kDigits = static_cast<int>(sizeof(void*) * 2);

std::string Address(uint64_t a_u64) {
    char text[32];
    std::snprintf(text, sizeof(text), "%0*" PRIX64, kDigits, a_u64);
    return text;
}

// The size is passed as finished text, so the expected rows do not repeat the calculation they are
// meant to check.
std::string TopLine(uint64_t a_u64Start, uint64_t a_u64End, const char* a_szMb) {
    return "  " + Address(a_u64Start) + ":" + Address(a_u64End) + " " + a_szMb + " MB\r\n";
}

// A data source manager's allocator that has nothing left.
void* OS_STDCALL NoMemory(uint32_t) { return nullptr; }
void OS_STDCALL FreeNothing(void*) {}
// Handle and pointer are the same here, so locking has nothing to translate.
void* OS_STDCALL LockSame(void* a_handle) { return a_handle; }
void OS_STDCALL UnlockNothing(void*) {}

class MemReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pinned time fixes the report names: 09:05:07.042 becomes the suffix _090507042.
        osplat::SetClockOverride(&kPinned);
        OsMemSetWorkingSetSource(&Synthetic);
        g_outcome = {};
        g_bWalkFails = false;
        // Runs: three pages, one, one (shared, not accessed), ten.
        g_pages = {{0x10000, 1, false}, {0x11000, 4, true}, {0x12000, 13, true}, {0x20000, 2, false},
                   {0x40000, 0, true}};
        // Ten neighbouring pages from 0x100000 to 0x109000 form the largest used run and bring the
        // total to 15 pages.
        for (uint64_t i = 0; i < 10; ++i) g_pages.push_back({0x100000 + i * 0x1000, 4, false});
    }
    // Both overrides hold for the whole process and would otherwise reach tests outside this
    // fixture.
    void TearDown() override {
        OsMemSetWorkingSetSource(nullptr);
        osplat::SetClockOverride(nullptr);
    }
    std::string Report(const char* a_szName) {
        OsMemWriteReport(m_dir.str().c_str(), a_szName);
        return testsupport::ReadFile(m_dir.str(a_szName));
    }

    testsupport::TempDir m_dir;
};

TEST_F(MemReportTest, ChunkTablesAndMapFromThePageList) {
    OsMemWriteReport(m_dir.str().c_str(), "ZrnMemCrash.txt");
    const std::string text = testsupport::ReadFile(m_dir.str("ZrnMemCrash_090507042.txt"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("ZRN Memory Dump (2021/03/01 09:05:07.042)\r\n\r\nApplication:          ", 0), 0u);
    // The four free chunks are the stretch below 0x10000 and the three gaps between the used runs.
    // Nothing is counted above the last used page.
    EXPECT_NE(text.find("Pages:                      15\r\nFree Chunks:                 4\r\n"
                        "Used Chunks:                 4\r\n\r\n"),
              std::string::npos);

    // Free stretches lie strictly between the used pages around them.
    std::string free = "Top 16 Largest Contiguous Free Chunks in User-Space:\r\n" +
                       TopLine(0x41000, 0xFF000, "       0.782") + TopLine(0x21000, 0x3F000, "       0.127") +
                       TopLine(0, 0xF000, "       0.066") + TopLine(0x13000, 0x1F000, "       0.053");
    // The table keeps its sixteen rows: four real chunks, then twelve filled with zeros.
    for (int i = 0; i < 12; ++i) free += TopLine(0, 0, "       0.000");
    EXPECT_NE(text.find(free + "\r\n"), std::string::npos) << text;
    // Equal sizes: the one found first ranks higher.
    std::string used = "Top 16 Largest Contiguous Used Chunks in User-Space:\r\n" +
                       TopLine(0x100000, 0x109000, "       0.041") + TopLine(0x10000, 0x12000, "       0.012") +
                       TopLine(0x20000, 0x20000, "       0.004") + TopLine(0x40000, 0x40000, "       0.004");
    EXPECT_NE(text.find(used), std::string::npos) << text;

    // Block 0 follows the heading directly, the adjacent block without a
    // blank line, the distant one after one.
    std::string map = "Memory Dump\r\n" + std::string(73, '~') + "\r\n\r\n" + Address(0) + " " + std::string(16, '.') +
                      "rWc" + std::string(13, '.') + "x" + std::string(31, '.') + "\r\n" + Address(0x40000) + " ?" +
                      std::string(63, '.') + "\r\n\r\n" + Address(0x100000) + " " + std::string(10, 'w') +
                      std::string(54, '.') + "\r\n";
    // A map row covers 64 pages, or 0x40000 bytes, one character each; page 0x20000 is number 32,
    // hence the x after 16 + 3 + 13 characters. Protection 4 shows as w, or as W when shared, and
    // 0 as a question mark. The size is asserted first because the subtraction below is unsigned
    // and would wrap.
    ASSERT_GE(text.size(), map.size());
    EXPECT_EQ(text.substr(text.size() - map.size()), map) << text;
    EXPECT_NE(text.find("\r\nDLLs\r\nAddress    Size     Filename\r\n"), std::string::npos);
}

TEST_F(MemReportTest, ReportNames) {
    const struct {
        const char* szName;
        const char* szFile;
    } cases[] = {
        {"ZrnMemCrash.txt", "ZrnMemCrash_090507042.txt"},
        {nullptr, "ZrnMem_090507042.txt"},
        {"plain", "plain_090507042"},
        {"a.b.log", "a.b_090507042.log"},
    };
    // The time goes in front of the last dot, so a.b.log keeps its first one, and a name without a
    // dot gets it at the end. A null name falls back to ZrnMem.txt.
    for (const auto& c : cases) {
        OsMemWriteReport(m_dir.str().c_str(), c.szName);
        EXPECT_TRUE(fs::is_regular_file(fs::u8path(m_dir.str(c.szFile)))) << c.szFile;
    }
}

TEST_F(MemReportTest, FreeChunkListHasSixteenLargestFirst) {
    OsMemList list;
    // Filled with a non-zero pattern, so that an entry the call left untouched would not pass for
    // a zero.
    std::memset(&list, 0xAB, sizeof(list));
    ASSERT_EQ(OsMemFreeChunks(&list), EOSSTS_SUCCESS);
    EXPECT_EQ(list.u64Count, 16u);
    // Sizes are in bytes and include both end pages: 0x21000 to 0x3F000 gives 0x1E000 + 0x1000 =
    // 0x1F000. The count is 16 even though only four entries are in use.
    const uint64_t expected[] = {0xBF000, 0x1F000, 0x10000, 0xD000};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list.au64Size[i], i < 4 ? expected[i] : 0u) << i;
}

TEST_F(MemReportTest, FailedAllocationWritesTheCrashReport) {
    static std::string s_directory;
    s_directory = m_dir.str();
    // The lambda captures nothing, which lets it convert to a plain function pointer; the folder
    // therefore reaches it through the static string, assigned anew on each run.
    OsMemSetReportWriter([](const char* a_szName) { OsMemWriteReport(s_directory.c_str(), a_szName); });
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    ASSERT_EQ(mem.OsMemSetCallbacks(NoMemory, FreeNothing, LockSame, UnlockNothing), EOSSTS_SUCCESS);
    // The handover flag sends this request to the callbacks, where NoMemory returns null. The
    // allocation further down leaves the flag out and succeeds with the same callbacks still set.
    EXPECT_EQ(mem.OsMemAlloc(64, "unit", 1, OS_LOG_MEMORY | OS_MEM_HANDOVER, true, "x"), nullptr);
    // Removed at once, so that a later failed allocation does not write into a folder that no
    // longer exists.
    OsMemSetReportWriter(nullptr);
    const std::string text = testsupport::ReadFile(m_dir.str("ZrnMemCrash_090507042.txt"));
    EXPECT_EQ(text.rfind("ZRN Memory Dump (", 0), 0u);
    // The row of the ten-page run belongs to the last block of the map, so finding it shows that
    // the report was written through to its end.
    EXPECT_NE(text.find(std::string(10, 'w') + std::string(54, '.') + "\r\n"), std::string::npos);
    // The allocator is usable afterwards: its lock was not left taken.
    void* block = mem.OsMemAlloc(16, "unit", 2, OS_LOG_MEMORY, true, nullptr);
    EXPECT_NE(block, nullptr);
    mem.OsMemFree(block, "unit", 3, OS_LOG_MEMORY, true);
}

TEST_F(MemReportTest, LinkPlantedAtTheReportPathIsRefused) {
    const std::string target = m_dir.str("precious.txt");
    { std::ofstream(target, std::ios::binary) << "precious"; }
    std::error_code ec;
    fs::permissions(m_dir.path(), fs::perms::all, ec);
    // The pinned clock makes the final name known in advance, so the link can be placed at exactly
    // that path.
    fs::create_symlink(target, m_dir.str("ZrnMemCrash_090507042.txt"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    testsupport::LogCapture log;
    size_t mark = log.Mark();
    OsMemWriteReport(m_dir.str().c_str(), "ZrnMemCrash.txt");
    EXPECT_EQ(testsupport::ReadFile(target), "precious");
    // The writer returns nothing, so the refusal can be seen only in the log, read from the mark
    // taken just before the call.
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true),
                                        {"E mem>>> error creating...<" + m_dir.str("ZrnMemCrash_090507042.txt") + ">"}));
}

TEST_F(MemReportTest, FailureMessages) {
    testsupport::LogCapture log;
    const std::string blocked = m_dir.str("blocked");
    fs::create_directory(fs::u8path(blocked));
    // A directory holding the exact final name makes creating the file fail later, in the case
    // that uses this folder.
    fs::create_directory(fs::u8path(blocked + "/x_090507042.txt"));
    OsMemList list;
    // Sets the step to report and makes the walk fail. The setting stays until something changes
    // it, so the order of the cases matters: the overflow case has to turn the failure off again.
    auto failing = [](osplat::WorkingSetStep a_step) {
        g_outcome = {a_step, 0, 0};
        g_bWalkFails = true;
    };
    testsupport::ExpectEachLogs(
        log,
        {
            {"null list", [] { EXPECT_EQ(OsMemFreeChunks(nullptr), EOSSTS_FAILURE); },
             {"A mem>>> a_posmemlist is null..."}},
            {"no library", [&] { failing(osplat::WorkingSetStep::Library); EXPECT_EQ(OsMemFreeChunks(&list), EOSSTS_FAILURE); },
             {"E mem>>> sorry, can't find psapi.dll..."}},
            {"no query", [&] { failing(osplat::WorkingSetStep::Lookup); EXPECT_EQ(OsMemFreeChunks(&list), EOSSTS_FAILURE); },
             {"E mem>>> sorry, can't load QueryWorkingSet..."}},
            {"no buffer", [&] { failing(osplat::WorkingSetStep::Alloc); EXPECT_EQ(OsMemFreeChunks(&list), EOSSTS_FAILURE); },
             {"E mem>>> GlobalAlloc failed..."}},
            {"query fails", [&] { failing(osplat::WorkingSetStep::Query); OsMemWriteReport(m_dir.str().c_str(), "q.txt"); },
             {"E mem>>> QueryWorkingSet failed...",
              "E mem>>> error writing...<" + testsupport::NativePath(m_dir.str() + "/q_090507042.txt") + ">"}},
            {"overflow goes on",
             [&] {
                 g_outcome = {osplat::WorkingSetStep::Overflow, 9000, 8192};
                 // Here the walk itself succeeds and only the outcome speaks of an overflow. The
                 // call must log both numbers and still return success with the pages it was
                 // given.
                 g_bWalkFails = false;
                 EXPECT_EQ(OsMemFreeChunks(&list), EOSSTS_SUCCESS);
             },
             {"E mem>>> Buffer overflow (we'll keep going)...9000 8192"}},
            {"no folder: not the working one", [&] { OsMemWriteReport("", "x.txt"); },
             {"E mem>>> error creating...<>"}},
            {"file cannot be made", [&] { OsMemWriteReport(blocked.c_str(), "x.txt"); },
             {"E mem>>> error creating...<" + testsupport::NativePath(blocked + "/x_090507042.txt") + ">"}},
            {"clean ram", [] { CleanRam(); },
             {"E mem>>> CleanRam Before: FreePhysical:%p FreeVirtual:%p",
              "E mem>>> CleanRam After:  FreePhysical:%p FreeVirtual:%p"}},
        },
        true);
}

}  // namespace

namespace {

// Runs the helper in a process of its own, so that using up the memory there cannot harm the test
// program.
TEST(MemCrashProcess, FullHeapStillGetsItsCrashReport) {
    testsupport::TempDir dir;
    testsupport::RunResult result = testsupport::Run({TEST_HELPER_EXE, "memcrash", dir.str()});
    ASSERT_TRUE(result.started);
    // Exit code 2 is the helper's sign that no limit could be set, which skips the test; anything
    // else but 0 is a failure.
    if (result.exitCode == 2) GTEST_SKIP() << "the address space cannot be capped here";
    ASSERT_EQ(result.exitCode, 0) << result.err;
    int reports = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        // Matched by prefix, because the clock override does not reach the other process and the
        // time in the name is unknown.
        if (name.rfind("ZrnMemCrash_", 0) != 0) continue;
        ++reports;
        std::string text = testsupport::ReadFile(entry.path().string());
        EXPECT_EQ(text.rfind("ZRN Memory Dump (", 0), 0u);
        EXPECT_NE(text.find("\r\nMemory Dump\r\n"), std::string::npos);
        EXPECT_NE(text.find("\r\nDLLs\r\n"), std::string::npos);
    }
    // Exactly one: none would mean that the report itself failed for lack of memory, and more
    // would mean that one failure was reported repeatedly.
    EXPECT_EQ(reports, 1);
}

}  // namespace
