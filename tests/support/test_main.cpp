// The tests' entry: every test program runs with the machine-wide folders of
// the layer moved into a temporary sandbox, so no test touches the system.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A death test's child runs this program again: it inherits the parent's
    // sandbox, folder and variables, and dies before it could remove its own.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return RUN_ALL_TESTS();
    testsupport::TempDir sandbox;
    // Relative paths of any test (a log pattern without a folder, say) land
    // in the sandbox, never in the folder the tests were started from.
    std::filesystem::create_directories(sandbox.path() / "cwd");
    std::filesystem::current_path(sandbox.path() / "cwd");
    testsupport::SetEnvVar("ZRN_APPDATADIR", sandbox.str("appdata"));
    testsupport::SetEnvVar("ZRN_REGISTRYDIR", sandbox.str("registry"));
    testsupport::SetEnvVar("XDG_DESKTOP_DIR", sandbox.str("desktop"));
    for (const char* name : {"ZRN_DEBUG", "ZRN_LOGDIR", "ZRN_DEBUGDIR", "ZRN_COMPANYNAMESHORT", "ZRN_FORCESETACCESS",
                             "ZRN_OVERRIDEINI", "ZRN_SHGETFOLDERPATH", "ZRN_OSSERVICESARGUMENTS",
                             "ZRN_OSSERVICESARGUMENTSUNICODE", "ZRN_OSSERVICESARGUMENTSDISABLED"})
        testsupport::SetEnvVar(name, std::nullopt);
    int result = RUN_ALL_TESTS();
    std::filesystem::current_path(std::filesystem::temp_directory_path());  // so the sandbox can go
    return result;
}
