// A registry value written while the disk fills or a write fails: the old
// value stays whole until the write succeeds. Linux only: on Windows the
// values are the system registry's, which the fault seam does not reach.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_support.h"
#include "os/platform/registry.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Value(const char* a_szName) {
    char buffer[64] = {};
    size_t read = 0;
    uint32_t error = 0;
    if (!osplat::RegistryReadValue(osplat::RegistryHive::CurrentUser, "Zrn\\Fault", a_szName, buffer, sizeof(buffer),
                                   &read, &error))
        return "<error " + std::to_string(error) + ">";
    return std::string(buffer, read);
}

TEST(RegistryFault, AValueWrittenWhileWritesFailKeepsItsOldText) {
    testsupport::TempDir dir;
    testsupport::EnvGuard env({"ZRN_REGISTRYDIR"});
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", dir.str());
    const fs::path key = dir.path() / "user" / "Zrn" / "Fault";
    for (const auto& fault : faulttest::kFileFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            ASSERT_TRUE(osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, "Zrn\\Fault", "v", "old text"));
            osplat::FaultArm(osplat::kFaultFileCalls, steps.n(), fault.error, fault.sticky);
            bool written =
                osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, "Zrn\\Fault", "v", "the new text");
            if (!steps.Struck()) {
                EXPECT_TRUE(written);
                EXPECT_EQ(Value("v"), std::string("the new text", 13));
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_FALSE(written);
            EXPECT_EQ(Value("v"), std::string("old text", 9));
            EXPECT_EQ(faulttest::Names(key), "v");  // no temporary left beside it
        }
        EXPECT_GE(steps.n(), 2u);
    }
}

}  // namespace
#endif
