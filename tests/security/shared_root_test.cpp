// The rights brevane leaves on the shared root, its common folder and the
// folders above them, checked on the tree a real run lays down.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/platform/path.h"
#include "os/platform/security.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvGuard;
using testsupport::SetEnvVar;

bool IsLinux() { return osplat::OsPathSeparator() == '/'; }

// The entry for everyone in a Windows description ("(A;OICI;...;;;WD)"), or "".
std::string EveryoneEntry(const std::string& a_description) {
    size_t end = a_description.find(";;;WD)");
    if (end == std::string::npos) return "";
    size_t start = a_description.rfind('(', end);
    return a_description.substr(start, end + 6 - start);
}

// True when the folder was opened the way the root is: on Linux write for
// others or a default list; on Windows the root's own entry for everyone
// (a new folder there may well let everyone read).
bool OpenedLikeTheRoot(const std::string& a_path, const std::string& a_root) {
    std::string description = osplat::SecurityDescribe(a_path.c_str());
    if (IsLinux()) {
        size_t mode = description.find("mode:");
        bool otherWrite = mode != std::string::npos && mode + 8 < description.size() &&
                          ((description[mode + 8] - '0') & 2) != 0;
        return otherWrite || description.find("default:") != std::string::npos;
    }
    std::string rootEntry = EveryoneEntry(osplat::SecurityDescribe(a_root.c_str()));
    return !rootEntry.empty() && EveryoneEntry(description) == rootEntry;
}

void ExpectOpenToEveryone(const std::string& a_path) {
    std::string description = osplat::SecurityDescribe(a_path.c_str());
    if (IsLinux()) {
        EXPECT_NE(description.find("mode:0777"), std::string::npos) << a_path << ": " << description;
        EXPECT_NE(description.find("default:"), std::string::npos) << a_path << ": " << description;
    } else {
        EXPECT_NE(description.find(";;;WD)"), std::string::npos) << a_path << ": " << description;
        EXPECT_NE(description.find("OICI"), std::string::npos) << a_path << ": " << description;
    }
}

class SharedRootTest : public ::testing::Test {
protected:
    SharedRootTest() : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_FORCESETACCESS", "ZRN_DEBUG"}) {
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("ZRN_DEBUG", std::nullopt);
    }
    int Brevane(const std::string& a_appdata) {
        SetEnvVar("ZRN_APPDATADIR", testsupport::NativePath(a_appdata));
        auto r = testsupport::Run({testsupport::ProgramPath(BREVANE_EXE), "Acme"});
        return r.started ? r.exitCode : -1;
    }
    std::string At(const std::string& a_relative) { return testsupport::NativePath(m_dir.str() + "/" + a_relative); }

    testsupport::TempDir m_dir;
    EnvGuard m_env;
};

// A machine folder that does not exist yet: its missing parents are made,
// but only the brand root is opened to everyone.
TEST_F(SharedRootTest, MissingFoldersAboveTheRootAreNotOpened) {
    const struct {
        const char* name;
        const char* appdata;
        std::vector<const char*> above;
    } cases[] = {
        {"existing machine folder", "", {}},
        {"one missing", "typo", {"typo"}},
        {"a missing chain", "a/b/c", {"a", "a/b", "a/b/c"}},
    };
    for (const auto& c : cases) {
        std::string appdata = *c.appdata ? At(c.appdata) : m_dir.str();
        ASSERT_EQ(Brevane(appdata), 0) << c.name;
        std::string root = testsupport::NativePath(appdata + "/Acme");
        for (const char* above : c.above) {
            EXPECT_TRUE(fs::is_directory(fs::u8path(At(above)))) << c.name << ": " << above;
            EXPECT_FALSE(OpenedLikeTheRoot(At(above), root))
                << c.name << ": " << above << ": " << osplat::SecurityDescribe(At(above).c_str());
        }
        ExpectOpenToEveryone(root);
        ExpectOpenToEveryone(testsupport::NativePath(root + "/common"));
        fs::remove_all(fs::u8path(c.above.empty() ? root : At(c.above.front())));
    }
}

// Narrowed by hand, the root and its common folder are opened again by the
// next run, which forces the rights.
TEST_F(SharedRootTest, ASecondRunOpensTheCommonFolderAgain) {
    ASSERT_EQ(Brevane(m_dir.str()), 0);
    const std::string narrowed[] = {At("Acme/common"), At("Acme")};
    if (IsLinux()) {
        for (const std::string& path : narrowed) {
            fs::permissions(fs::u8path(path), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            ASSERT_NE(osplat::SecurityDescribe(path.c_str()).find("mode:0750"), std::string::npos) << path;
        }
    }
    ASSERT_EQ(Brevane(m_dir.str()), 0);
    for (const std::string& path : narrowed) ExpectOpenToEveryone(path);
}

}  // namespace
