// Reports written while the disk fills or a write fails: the failure is
// reported, and no report cut short is left where a reader would take it for
// a whole one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_support.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/report.h"
#include "test_support.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

class ReportFaultTest : public faulttest::StoreTest {
protected:
    ReportFaultTest() : StoreTest("reports") {
        fs::create_directories(m_dir.path() / "r");
        m_folder = m_dir.str("r");
    }
    void Empty() {
        for (const auto& entry : fs::directory_iterator(m_dir.path() / "r")) fs::remove(entry.path());
    }
    // Wine answers no working-set query, so no memory report is ever whole there.
    bool MemoryReportsAreWritten() {
        Empty();
        OsMemWriteReport(m_folder.c_str(), "ZrnMemCrash");
        bool written = !faulttest::Names(m_dir.path() / "r").empty();
        Empty();
        return written;
    }

    std::string m_folder;
};

TEST_F(ReportFaultTest, AConfigurationReportThatFailsIsNoSuccessAndLeavesNoFile) {
    for (const auto& fault : faulttest::kFileFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps(4000);  // a write per line of the report
        while (steps.Next()) {
            Empty();
            osplat::FaultArm(osplat::kFaultFileCalls, steps.n(), fault.error, fault.sticky);
            EOSSTS status = m_cfg->WriteConfigReport(m_folder.c_str());
            if (!steps.Struck()) {
                EXPECT_EQ(status, EOSSTS_SUCCESS);
                EXPECT_EQ(faulttest::Names(m_dir.path() / "r"), "zrnoscfg.txt");
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_NE(status, EOSSTS_SUCCESS);
            EXPECT_EQ(faulttest::Names(m_dir.path() / "r"), "");
        }
        EXPECT_GE(steps.n(), 3u);  // the open, a write and the cut were each failed
    }
}

TEST_F(ReportFaultTest, AMemoryReportThatFailsLeavesNoFile) {
    if (!MemoryReportsAreWritten()) GTEST_SKIP() << "the working set cannot be read here";
    for (const auto& fault : faulttest::kFileFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps(4000);
        while (steps.Next()) {
            Empty();
            osplat::FaultArm(osplat::kFaultFileCalls, steps.n(), fault.error, fault.sticky);
            OsMemWriteReport(m_folder.c_str(), "ZrnMemCrash");
            if (!steps.Struck()) {
                EXPECT_EQ(faulttest::Names(m_dir.path() / "r").rfind("ZrnMemCrash_", 0), 0u);
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_EQ(faulttest::Names(m_dir.path() / "r"), "");
        }
        EXPECT_GE(steps.n(), 3u);
    }
}

TEST_F(ReportFaultTest, AMemoryReportThatFailsSaysWhere) {
    if (!MemoryReportsAreWritten()) GTEST_SKIP() << "the working set cannot be read here";
    struct Row {
        osplat::FaultCall call;
        const char* line;
    };
    const Row rows[] = {
        {osplat::FaultCall::Open, "E mem>>> error creating...<"},
        {osplat::FaultCall::Truncate, "E mem>>> error writing...<"},
    };
    testsupport::LogCapture capture;
    // The log opens its file at its first line: opened now, its open is not
    // one of the calls counted below.
    OSMEMFREE(OSMEMALLOC(16));
    ASSERT_GT(capture.Mark(), 0u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Empty();
        size_t mark = capture.Mark();
        osplat::FaultArm(osplat::FaultMask(row.call), 1, osplat::FaultError::IoError, false);
        OsMemWriteReport(m_folder.c_str(), "ZrnMemCrash");
        osplat::FaultDisarm();
        std::vector<std::string> lines = capture.Since(mark, true);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(row.line, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(m_folder), std::string::npos) << lines[0];
        EXPECT_EQ(faulttest::Names(m_dir.path() / "r"), "");
    }
}

// The platform's own promise, whatever the caller: a report whose write
// failed is not left behind, and the system's reason for the failure stays.
TEST_F(ReportFaultTest, AFailedWriteRemovesOnlyTheReportItWrote) {
    const std::string path = m_dir.str("r/report.txt");
    osplat::ReportFile report;
    ASSERT_TRUE(osplat::ReportOpen(path.c_str(), &report));
    ASSERT_TRUE(osplat::ReportWrite(&report, "first line\r\n", 12));
    osplat::FaultArm(osplat::kFaultFileCalls, 1, osplat::FaultError::DiskFull, true);
    EXPECT_FALSE(osplat::ReportWrite(&report, "second line\r\n", 13));
    osplat::FaultDisarm();
    EXPECT_FALSE(osplat::ReportClose(&report));
    EXPECT_EQ(osplat::GetLastError(), osplat::ERR_DISK_FULL);
    EXPECT_FALSE(fs::exists(fs::u8path(path)));
}

}  // namespace
