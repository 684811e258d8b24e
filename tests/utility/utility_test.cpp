#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "os/platform/path.h"
#include "os/platform/security.h"

#include "test_support.h"

namespace {

using testsupport::EnvGuard;
using testsupport::RunResult;
using testsupport::SetEnvVar;

// Runs brevane with its machine-wide folder pointed at a temporary one.
class UtilityTest : public ::testing::Test {
protected:
    UtilityTest() : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_FORCESETACCESS", "ZRN_DEBUG"}) {
        SetEnvVar("ZRN_APPDATADIR", m_appdata.str());
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("ZRN_DEBUG", std::nullopt);
    }
    RunResult Brevane(const std::vector<std::string>& a_args) {
        std::vector<std::string> command = {testsupport::ProgramPath(BREVANE_EXE)};
        command.insert(command.end(), a_args.begin(), a_args.end());
        return testsupport::Run(command);
    }
    bool AppDataEmpty() const { return std::filesystem::is_empty(m_appdata.path()); }

    testsupport::TempDir m_appdata;
    EnvGuard m_env;
};

TEST_F(UtilityTest, RunsSilentlyAndExitsWithZero) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"Acme"},
                                                 std::vector<std::string>{"Acme", "ignored", "-x"}}) {
        RunResult r = Brevane(args);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(UtilityTest, HelpAndVersion) {
    RunResult help = Brevane({"--help"});
    ASSERT_TRUE(help.started);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: brevane [BRAND]", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    RunResult version = Brevane({"--version"});
    ASSERT_TRUE(version.started);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("brevane ", 0), 0u) << version.out;
    EXPECT_TRUE(AppDataEmpty());
}

struct RefusedCase {
    const char* name;
    std::string brand;
    const char* message;
};

TEST_F(UtilityTest, RefusesBrandRootsThatAreNotOnePlainName) {
    const RefusedCase cases[] = {
        {"empty", "", "is empty"},
        {"dot", ".", "must not be"},
        {"dotdot", "..", "must not be"},
        {"slash", "a/b", "must not contain '/'"},
        {"backslash", "a\\b", "must not contain '/'"},
        {"colon", "c:x", "must not contain '/'"},
        {"parent escape", "../../etc", "must not contain '/'"},
        {"control", "a\tb", "control characters"},
        {"wildcard", "a*", "wildcards"},
        {"too long", std::string(64, 'a'), "longer than 63"},
        {"unknown option", "-x", "unknown option '-x'"},
        {"unknown long option", "--force", "unknown option '--force'"},
    };
    for (const auto& c : cases) {
        RunResult r = Brevane({c.brand});
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // One line, naming the program.
        EXPECT_EQ(r.err.rfind("brevane: ", 0), 0u) << c.name;
        std::string body = r.err.substr(0, r.err.find_last_not_of("\r\n") + 1);
        EXPECT_EQ(body.find('\n'), std::string::npos) << c.name;
        EXPECT_TRUE(AppDataEmpty()) << c.name;
    }
    // Inherited from the environment, the brand root is checked the same way.
    SetEnvVar("ZRN_COMPANYNAMESHORT", "../out");
    RunResult inherited = Brevane({});
    SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
    EXPECT_EQ(inherited.exitCode, 2);
    EXPECT_NE(inherited.err.find("ZRN_COMPANYNAMESHORT must not contain '/'"), std::string::npos) << inherited.err;
    EXPECT_TRUE(AppDataEmpty());
    EXPECT_FALSE(std::filesystem::exists(m_appdata.path().parent_path() / "out"));
    // The longest acceptable name passes.
    RunResult ok = Brevane({std::string(63, 'a')});
    EXPECT_EQ(ok.exitCode, 0);
}

// Every entry below a folder as a relative path with '/' separators.
std::set<std::string> Tree(const std::filesystem::path& a_root) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a_root)) {
        auto relative = std::filesystem::relative(entry.path(), a_root).generic_u8string();
        entries.insert(std::string(relative.begin(), relative.end()));
    }
    return entries;
}

bool IsLinux() { return osplat::OsPathSeparator() == '/'; }

void ExpectOpenToEveryone(const std::string& a_path) {
    std::string description = osplat::SecurityDescribe(a_path.c_str());
    if (IsLinux()) {
        EXPECT_NE(description.find("mode:0777"), std::string::npos) << a_path << ": " << description;
        EXPECT_NE(description.find("o::rwx"), std::string::npos) << a_path << ": " << description;
    } else {
        EXPECT_NE(description.find(";;;WD)"), std::string::npos) << a_path << ": " << description;
        EXPECT_NE(description.find("OICI"), std::string::npos) << a_path << ": " << description;
    }
}

TEST_F(UtilityTest, LeavesTheRootAndItsCommonFolderOpenToEveryone) {
    RunResult r = Brevane({"Acme"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"}));
    ExpectOpenToEveryone(m_appdata.str("Acme"));
    ExpectOpenToEveryone(m_appdata.str("Acme/common"));
}

TEST_F(UtilityTest, WithoutBrandTheBuiltinRootIsUsed) {
    RunResult r = Brevane({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"zrn_tamsa", "zrn_tamsa/common"}));
}

TEST_F(UtilityTest, SecondRunAppliesTheRightsAgain) {
    ASSERT_EQ(Brevane({"Acme"}).exitCode, 0);
    if (IsLinux()) {
        std::filesystem::permissions(m_appdata.path() / "Acme", std::filesystem::perms::owner_all);
        ASSERT_EQ(osplat::SecurityDescribe(m_appdata.str("Acme").c_str()).find("mode:0777"), std::string::npos);
    }
    ASSERT_EQ(Brevane({"Acme"}).exitCode, 0);
    EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"}));
    ExpectOpenToEveryone(m_appdata.str("Acme"));
}

TEST_F(UtilityTest, ADebugRunLogsNoErrorOrAssertion) {
    testsupport::TempDir logs;
    EnvGuard guard({"ZRN_DEBUGDIR"});
    SetEnvVar("ZRN_DEBUG", "1");
    SetEnvVar("ZRN_DEBUGDIR", logs.str());
    RunResult r = Brevane({"Acme"});
    SetEnvVar("ZRN_DEBUG", std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");  // assertions would be echoed here
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(logs.path())) {
        auto name = entry.path().u8string();
        text += testsupport::ReadFile(std::string(name.begin(), name.end()));
    }
    EXPECT_NE(text.find("### OsServicesStart..."), std::string::npos) << text;
    EXPECT_EQ(text.find(" VE "), std::string::npos) << text;
    EXPECT_EQ(text.find(" VA "), std::string::npos) << text;
}

TEST_F(UtilityTest, PlantedLinkIsNeverFollowed) {
    testsupport::TempDir outside;
    std::filesystem::create_directories(outside.path() / "keep");
    std::filesystem::create_directories(m_appdata.path() / "Acme");
    std::error_code ec;
    std::filesystem::create_directory_symlink(outside.path(), m_appdata.path() / "Acme" / "brevane", ec);
    if (ec) GTEST_SKIP() << "this system cannot make directory links: " << ec.message();
    RunResult r = Brevane({"Acme"});
    // Its own folder was not what it made: the run fails, saying so in one line.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("could not be removed"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Nothing was made in, or taken from, the folder the link points at.
    EXPECT_EQ(Tree(outside.path()), (std::set<std::string>{"keep"}));
    EXPECT_TRUE(std::filesystem::exists(m_appdata.path() / "Acme" / "common"));
}

// A file already standing where the brand root goes is not the utility's to
// change: the run fails in one line and leaves the file as it was.
TEST_F(UtilityTest, AFileWhereTheRootGoesIsRefusedAndLeftAlone) {
    const std::filesystem::path file = m_appdata.path() / "Acme";
    {
        std::ofstream out(file, std::ios::binary);
        out << "not a folder\n";
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    RunResult r = Brevane({"Acme"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("could not be made or secured"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(testsupport::ReadFile(file.string()), "not a folder\n");
    if (osplat::OsPathSeparator() == '/') {  // Windows keeps no mode bits to compare
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

}  // namespace
