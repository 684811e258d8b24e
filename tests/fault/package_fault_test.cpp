// Packages and split streams made and read back while the disk fills, a
// write fails or memory runs out: the status says so, a package being
// replaced or appended to is the old one, whole, and nothing half-written is
// left where a reader would take it for whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault_support.h"
#include "os/file/file.h"
#include "os/format/formats.h"
#include "os/mem/mem.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Fault {
    const char* name;
    osplat::FaultError error;
    bool sticky;
    uint32_t mask;
};
constexpr Fault kFaults[] = {
    {"disk full", osplat::FaultError::DiskFull, true, osplat::kFaultFileCalls},
    {"one I/O error", osplat::FaultError::IoError, false, osplat::kFaultFileCalls},
    {"no memory", osplat::FaultError::OutOfMemory, false, osplat::FaultMask(osplat::FaultCall::Alloc)},
};

void WriteText(const fs::path& a_path, const std::string& a_text) {
    fs::create_directories(a_path.parent_path());
    std::ofstream(a_path, std::ios::binary | std::ios::trunc) << a_text;
}

void NoSleep(int32_t) {}

class PackageFault : public ::testing::Test {
protected:
    void SetUp() override {
            fs::create_directories(m_dir.path() / "work");
        fs::create_directories(m_dir.path() / "pkg");
        m_work = m_dir.str("work");
        OsFileSetPackageDirectory(m_work.c_str());
        m_previousSleep = OsFileSetPackageSleep(NoSleep);
        WriteText(m_dir.path() / "root" / "a.txt", std::string(20000, 'a') + "end of a");
        WriteText(m_dir.path() / "root" / "sub" / "b.txt", "beta");
        WriteText(m_dir.path() / "more" / "c.txt", std::string(5000, 'c'));
    }
    void TearDown() override {
        osplat::FaultDisarm();
        OsFileSetPackageDirectory(nullptr);
        OsFileSetPackageSleep(m_previousSleep);
    }
    EOSSTS Add(const char* a_szFolder, int32_t a_i32Mode) {
        return PackageAdd(m_package.c_str(), m_dir.str(a_szFolder).c_str(), false, a_i32Mode, true,
                          OS_COMPRESS_AUTOMATIC, nullptr);
    }

    COsMem m_osmem{OS_MEM_METHOD_MALLOC, 1};
    testsupport::TempDir m_dir;
    std::string m_work;
    std::string m_package = m_dir.str("pkg/p.pkg");
    OsFilePackageSleep m_previousSleep = nullptr;
};

TEST_F(PackageFault, ReplacingOrAppendingKeepsTheOldPackageUntilDone) {
    for (int32_t mode : {EOSPACKAGEMODE_CREATE, EOSPACKAGEMODE_APPEND}) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(fault.name) + (mode == EOSPACKAGEMODE_CREATE ? ", replacing" : ", appending"));
            faulttest::EveryStep steps;
            while (steps.Next()) {
                fs::remove(m_package);
                ASSERT_EQ(Add("root", EOSPACKAGEMODE_CREATE), EOSSTS_SUCCESS);
                const std::string old = testsupport::ReadFile(m_package);
                osplat::FaultArm(fault.mask, steps.n(), fault.error, fault.sticky);
                EOSSTS status = Add("more", mode);
                bool struck = steps.Struck();
                SCOPED_TRACE("failing call " + std::to_string(steps.n()));
                if (status == EOSSTS_SUCCESS) {
                    // A source it could not read is stored as a stand-in
                    // note: the package is still whole.
                    fs::remove_all(m_dir.path() / "check");
                    EXPECT_EQ(PackageExtract(m_dir.str("check").c_str(), m_package.c_str(), false, nullptr, false),
                              EOSSTS_SUCCESS);
                    EXPECT_TRUE(fs::exists(m_dir.path() / "check" / "more" / "c.txt"));
                } else {
                    EXPECT_TRUE(struck);
                    EXPECT_TRUE(testsupport::ReadFile(m_package) == old) << "the old package changed";
                }
                EXPECT_EQ(faulttest::Names(m_dir.path() / "pkg"), "p.pkg");
                EXPECT_EQ(faulttest::Names(m_dir.path() / "work"), "");
                if (!struck) break;
            }
            // What the package holds once the disk has room again.
            fs::remove_all(m_dir.path() / "out");
            ASSERT_EQ(PackageExtract(m_dir.str("out").c_str(), m_package.c_str(), false, nullptr, false), EOSSTS_SUCCESS);
            EXPECT_TRUE(testsupport::ReadFile(m_dir.str("out/more/c.txt")) == std::string(5000, 'c'));
            EXPECT_EQ(fs::exists(m_dir.path() / "out" / "root"), mode == EOSPACKAGEMODE_APPEND);
        }
    }
}

TEST_F(PackageFault, ExtractionLeavesNoFileCut) {
    ASSERT_EQ(Add("root", EOSPACKAGEMODE_CREATE), EOSSTS_SUCCESS);
    const std::string a = testsupport::ReadFile(m_dir.str("root/a.txt"));
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            fs::remove_all(m_dir.path() / "out");
            osplat::FaultArm(fault.mask, steps.n(), fault.error, fault.sticky);
            EOSSTS status = PackageExtract(m_dir.str("out").c_str(), m_package.c_str(), false, nullptr, false);
            bool struck = steps.Struck();
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            if (struck) {
                EXPECT_NE(status, EOSSTS_SUCCESS);
            }
            // Every file there is whole; one that failed is not there at all.
            std::error_code error;
            if (fs::exists(m_dir.path() / "out" / "root" / "a.txt", error)) {
                EXPECT_TRUE(testsupport::ReadFile(m_dir.str("out/root/a.txt")) == a) << "a.txt cut";
            }
            if (fs::exists(m_dir.path() / "out" / "root" / "sub" / "b.txt", error)) {
                EXPECT_EQ(testsupport::ReadFile(m_dir.str("out/root/sub/b.txt")), "beta");
            }
            if (!struck) {
                EXPECT_EQ(status, EOSSTS_SUCCESS);
                EXPECT_EQ(testsupport::ReadFile(m_dir.str("out/root/sub/b.txt")), "beta");
                break;
            }
        }
    }
}

TEST_F(PackageFault, SplitStreamReadLeavesNoDestinationBehind) {
    const std::string source = m_dir.str("root/a.txt"), stream = m_dir.str("s.bin");
    {
        COsFile out;
        ASSERT_EQ(out.Open(stream.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
        uint64_t written = 0;
        ASSERT_EQ(WriteSplit(&out, &written, source.c_str(), OS_COMPRESS_AUTOMATIC, nullptr, nullptr), EOSSTS_SUCCESS);
    }
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            const std::string restored = m_dir.str("restored.txt");
            fs::remove(restored);
            COsFile in;
            ASSERT_EQ(in.Open(stream.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                      EOSSTS_SUCCESS);
            osplat::FaultArm(fault.mask, steps.n(), fault.error, fault.sticky);
            uint64_t size = 0;
            EOSSTS status = ReadSplit(restored.c_str(), &size, &in, nullptr, nullptr);
            bool struck = steps.Struck();
            in.Close();
            if (!struck) {
                EXPECT_EQ(status, EOSSTS_SUCCESS);
                EXPECT_TRUE(testsupport::ReadFile(restored) == testsupport::ReadFile(source));
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_NE(status, EOSSTS_SUCCESS);
            EXPECT_FALSE(fs::exists(restored));
        }
    }
}

TEST_F(PackageFault, SplitStreamWriteReportsEveryFailure) {
    const std::string source = m_dir.str("root/a.txt"), stream = m_dir.str("s.bin");
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            COsFile out;
            ASSERT_EQ(out.Open(stream.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ),
                      EOSSTS_SUCCESS);
            osplat::FaultArm(fault.mask, steps.n(), fault.error, fault.sticky);
            uint64_t written = 0;
            EOSSTS status = WriteSplit(&out, &written, source.c_str(), OS_COMPRESS_AUTOMATIC, nullptr, nullptr);
            bool struck = steps.Struck();
            out.Close();
            if (!struck) {
                EXPECT_EQ(status, EOSSTS_SUCCESS);
                EXPECT_EQ(written, fs::file_size(stream));
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_NE(status, EOSSTS_SUCCESS);
        }
    }
}

}  // namespace
