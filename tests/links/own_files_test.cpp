// Files the layer makes for itself in shared folders: readable by their
// owner alone, never with the folder's rights for everyone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/platform/fileops.h"
#include "os/platform/path.h"
#include "os/platform/report.h"
#include "os/platform/security.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// The rights of a new file in a folder that gives everyone everything.
void ExpectOwnerOnly(const std::string& a_path, const char* a_szWhat) {
    std::string rights = osplat::SecurityDescribe(a_path.c_str());
    if (OsPathSeparator() == '\\') {
        // Nothing inherited from the folder (Wine keeps no descriptor given at
        // creation and shows its own default; Windows shows "D:P(...)").
        EXPECT_EQ(rights.find(";WD)"), std::string::npos) << a_szWhat << ": " << rights;
        EXPECT_EQ(rights.find(";BU)"), std::string::npos) << a_szWhat << ": " << rights;
        EXPECT_NE(rights.find(";SY)"), std::string::npos) << a_szWhat << ": " << rights;
    } else {
        EXPECT_EQ(rights.rfind("mode:0600", 0), 0u) << a_szWhat << ": " << rights;
    }
}

TEST(OwnFiles, ReportsAndTemporariesAreTheOwnersAlone) {
    TempDir dir;
    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText("D:(A;OICI;GA;;;WD)", &descriptor));
    EXPECT_TRUE(osplat::SecurityApplyToPath(dir.str().c_str(), descriptor, false));
    osplat::SecurityDescriptorFree(descriptor);

    osplat::ReportFile report;
    ASSERT_TRUE(osplat::ReportOpen(dir.str("report.txt").c_str(), &report));
    osplat::ReportWrite(&report, "x", 1);
    EXPECT_TRUE(osplat::ReportClose(&report));
    ExpectOwnerOnly(dir.str("report.txt"), "report");

    std::string temporary;
    ASSERT_TRUE(osplat::MakeTempName(dir.str().c_str(), "zrn", &temporary));
    EXPECT_EQ(fs::u8path(temporary).parent_path(), dir.path());
    if (OsPathSeparator() == '\\') ExpectOwnerOnly(temporary, "temporary");
    std::string second;
    ASSERT_TRUE(osplat::MakeTempName(dir.str().c_str(), "zrn", &second));
    EXPECT_NE(second, temporary);
}

}  // namespace
