#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "os/platform/cpu.h"
#include "os/platform/env.h"
#include "os/platform/error.h"
#include "os/platform/folders.h"
#include "os/platform/fs.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#include "os/platform/utf16.h"
#include "test_support.h"

namespace {

using testsupport::EnvGuard;

// Every processor the system's list gives a speed for gets one, not only
// the first (the list is read once for all of them). Where there is no such
// list (Windows) the registry's figures are not checked here.
TEST(PlatformCpu, EveryListedProcessorGetsItsSpeed) {
    int32_t count = osplat::ProcessorCount();
    ASSERT_GT(count, 0);
    std::vector<int32_t> mhz(static_cast<size_t>(count), -2);
    osplat::ProcessorsMhz(mhz.data(), count);
    std::set<int> listed;
    std::ifstream list("/proc/cpuinfo");
    int processor = -1;
    for (std::string line; std::getline(list, line);) {
        if (line.rfind("processor", 0) == 0) processor = std::stoi(line.substr(line.find(':') + 1));
        else if (line.rfind("cpu MHz", 0) == 0) listed.insert(processor);
    }
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_NE(mhz[static_cast<size_t>(i)], -2) << "processor " << i << " left untouched";
        if (listed.count(i)) {
            EXPECT_GT(mhz[static_cast<size_t>(i)], 0) << "processor " << i;
        }
    }
}

TEST(PlatformEnv, SetGetRemoveAndList) {
    EnvGuard guard({"ZRN_TEST_PLATFORM"});
    std::string value;
    ASSERT_TRUE(osplat::EnvSet("ZRN_TEST_PLATFORM", "a=b c"));
    ASSERT_TRUE(osplat::EnvGet("ZRN_TEST_PLATFORM", value));
    EXPECT_EQ(value, "a=b c");

    auto list = osplat::EnvList();
    EXPECT_NE(std::find(list.begin(), list.end(), "ZRN_TEST_PLATFORM=a=b c"), list.end());

    ASSERT_TRUE(osplat::EnvRemove("ZRN_TEST_PLATFORM"));
    EXPECT_FALSE(osplat::EnvGet("ZRN_TEST_PLATFORM", value));
    EXPECT_EQ(osplat::GetLastError(), osplat::ERR_ENVVAR_NOT_FOUND);
    EXPECT_TRUE(value.empty());
}

TEST(PlatformEnv, WideAndNarrowSeeTheSameVariable) {
    EnvGuard guard({"ZRN_TEST_WIDE"});
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // café € and an astral character
    std::u16string wideValue = osplat::Utf8ToUtf16(text);
    ASSERT_TRUE(osplat::EnvSetWide(u"ZRN_TEST_WIDE", &wideValue));
    std::string narrow;
    ASSERT_TRUE(osplat::EnvGet("ZRN_TEST_WIDE", narrow));
    EXPECT_EQ(narrow, text);
    std::u16string wide;
    ASSERT_TRUE(osplat::EnvGetWide(u"ZRN_TEST_WIDE", wide));
    EXPECT_EQ(wide, wideValue);
    ASSERT_TRUE(osplat::EnvSetWide(u"ZRN_TEST_WIDE", nullptr));
    EXPECT_FALSE(osplat::EnvGet("ZRN_TEST_WIDE", narrow));
}

TEST(PlatformEnv, RefusesBadNames) {
    EXPECT_FALSE(osplat::EnvSet("", "x"));
    EXPECT_FALSE(osplat::EnvSet(nullptr, "x"));
    std::string value;
    EXPECT_FALSE(osplat::EnvGet("", value));
}

TEST(PlatformUtf16, RoundTripAndInvalidInput) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(osplat::Utf16ToUtf8(osplat::Utf8ToUtf16(text)), text);
    EXPECT_EQ(osplat::Utf8ToUtf16("\xC3"), u"\xFFFD");           // cut sequence
    EXPECT_EQ(osplat::Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // overlong form
    EXPECT_EQ(osplat::Utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // encoded surrogate
    EXPECT_EQ(osplat::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(PlatformError, LastErrorIsPerThread) {
    // Thread start and join are system calls that may touch the word, so both
    // sides set and read it while the other holds still.
    std::atomic<int> step{0};
    uint32_t other = 0;
    std::thread t([&] {
        osplat::SetLastError(77);
        step = 1;
        while (step != 2) std::this_thread::yield();
        other = osplat::GetLastError();
        step = 3;
    });
    while (step != 1) std::this_thread::yield();
    osplat::SetLastError(1234);
    step = 2;
    while (step != 3) std::this_thread::yield();
    uint32_t mine = osplat::GetLastError();
    t.join();
    EXPECT_EQ(other, 77u);
    EXPECT_EQ(mine, 1234u);
    osplat::SetLastError(0);
}

TEST(PlatformProcess, IdentityAndModule) {
    EXPECT_NE(osplat::ProcessId(), 0u);
    EXPECT_NE(osplat::ThreadId(), 0u);
    uint64_t otherThread = 0;
    std::thread t([&] { otherThread = osplat::ThreadId(); });
    t.join();
    EXPECT_NE(otherThread, osplat::ThreadId());

    std::string module;
    ASSERT_TRUE(osplat::ModulePath(module));
    EXPECT_NE(module.find("test_platform"), std::string::npos) << module;
}

TEST(PlatformProcess, SpawnPassesArgumentsUnchanged) {
    const std::vector<std::string> args = {"plain", "with space", "quote\"inside", "trailing\\", "back\\\\slash\"q", ""};
    std::vector<std::string> command = {testsupport::ProgramPath(TEST_HELPER_EXE), "echo"};
    command.insert(command.end(), args.begin(), args.end());
    auto result = testsupport::Run(command);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (const auto& arg : args) expected += arg + "\n";
    std::string out = result.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(out, expected);

    auto code = testsupport::Run({testsupport::ProgramPath(TEST_HELPER_EXE), "exit", "7"});
    ASSERT_TRUE(code.started);
    EXPECT_EQ(code.exitCode, 7);

    int exitCode = 0;
    EXPECT_FALSE(osplat::SpawnAndWait({testsupport::NativePath("/no/such/program")}, nullptr, nullptr, &exitCode));
}

TEST(PlatformFolders, CommonAppData) {
    std::string folder;
    ASSERT_TRUE(osplat::CommonAppDataFolder(folder));
    if (osplat::OsPathSeparator() == '/')
        EXPECT_EQ(folder, "/var/lib");
    else
        EXPECT_NE(folder.find("ProgramData"), std::string::npos) << folder;
}

TEST(PlatformFs, RemovesOnlyEmptyDirectories) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "full" / "child");
    std::filesystem::create_directories(dir.path() / "empty");
    EXPECT_FALSE(osplat::RemoveEmptyDirectory(dir.str("full").c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "full" / "child"));
    EXPECT_TRUE(osplat::RemoveEmptyDirectory(dir.str("empty").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty"));
    EXPECT_FALSE(osplat::RemoveEmptyDirectory(""));
}

TEST(PlatformPath, SeparatorAndDrive) {
    if (osplat::OsPathSeparator() == '\\') {
        EXPECT_EQ(osplat::OsPathDriveLength("C:\\x"), 2u);
        EXPECT_EQ(osplat::OsPathDriveLength("\\\\server\\share"), 0u);
    } else {
        EXPECT_EQ(osplat::OsPathSeparator(), '/');
        EXPECT_EQ(osplat::OsPathDriveLength("C:/x"), 0u);
    }
    EXPECT_EQ(osplat::OsPathDriveLength(""), 0u);
}

// The guard before a root is opened to everyone: the name, as the system
// reads it, must be a folder of its own one level below the machine folder.
TEST(PlatformPath, LiesBelowAsTheSystemReadsTheName) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "machine");
    std::filesystem::create_directory(dir.path() / "elsewhere");
    const std::string base = dir.str("machine");
    const std::string sep(1, osplat::OsPathSeparator());
    const bool windows = sep == "\\";
    struct Case {
        std::string path;
        bool below;
    };
    std::vector<Case> cases = {
        {base + sep + "Acme", true},
        {base + sep + "Acme" + sep, true},
        {base + sep + "a.b", true},
        {base, false},
        {base + sep, false},
        {base + sep + ".", false},
        {base + sep + "..", false},
        {base + sep + ".." + sep + "elsewhere", false},
        {base + sep + "Acme" + sep + "deeper", false},
        {dir.str("elsewhere") + sep + "Acme", false},
        {dir.str("machine2") + sep + "Acme", false},
        {"", false},
    };
    if (windows) {
        // Trailing dots and blanks are dropped, device names are devices.
        for (const char* name : {" ", "...", ". .", "  .", "CON", "nul", "com1.txt", "LPT9"}) cases.push_back({base + sep + name, false});
        cases.push_back({base + sep + "a.", true});  // folds onto "a", still below
    } else {
        for (const char* name : {" ", "...", "CON", "a."}) cases.push_back({base + sep + name, true});
        std::error_code ec;
        std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "machine" / "link", ec);
        if (!ec) cases.push_back({base + sep + "link" + sep + "Acme", false});
    }
    for (const Case& c : cases) EXPECT_EQ(osplat::PathLiesBelow(base.c_str(), c.path.c_str()), c.below) << "<" << c.path << ">";
    // Linux resolves the machine folder, so a missing one holds nothing;
    // Windows reads names without the disk (the caller guards only below a
    // machine folder that exists).
    if (!windows) {
        EXPECT_FALSE(osplat::PathLiesBelow(dir.str("missing").c_str(), (dir.str("missing") + sep + "Acme").c_str()));
    }
}

}  // namespace
