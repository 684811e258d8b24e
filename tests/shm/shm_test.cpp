// Shared and mapped memory: views of files at any offset, the shared modes,
// remap, the first-byte lock, the look-ups, and memory handed between
// processes through link documents that others could have planted.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/mem/mem.h"
#include "os/mem/mem_impl.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#include "os/platform/seamtrace.h"
#include "os/sync/sync.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

using testsupport::TempDir;

namespace {

constexpr const char* kHere = "shm_test.cpp";

class Shm : public ::testing::Test {
protected:
    void SetUp() override { OsMemSetViewReleaseHook(OsMemSharedViewRelease); }
    void TearDown() override { OsMemSetViewReleaseHook(nullptr); }

    char* Alloc(int32_t a_op, const std::string& a_name, uint32_t a_size, uint32_t a_offset, int32_t a_view,
                uint32_t a_flags = 0, int32_t a_lock = OS_SHAREDLOCK_NONE) {
        return static_cast<char*>(m_mem.OsMemSharedAlloc(a_op, a_name.empty() ? nullptr : a_name.c_str(), a_size,
                                                         a_offset, a_view, a_lock, a_flags, kHere, __LINE__));
    }
    void Free(void* a_pv) { m_mem.OsMemFree(a_pv, kHere, __LINE__, OS_LOG_MEMORY, true); }
    uint32_t Granularity() { return m_mem.OsMemGetGranularity(); }
    // The text at the start of a file another handle shares, as the service
    // reads it raw (a temporary file opens only with delete sharing).
    std::string RawText(const std::string& a_path) {
        char* view = Alloc(OS_SHAREDALLOC_OPEN, a_path, 0, 0, -1, OS_SHAREDFLAG_READONLY | OS_SHAREDFLAG_NOLINKREAD);
        if (!view) return std::string();
        std::string text(view, strnlen(view, 255));
        Free(view);
        return text;
    }

    COsMem m_mem{OS_MEM_METHOD_MALLOC, 1};
    TempDir m_dir;
};

std::string Slurp(const std::string& a_path) { return testsupport::ReadFile(a_path); }

}  // namespace

TEST_F(Shm, AViewAtAnOffsetLandsThereInTheFile) {
    const std::string path = m_dir.str("data");
    // 70000 lies inside the second granule at 4096 (Linux) and 65536 (Windows).
    char* view = Alloc(OS_SHAREDALLOC_CREATE, path, 200000, 70000, 1000);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(view) % Granularity(), 70000u % Granularity());
    std::memcpy(view, "hello", 5);
    OsMemSettings settings;
    ASSERT_EQ(m_mem.OsMemGetSettings(view, &settings, false), EOSSTS_SUCCESS);
    EXPECT_EQ(settings.i32Type, EOSMEMTYPE_MEMORYMAP);
    EXPECT_EQ(settings.u32Size, 1000u);
    EXPECT_EQ(settings.u32Offset, 70000u);
    EXPECT_EQ(settings.u32ViewSize, 1000u);
    EXPECT_EQ(settings.szName, path);
    OsMemSettings byName;
    ASSERT_EQ(m_mem.OsMemGetSettingsByName(path.c_str(), &byName, false), EOSSTS_SUCCESS);
    EXPECT_EQ(byName.pvAddress, view);
    Free(view);
    EXPECT_EQ(m_mem.OsMemGetSettings(view, &settings, true), EOSSTS_FAILURE);
    const std::string content = Slurp(path);
    ASSERT_EQ(content.size() % Granularity(), 0u);
    ASSERT_GE(content.size(), 200000u);
    EXPECT_EQ(content.substr(70000, 5), "hello");
    // Opened again to its end, the whole file shows.
    char* again = Alloc(OS_SHAREDALLOC_OPEN, path, 0, 0, -1, OS_SHAREDFLAG_READONLY);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again + 70000, "hello", 5), 0);
    Free(again);
}

TEST_F(Shm, UnnamedMemoryIsZeroAndWritable) {
    char* view = Alloc(OS_SHAREDALLOC_CREATE, "", 5000, 0, 5000);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(view[i], 0);
    std::memset(view, 7, 5000);
    OsMemStats stats{};
    m_mem.GetStats(&stats);
    EXPECT_EQ(stats.u32HeldCount, 1u);
    EXPECT_EQ(stats.u64HeldBytes, 5000u);
    Free(view);
    m_mem.GetStats(&stats);
    EXPECT_EQ(stats.u32HeldCount, 0u);
    EXPECT_EQ(stats.u64HeldBytes, 0u);
}

TEST_F(Shm, WholeSectionModeOnlyMovesThePointer) {
    m_mem.OsMemSetSharedModeSilent(OS_SHAREDMODE_MAPFILEALL, kHere, __LINE__);
    const std::string path = m_dir.str("whole");
    char* view = Alloc(OS_SHAREDALLOC_CREATE, path, 100000, 70000, 100000);
    ASSERT_NE(view, nullptr);
    std::memcpy(view - 70000 + 90000, "far", 3);
    char* moved = static_cast<char*>(m_mem.OsMemSharedRemap(view, 90000, 100, kHere, __LINE__, true));
    ASSERT_EQ(moved, view + 20000);
    EXPECT_EQ(std::memcmp(moved, "far", 3), 0);
    Free(moved);
}

TEST_F(Shm, RemapMapsTheNewWindowAndKeepsTheOldOneOnFailure) {
    const std::string path = m_dir.str("remap");
    // The entry spans what the first view asks; remap moves within it.
    char* view = Alloc(OS_SHAREDALLOC_CREATE, path, 300000, 0, 300000);
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "first", 5);
    char* moved = static_cast<char*>(m_mem.OsMemSharedRemap(view, 250000, 1000, kHere, __LINE__, true));
    ASSERT_NE(moved, nullptr);
    std::memcpy(moved, "second", 6);
    OsMemSettings settings;
    ASSERT_EQ(m_mem.OsMemGetSettings(moved, &settings, false), EOSSTS_SUCCESS);
    EXPECT_EQ(settings.u32Offset, 250000u);
    // Past the end: refused, the window stays where it was and usable.
    EXPECT_EQ(m_mem.OsMemSharedRemap(moved, 300000, 10, kHere, __LINE__, true), nullptr);
    EXPECT_EQ(m_mem.OsMemGetSettings(moved, &settings, false), EOSSTS_SUCCESS);
    EXPECT_EQ(std::memcmp(moved, "second", 6), 0);
    // View size 0: one granule at the start.
    char* start = static_cast<char*>(m_mem.OsMemSharedRemap(moved, 10, 0, kHere, __LINE__, true));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(std::memcmp(start, "first", 5), 0);
    Free(start);
    EXPECT_EQ(Slurp(path).substr(250000, 6), "second");
}

TEST_F(Shm, FirstByteLockIsTakenOnceAndGivenBack) {
    const std::string path = m_dir.str("locked");
    char* view = Alloc(OS_SHAREDALLOC_CREATE, path, 4096, 0, 4096);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m_mem.OsMemSharedIsLocked(view, kHere, __LINE__), EOSSTS_NOTLOCKED);
    EXPECT_EQ(m_mem.OsMemSharedLock(view, kHere, __LINE__), EOSSTS_LOCKED);
    EXPECT_EQ(m_mem.OsMemSharedLock(view, kHere, __LINE__), EOSSTS_LOCKED);
    EXPECT_EQ(m_mem.OsMemSharedIsLocked(view, kHere, __LINE__), EOSSTS_LOCKED);
    // Another handle of the same file finds it held.
    char* other = Alloc(OS_SHAREDALLOC_OPEN, path, 0, 0, -1, 0, OS_SHAREDLOCK_FIRSTBYTE);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(m_mem.OsMemSharedIsLocked(other, kHere, __LINE__), EOSSTS_NOTLOCKED);
    EXPECT_EQ(m_mem.OsMemSharedUnlock(view, kHere, __LINE__), EOSSTS_NOTLOCKED);
    EXPECT_EQ(m_mem.OsMemSharedLock(other, kHere, __LINE__), EOSSTS_LOCKED);
    EXPECT_EQ(m_mem.OsMemFlush(view), EOSSTS_SUCCESS);
    EXPECT_EQ(m_mem.OsMemCheckMapped(view), EOSSTS_SUCCESS);
    Free(other);
    Free(view);
}

TEST_F(Shm, OffsetsAtOrPastTheEndAreRefused) {
    const std::string path = m_dir.str("edge");
    EXPECT_EQ(Alloc(OS_SHAREDALLOC_CREATE, path, 4096, 4096, 10), nullptr);
    EXPECT_EQ(Alloc(OS_SHAREDALLOC_CREATE, path, 4096, 5000, 10), nullptr);
    // A view asked past the end is cut at the end.
    char* view = Alloc(OS_SHAREDALLOC_CREATE, path, 4096, 4000, 1000);
    ASSERT_NE(view, nullptr);
    OsMemSettings settings;
    ASSERT_EQ(m_mem.OsMemGetSettings(view, &settings, false), EOSSTS_SUCCESS);
    EXPECT_EQ(settings.u32ViewSize, 96u);
    Free(view);
}

#ifndef _WIN32
TEST_F(Shm, ASizeNearFourGibibytesDoesNotCutTheFile) {
    const std::string path = m_dir.str("big");
    std::ofstream(path) << std::string(100, 'x');
    char* view = Alloc(OS_SHAREDALLOC_OPEN, path, 0xFFFFFF00u, 0, 4096, OS_SHAREDFLAG_SETSIZE);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 'x');
    Free(view);
    EXPECT_GE(std::filesystem::file_size(path), 0xFFFFFF00u);  // sparse, never cut to nothing
    std::filesystem::remove(path);
}

TEST_F(Shm, FilesAreOpenedWithoutFollowingPlantedLinks) {
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all);  // as the common folder is
    const std::string target = m_dir.str("target");
    std::ofstream(target) << "precious";
    std::filesystem::create_symlink(target, m_dir.str("link"));
    EXPECT_EQ(Alloc(OS_SHAREDALLOC_CREATE, m_dir.str("link"), 4096, 0, 4096), nullptr);
    EXPECT_EQ(Alloc(OS_SHAREDALLOC_OPEN, m_dir.str("link"), 0, 0, -1), nullptr);
    EXPECT_EQ(Slurp(target), "precious");
}
#endif

TEST_F(Shm, AnotherProcessReadsMemoryThroughTheLinkDocument) {
    const std::string path = m_dir.str("link.tmp");
    const std::string ready = "zrntest.shmready." + std::to_string(osplat::ProcessId());
    const std::string done = "zrntest.shmdone." + std::to_string(osplat::ProcessId());
    COsSync readyEvent, doneEvent;
    ASSERT_EQ(readyEvent.CreateEvent(ready.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(doneEvent.CreateEvent(done.c_str()), EOSSTS_SUCCESS);
    testsupport::RunResult holder;
    std::thread thread([&] {
        holder = testsupport::Run({testsupport::ProgramPath(TEST_HELPER_EXE), "shmhold", path, "shared words",
                                   ready, done});
    });
    EOSSTS status = readyEvent.WaitEvent(60000);
    if (status == EOSSTS_SUCCESS) {
        EXPECT_EQ(RawText(path).substr(0, 7), "<osmem>");
        char* view = Alloc(OS_SHAREDALLOC_OPEN, path, 0, 0, -1, OS_SHAREDFLAG_READONLY);
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_EQ(std::string(view, 12), "shared words");
            OsMemSettings settings;
            m_mem.OsMemGetSettings(view, &settings, false);
            EXPECT_EQ(settings.u32Size, 8192u);
            Free(view);
        }
    }
    doneEvent.SetEvent();
    thread.join();
    EXPECT_EQ(status, EOSSTS_SUCCESS);
    EXPECT_EQ(holder.exitCode, 0) << holder.err;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Shm, ALinkDocumentIsOnlyAsGoodAsWhatItNames) {
    // Memory of our own, shared the usual way.
    m_mem.OsMemSetSharedModeSilent(OS_SHAREDMODE_MAPPAGEFILEASNEEDED, kHere, __LINE__);
    const std::string real = m_dir.str("real.tmp");
    char* shared = Alloc(OS_SHAREDALLOC_TEMPORARY, real, 4096, 0, 4096);
    ASSERT_NE(shared, nullptr);
    std::memcpy(shared, "ours", 4);
    std::string document = RawText(real);
    ASSERT_EQ(document.substr(0, 7), "<osmem>");
    const std::string pid = "<pid>" + [] {
        char text[32];
        std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(osplat::ProcessId()));
        return std::string(text);
    }() + "</pid>";
    auto plant = [&](const std::string& a_name, const std::string& a_text) {
        std::ofstream(m_dir.str(a_name), std::ios::binary) << a_text;
        return m_dir.str(a_name);
    };
    // A size beyond the section's real end is cut to it.
    std::string larger = document;
    larger.replace(larger.find("<maxsize>"), std::string::npos, "<maxsize>99999999</maxsize></osmem>\n");
    char* view = Alloc(OS_SHAREDALLOC_OPEN, plant("larger", larger), 0, 0, -1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "ours", 4), 0);
    OsMemSettings settings;
    m_mem.OsMemGetSettings(view, &settings, false);
    // The section is one granule: 4096 bytes on Linux, 65536 on Windows.
    EXPECT_EQ(settings.u32Size, std::max<uint32_t>(4096u, Granularity()));
    Free(view);
    // The same document written by another account (an owner Wine cannot
    // keep, put in place of the system's answer): refused. Linux: the attack
    // test plants one as nobody.
    if (osplat::OsPathSeparator() == '\\') {
        osplat::SeamTraceOwner("S-1-5-21-1004336348-1177238915-682003330-1001");
        char* foreign = Alloc(OS_SHAREDALLOC_OPEN, plant("foreign", larger), 0, 0, -1);
        osplat::SeamTraceOwner("");
        EXPECT_EQ(foreign, nullptr);
        if (foreign) Free(foreign);
    }
    // Documents that name nothing of ours are refused.
    const std::string refused[] = {
        "<osmem>\n\t<pid>0</pid>\t<maphandle>5</maphandle>\n<maxsize>10</maxsize></osmem>\n",
        "<osmem>\n\t" + pid + "\t<maphandle>0x7ffffff0</maphandle>\n<maxsize>10</maxsize></osmem>\n",
        "<osmem>\n\t<pid>7ffffff0</pid>\t<maphandle>5</maphandle>\n<maxsize>10</maxsize></osmem>\n",
        "<osmem>\n\t" + pid + "\t<maphandle>1</maphandle>\n<maxsize>10</maxsize></osmem>\n",
        "<osmem>\n\t" + pid + "\n",
    };
    for (const std::string& text : refused) EXPECT_EQ(Alloc(OS_SHAREDALLOC_OPEN, plant("planted", text), 0, 0, -1), nullptr) << text;
    // A small file that is no document is data; with 0x8 even one that is.
    char* data = Alloc(OS_SHAREDALLOC_OPEN, plant("plain", "plain data"), 0, 0, -1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 10), "plain data");
    Free(data);
    char* raw = Alloc(OS_SHAREDALLOC_OPEN, plant("raw", larger), 0, 0, -1, OS_SHAREDFLAG_NOLINKREAD);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::memcmp(raw, "<osmem>", 7), 0);
    Free(raw);
    Free(shared);
}

TEST_F(Shm, TheTableLockIsFreeWhileTheReportIsWritten) {
    static COsMem* s_mem = nullptr;
    static bool s_lockFree = false;
    static int s_reports = 0;
    s_mem = &m_mem;
    s_reports = 0;
    OsMemSetReportWriter([](const char*) {
        ++s_reports;
        s_lockFree = OsSpinLockTryAcquire(&s_mem->m_posmemimpl->m_lock) == EOSSTS_SUCCESS;
        if (s_lockFree) OsSpinLockRelease(&s_mem->m_posmemimpl->m_lock);
    });
    EXPECT_EQ(Alloc(OS_SHAREDALLOC_OPEN, m_dir.str("missing"), 0, 0, -1), nullptr);
    OsMemSetReportWriter(nullptr);
    EXPECT_EQ(s_reports, 1);
    EXPECT_TRUE(s_lockFree);
}
