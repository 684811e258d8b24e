// An appended resource written while the disk fills, a write fails or memory
// runs out: the module file is the old one, whole, until the update succeeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault_support.h"
#include "os/mem/mem.h"
#include "os/platform/path.h"
#include "os/platform/restable.h"
#include "os/resource/resource.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// A blob of the file's appended table, read by the table's own parser: on
// Windows a module's resources are its executable image's, so the appended
// table is read back this way there ("<none>" when it holds no such blob).
std::string Blob(const std::string& a_path, const char* a_szName) {
    const std::string image = testsupport::ReadFile(a_path);
    osplat::ResTable table;
    if (osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &table) !=
        osplat::ResTableState::Valid)
        return "<no table>";
    int at = osplat::ResTableFind(table, a_szName);
    if (at < 0) return "<none>";
    return image.substr(static_cast<size_t>(table.entry[at].u64Offset), static_cast<size_t>(table.entry[at].u64Size));
}

// What Load gives on Linux, where the appended table is the module's resources.
void ExpectLoaded(COsResource& a_osresource, const std::string& a_path, const char* a_szName,
                  const std::string& a_want) {
    if (osplat::OsPathSeparator() == '\\') return;
    ASSERT_EQ(EOSSTS_SUCCESS, a_osresource.Load(a_path.c_str(), a_szName, 1));
    EXPECT_EQ(a_want, std::string(static_cast<const char*>(a_osresource.GetData()), a_osresource.GetSize()));
    a_osresource.Unload();
}

TEST(ResourceFault, AppendedUpdateFailingAtEveryStepKeepsTheOldFile) {
    COsMem osmem{OS_MEM_METHOD_MALLOC, 1};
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
                EXPECT_EQ(value, Blob(module, "SECOND"));
                EXPECT_EQ("first", Blob(module, "FIRST"));
                ExpectLoaded(osresource, module, "SECOND", value);
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_EQ(EOSSTS_FAILURE, status);
            EXPECT_EQ(old, testsupport::ReadFile(module));
            EXPECT_EQ("module.bin", faulttest::Names(dir.path() / "m"));
            EXPECT_EQ("first", Blob(module, "FIRST"));
            EXPECT_EQ("<none>", Blob(module, "SECOND"));
            ExpectLoaded(osresource, module, "FIRST", "first");
        }
        EXPECT_GE(steps.n(), 2u);
    }
}

}  // namespace
