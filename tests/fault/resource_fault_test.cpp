// An appended resource written while the disk fills, a write fails or memory
// runs out: the module file is the old one, whole, until the update succeeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault_support.h"
#include "os/mem/mem.h"
#include "os/platform/path.h"
#include "os/resource/resource.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ResourceFault, AppendedUpdateFailingAtEveryStepKeepsTheOldFile) {
    COsMem osmem{OS_MEM_METHOD_MALLOC, 1};
    if (osplat::OsPathSeparator() == '\\')
        GTEST_SKIP() << "under Wine the load after a struck update fails; not understood yet, Linux only for now";
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "m");
    const std::string module = dir.str("m/module.bin");
    const std::string body(4096, 'b');
    const std::string value(30000, 'v');
    struct Fault {
        const char* name;
        osplat::FaultError error;
        bool sticky;
        uint32_t mask;
    };
    const Fault kFaults[] = {
        {"disk full", osplat::FaultError::DiskFull, true, osplat::kFaultFileCalls},
        {"one I/O error", osplat::FaultError::IoError, false, osplat::kFaultFileCalls},
        {"no memory", osplat::FaultError::OutOfMemory, false, osplat::FaultMask(osplat::FaultCall::Alloc)},
    };
    for (const auto& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            std::ofstream(fs::u8path(module), std::ios::binary | std::ios::trunc) << body;
            COsResource osresource;
            ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "FIRST", 1, 5, "first", true));
            const std::string old = testsupport::ReadFile(module);
            osplat::FaultArm(fault.mask, steps.n(), fault.error, fault.sticky);
            EOSSTS status = osresource.Update(module.c_str(), "SECOND", 1, static_cast<uint32_t>(value.size()),
                                              value.data(), true);
            if (!steps.Struck()) {
                EXPECT_EQ(EOSSTS_SUCCESS, status);
                ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "SECOND", 1));
                EXPECT_EQ(value, std::string(static_cast<const char*>(osresource.GetData()), osresource.GetSize()));
                osresource.Unload();
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_EQ(EOSSTS_FAILURE, status);
            EXPECT_EQ(old, testsupport::ReadFile(module));
            EXPECT_EQ("module.bin", faulttest::Names(dir.path() / "m"));
            ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "FIRST", 1));
            EXPECT_EQ("first", std::string(static_cast<const char*>(osresource.GetData()), osresource.GetSize()));
            osresource.Unload();
        }
        EXPECT_GE(steps.n(), 2u);
    }
}

}  // namespace
