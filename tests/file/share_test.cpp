// Share modes between handles of two processes, as Windows decides them, and
// byte-range locks beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/file/file.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

constexpr EOSFILEACCESS kAccesses[] = {EOSFILEACCESS_READ, EOSFILEACCESS_WRITE, EOSFILEACCESS_READWRITE,
                                       EOSFILEACCESS_NONE};
constexpr EOSFILESHARE kShares[] = {EOSFILESHARE_EXCLUSIVE, EOSFILESHARE_READ, EOSFILESHARE_WRITE,
                                    EOSFILESHARE_READWRITE};

void WriteText(const std::string& a_path, const std::string& a_text) {
    std::ofstream(a_path, std::ios::binary) << a_text;
}

class ShareTest : public ::testing::Test {
protected:
    TempDir m_dir;
};

// One row per first open, held by this process. Its answer holds one mark
// per second open made by the helper process, in the order read, write,
// read and write, none, each with the shares exclusive, others read, others
// write, others both: 'o' it opens, 'x' sharing violation.
TEST_F(ShareTest, EveryPairAcrossTwoProcessesGetsTheWindowsAnswer) {
    const struct {
        EOSFILEACCESS access;
        EOSFILESHARE share;
        const char* answer;
    } rows[] = {
        {EOSFILEACCESS_READ, EOSFILESHARE_EXCLUSIVE, "xxxx xxxx xxxx oooo"},
        {EOSFILEACCESS_READ, EOSFILESHARE_READ, "xoxo xxxx xxxx oooo"},
        {EOSFILEACCESS_READ, EOSFILESHARE_WRITE, "xxxx xoxo xxxx oooo"},
        {EOSFILEACCESS_READ, EOSFILESHARE_READWRITE, "xoxo xoxo xoxo oooo"},
        {EOSFILEACCESS_WRITE, EOSFILESHARE_EXCLUSIVE, "xxxx xxxx xxxx oooo"},
        {EOSFILEACCESS_WRITE, EOSFILESHARE_READ, "xxoo xxxx xxxx oooo"},
        {EOSFILEACCESS_WRITE, EOSFILESHARE_WRITE, "xxxx xxoo xxxx oooo"},
        {EOSFILEACCESS_WRITE, EOSFILESHARE_READWRITE, "xxoo xxoo xxoo oooo"},
        {EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE, "xxxx xxxx xxxx oooo"},
        {EOSFILEACCESS_READWRITE, EOSFILESHARE_READ, "xxxo xxxx xxxx oooo"},
        {EOSFILEACCESS_READWRITE, EOSFILESHARE_WRITE, "xxxx xxxo xxxx oooo"},
        {EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE, "xxxo xxxo xxxo oooo"},
        // A handle for metadata alone neither refuses nor is refused.
        {EOSFILEACCESS_NONE, EOSFILESHARE_EXCLUSIVE, "oooo oooo oooo oooo"},
        {EOSFILEACCESS_NONE, EOSFILESHARE_READ, "oooo oooo oooo oooo"},
        {EOSFILEACCESS_NONE, EOSFILESHARE_WRITE, "oooo oooo oooo oooo"},
        {EOSFILEACCESS_NONE, EOSFILESHARE_READWRITE, "oooo oooo oooo oooo"},
    };
    const std::string name = m_dir.str("shared.bin");
    WriteText(name, "contents");
    std::vector<std::string> args = {TEST_HELPER_EXE, "openfile", name};
    for (EOSFILEACCESS access : kAccesses)
        for (EOSFILESHARE share : kShares) {
            args.push_back(std::to_string(access));
            args.push_back(std::to_string(share));
        }
    for (const auto& row : rows) {
        COsFile first;
        ASSERT_EQ(first.Open(name.c_str(), EOSFILEOPEN_EXISTING, row.access, row.share), EOSSTS_SUCCESS);
        auto result = testsupport::Run(args);
        ASSERT_TRUE(result.started);
        std::istringstream lines(result.out);
        std::string answer;
        for (int status = 0, i = 0; lines >> status; ++i) {
            if (i && i % 4 == 0) answer += ' ';
            answer += status == EOSSTS_SUCCESS ? 'o' : status == EOSSTS_SHARINGVIOLATION ? 'x' : '?';
        }
        EXPECT_EQ(answer, row.answer) << "first open: access " << row.access << ", share " << row.share;
    }
    EXPECT_EQ(testsupport::ReadFile(name), "contents");
}

// Openers that race never hold the file exclusively at the same time:
// readers, writers and both, each its own handle.
TEST_F(ShareTest, RacingExclusiveOpensNeverOverlap) {
    const std::string name = m_dir.str("race.bin");
    WriteText(name, "x");
    std::atomic<int> holders{0}, most{0}, opened{0};
    std::vector<std::thread> threads;
    for (EOSFILEACCESS access : {EOSFILEACCESS_READ, EOSFILEACCESS_WRITE, EOSFILEACCESS_READWRITE, EOSFILEACCESS_WRITE})
        threads.emplace_back([&, access] {
            for (int i = 0; i < 1000; ++i) {
                COsFile file;
                if (file.Open(name.c_str(), EOSFILEOPEN_EXISTING, access, EOSFILESHARE_EXCLUSIVE) != EOSSTS_SUCCESS)
                    continue;
                int now = ++holders;
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
                ++opened;
                --holders;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most, 1);
    EXPECT_GT(opened, 0);
}

TEST_F(ShareTest, ARefusedCreationLeavesTheHeldFileAsItWas) {
    const std::string name = m_dir.str("held.txt");
    WriteText(name, "kept");
    COsFile holder, other;
    ASSERT_EQ(holder.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ), EOSSTS_SUCCESS);
    EXPECT_EQ(other.Open(name.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SHARINGVIOLATION);
    EXPECT_EQ(testsupport::ReadFile(name), "kept");
}

// Callers' byte-range locks, up to the highest 32-bit offset, and the share
// modes of the same handles do not disturb each other.
TEST_F(ShareTest, ByteRangeLocksWorkBesideTheShareModes) {
    const std::string name = m_dir.str("locked.bin");
    WriteText(name, "0123456789");
    COsFile holder, writer;
    ASSERT_EQ(holder.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    ASSERT_EQ(writer.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_WRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    const struct {
        uint32_t offset, size;
    } regions[] = {{0, 10}, {0xFFFFFFF0u, 0x10}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& r : regions) {
        ASSERT_EQ(holder.Lock(r.offset, r.size, 0), EOSSTS_SUCCESS) << r.offset;
        EXPECT_EQ(writer.Lock(r.offset, r.size, 0), EOSSTS_BUSY) << r.offset;
        // A compatible open still succeeds, a denying one is still refused.
        COsFile reader;
        EXPECT_EQ(reader.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READWRITE),
                  EOSSTS_SUCCESS);
        reader.Close();
        EXPECT_EQ(reader.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                  EOSSTS_SHARINGVIOLATION);
        EXPECT_EQ(holder.Unlock(r.offset, r.size), EOSSTS_SUCCESS);
        ASSERT_EQ(writer.Lock(r.offset, r.size, 0), EOSSTS_SUCCESS) << r.offset;
        EXPECT_EQ(holder.TestLock(r.offset, r.size), EOSSTS_BUSY) << r.offset;
        EXPECT_EQ(writer.Unlock(r.offset, r.size), EOSSTS_SUCCESS);
    }
    // Unlocking every region dropped none of the share marks.
    COsFile denier;
    EXPECT_EQ(denier.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_WRITE),
              EOSSTS_SHARINGVIOLATION);
    holder.Close();
    writer.Close();
    EXPECT_EQ(denier.Open(name.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_EXCLUSIVE),
              EOSSTS_SUCCESS);
}

}  // namespace
