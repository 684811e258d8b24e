#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

int s_sleeps = 0;
void CountSleep(int32_t) { ++s_sleeps; }

class CosFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = OsFileSetLockSleep(CountSleep);
        s_sleeps = 0;
    }
    void TearDown() override { OsFileSetLockSleep(m_previous); }

    TempDir m_dir;
    OsFileLockSleep m_previous = nullptr;
};

TEST_F(CosFileTest, OpenChecksItsArgumentsAndMapsFailures) {
    COsFile file;
    std::string name = m_dir.str("f.txt");
    const struct {
        int32_t open, access, share;
    } bad[] = {{0, 3, 1}, {6, 3, 1}, {1, 0, 1}, {1, 5, 1}, {1, 3, 0}, {1, 3, 5}};
    for (const auto& b : bad)
        EXPECT_EQ(file.Open(name.c_str(), static_cast<EOSFILEOPEN>(b.open), static_cast<EOSFILEACCESS>(b.access),
                            static_cast<EOSFILESHARE>(b.share)),
                  EOSSTS_INVALIDARG);
    EXPECT_EQ(file.Open(nullptr, EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ), EOSSTS_NOTFOUND);
    EXPECT_EQ(file.Open(m_dir.str("no/such/f.txt").c_str(), EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE,
                        EOSFILESHARE_READ),
              EOSSTS_NOTFOUND);
    EXPECT_FALSE(file.IsOpen());
    char got[OS_PATH_SIZE];
    EXPECT_EQ(file.GetName(got, sizeof(got)), EOSSTS_FAILURE);  // stored, but not open
    // Operations on a closed object.
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4, &u32), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.Write(buffer, 4, &u32), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.Size(&u32), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.GetFilePointer(&u32), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.GetFilePointer64(&u64), EOSSTS_FAILURE);
    EXPECT_EQ(file.SetFilePointer(EOSFILEPOINTER_BEGIN, 0), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.SetEndOfFile(), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.FlushFileBuffers(), EOSSTS_INVALIDARG);
    OsTimeRecord record{};
    EXPECT_EQ(file.GetFileTimes(&record, &record), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.SetFileTimes(&record, &record), EOSSTS_INVALIDARG);
    EXPECT_EQ(file.Lock(0, 1, 0), EOSSTS_FAILURE);
    EXPECT_EQ(file.Unlock(0, 1), EOSSTS_FAILURE);
    EXPECT_EQ(file.Close(), EOSSTS_SUCCESS);
}

// The failure line names the words the Windows call is given for each
// public value; every value appears in one row or another.
TEST_F(CosFileTest, FailedOpenLogsTheSystemWordsOfItsModes) {
    const struct {
        EOSFILEOPEN open;
        EOSFILEACCESS access;
        EOSFILESHARE share;
        const char* words;
    } cases[] = {
        {EOSFILEOPEN_CREATE, EOSFILEACCESS_READ, EOSFILESHARE_EXCLUSIVE, "0x80000000 0x0 0x2 0x80"},
        {EOSFILEOPEN_EXISTING, EOSFILEACCESS_WRITE, EOSFILESHARE_READ, "0x40000000 0x1 0x3 0x80"},
        {EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE, EOSFILESHARE_WRITE, "0xc0000000 0x2 0x4 0x80"},
        {EOSFILEOPEN_TEMPORARY, EOSFILEACCESS_NONE, EOSFILESHARE_READWRITE, "0x0 0x3 0x2 0x4000080"},
        {EOSFILEOPEN_DIRECTORY, EOSFILEACCESS_READ, EOSFILESHARE_READWRITE, "0x80000000 0x3 0x3 0x2000000"},
    };
    std::string logPath = m_dir.str("open.log");
    std::string name = m_dir.str("no/such/f.txt");
    {
        COsLog log("filetest", logPath.c_str(), 1, nullptr);
        for (const auto& c : cases) {
            COsFile file;
            EXPECT_EQ(file.Open(name.c_str(), c.open, c.access, c.share), EOSSTS_NOTFOUND);
        }
    }
    std::string text = testsupport::ReadFile(logPath);
    for (const auto& c : cases)
        EXPECT_NE(text.find(std::string("CreateFileW failed...257 ") + c.words + " <" + name + ">"), std::string::npos)
            << c.words << "\n" << text;
}

TEST_F(CosFileTest, ReadWriteSeekTruncateAndName) {
    std::string name = m_dir.str("data.bin");
    COsFile file;
    ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
    uint32_t written = 0;
    EXPECT_EQ(file.Write("0123456789", 10, &written), EOSSTS_SUCCESS);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(file.Write(nullptr, 1), EOSSTS_INVALIDARG);
    uint32_t size = 0, position = 0;
    EXPECT_EQ(file.Size(&size), EOSSTS_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(file.SetFilePointer(EOSFILEPOINTER_BEGIN, 2), EOSSTS_SUCCESS);
    char buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(file.Read(buffer, 3, &read), EOSSTS_SUCCESS);
    EXPECT_EQ(std::string(buffer, read), "234");
    EXPECT_EQ(file.SetFilePointer(EOSFILEPOINTER_CURRENT, -1), EOSSTS_SUCCESS);
    EXPECT_EQ(file.GetFilePointer(&position), EOSSTS_SUCCESS);
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(file.SetEndOfFile(), EOSSTS_SUCCESS);
    EXPECT_EQ(file.SetFilePointer(EOSFILEPOINTER_END, 0), EOSSTS_SUCCESS);
    uint64_t position64 = 0;
    EXPECT_EQ(file.GetFilePointer64(&position64), EOSSTS_SUCCESS);
    EXPECT_EQ(position64, 4u);
    EXPECT_EQ(file.SetFilePointer(static_cast<EOSFILEPOINTER>(0), 0), EOSSTS_INVALIDARG);
    // A short read at the end is a success.
    EXPECT_EQ(file.SetFilePointer(EOSFILEPOINTER_BEGIN, 0), EOSSTS_SUCCESS);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer), &read), EOSSTS_SUCCESS);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(file.FlushFileBuffers(), EOSSTS_SUCCESS);
    char got[OS_PATH_SIZE];
    EXPECT_EQ(file.GetName(got, sizeof(got)), EOSSTS_SUCCESS);
    EXPECT_EQ(std::string(got), name);
    // Opening again closes the old handle first, so the exclusive open below succeeds.
    ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_EXCLUSIVE), EOSSTS_SUCCESS);
    COsFile other;
    EXPECT_EQ(other.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
              EOSSTS_SHARINGVIOLATION);
}

TEST_F(CosFileTest, PrintfWritesThroughTheFormatBuffer) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    std::string name = m_dir.str("text.txt");
    {
        COsFile file;
        ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
        EXPECT_EQ(file.Printf("%s=%d\n", "x", 42), 5);
        EXPECT_EQ(file.Printf("%s", ""), -1);  // an empty expansion writes nothing
        EXPECT_EQ(file.Printf(nullptr), -1);
        EXPECT_EQ(file.SetPrintfBufferSize(8), 65536);
        EXPECT_EQ(file.Printf("%s", "too long for eight"), -1);
        EXPECT_EQ(file.Printf("ok"), 2);
    }
    EXPECT_EQ(testsupport::ReadFile(name), "x=42\nok");
}

TEST_F(CosFileTest, SizesBeyondFourGigabytesKeepTheirLowPartWhereAsked) {
    std::string name = m_dir.str("big.bin");
    {
        COsFile file;
        ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
        const uint64_t big = 5ULL << 30;  // sparse where the file system allows
        ASSERT_EQ(file.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(big)), EOSSTS_SUCCESS);
        ASSERT_EQ(file.SetEndOfFile(), EOSSTS_SUCCESS);
        uint64_t size64 = 0;
        uint32_t size32 = 0;
        EXPECT_EQ(file.Size64(&size64), EOSSTS_SUCCESS);
        EXPECT_EQ(size64, big);
        EXPECT_EQ(file.Size(&size32), EOSSTS_SUCCESS);
        EXPECT_EQ(size32, 1u << 30);
    }
    OsFileInfo info{};
    ASSERT_EQ(OsFileFindFirst(name.c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_EQ(info.u32Size, 1u << 30);
    OsFileFindClose(&info);
    COsFile directory;
    EXPECT_EQ(directory.Open(m_dir.str().c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
              EOSSTS_ACCESSDENIED);
    EXPECT_EQ(directory.Open(m_dir.str().c_str(), EOSFILEOPEN_DIRECTORY, EOSFILEACCESS_NONE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    OsTimeRecord modified{};
    EXPECT_EQ(directory.GetFileTimes(nullptr, &modified), EOSSTS_SUCCESS);
    EXPECT_GE(modified.wYear, 2020);
}

TEST_F(CosFileTest, TemporaryFilesGoAwayOnClose) {
    std::string name = m_dir.str("temp.tmp");
    COsFile file;
    ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_TEMPORARY, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::exists(fs::u8path(name)));
    file.Close();
    EXPECT_FALSE(fs::exists(fs::u8path(name)));
}

TEST_F(CosFileTest, FileTimesRoundTrip) {
    std::string name = m_dir.str("times.txt");
    COsFile file;
    ASSERT_EQ(file.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
    OsTimeRecord accessed{}, modified{};
    EXPECT_EQ(file.GetFileTimes(&accessed, &modified), EOSSTS_SUCCESS);
    EXPECT_GE(modified.wYear, 2020);
    const OsTimeRecord wanted = {2011, 3, 0, 14, 15, 9, 26, 535};
    EXPECT_EQ(file.SetFileTimes(nullptr, &wanted), EOSSTS_SUCCESS);
    OsTimeRecord after{}, accessedAfter{};
    EXPECT_EQ(file.GetFileTimes(&accessedAfter, &after), EOSSTS_SUCCESS);
    EXPECT_EQ(after.wYear, 2011);
    EXPECT_EQ(after.wMonth, 3);
    EXPECT_EQ(after.wDay, 14);
    EXPECT_EQ(after.wDayOfWeek, 1);  // a Monday, computed whatever was given
    EXPECT_EQ(after.wHour, 15);
    EXPECT_EQ(after.wSecond, 26);
    EXPECT_EQ(after.wMilliseconds, 535);
    EXPECT_EQ(accessedAfter.wYear, accessed.wYear);
    EXPECT_EQ(accessedAfter.wDay, accessed.wDay);
}

TEST_F(CosFileTest, LocksAreCountedHeldAndKeptByTestLock) {
    std::string name = m_dir.str("lock.bin");
    COsFile holder, other;
    ASSERT_EQ(holder.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    ASSERT_EQ(other.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    EXPECT_EQ(holder.Lock(0, 10, 0), EOSSTS_SUCCESS);
    EXPECT_EQ(holder.Lock(0, 10, 0), EOSSTS_SUCCESS);  // held already: same slot
    EXPECT_EQ(holder.Lock(0, 0, 0), EOSSTS_FAILURE);
    // Time-out t makes ceil(max(t, 100) / 100) attempts and sleeps between them.
    const struct {
        int32_t timeout;
        int sleeps;
    } cases[] = {{0, 0}, {100, 0}, {101, 1}, {250, 2}, {1000, 9}};
    for (const auto& c : cases) {
        s_sleeps = 0;
        EXPECT_EQ(other.Lock(5, 1, c.timeout, "lock.bin"), EOSSTS_BUSY) << c.timeout;
        EXPECT_EQ(s_sleeps, c.sleeps) << c.timeout;
    }
    EXPECT_EQ(other.TestLock(0, 10), EOSSTS_BUSY);
    // TestLock on a region the object holds reports it lockable and keeps it.
    EXPECT_EQ(holder.TestLock(0, 10), EOSSTS_SUCCESS);
    EXPECT_EQ(other.Lock(0, 10, 0), EOSSTS_BUSY);
    EXPECT_EQ(holder.Unlock(0, 10), EOSSTS_SUCCESS);
    EXPECT_EQ(holder.Unlock(50, 10), EOSSTS_SUCCESS);  // never locked
    EXPECT_EQ(other.Lock(0, 10, 0), EOSSTS_SUCCESS);
    EXPECT_EQ(other.Unlock(0, 10), EOSSTS_SUCCESS);

    // 64 slots; the 65th distinct region is refused.
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(holder.Lock(100 + i * 2, 1, 0), EOSSTS_SUCCESS) << i;
    EXPECT_EQ(holder.Lock(1000, 1, 0), EOSSTS_FAILURE);
    // Close empties the slots: after a new open the regions are really locked again.
    holder.Close();
    ASSERT_EQ(holder.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    EXPECT_EQ(holder.Lock(100, 1, 0), EOSSTS_SUCCESS);
    EXPECT_EQ(other.Lock(100, 1, 0), EOSSTS_BUSY);
}

}  // namespace
