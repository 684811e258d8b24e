// The log's session header: its five lines, their order and numbers, what
// each shows, and that it is written once even when threads start together.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "os/cfg/cfg.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/logsink.h"
#include "os/platform/osversion.h"
#include "os/platform/process.h"
#include "tests/log/log_support.h"

#ifdef __linux__
#include <sys/utsname.h>
#endif

namespace {

using logtest::AllLines;

// Supplies fixed machine facts to the log's header so that its lines can be compared word for
// word. The fixture installs this function as the header source, a test makes a log and prints
// through it, and the first message makes the log write five header lines ahead of itself. The
// tests then read the file back and compare columns and text. A source is process-wide, so a test
// that wants another one sets it before making its log, and the teardown removes it.
void FakeSource(OsLogHeaderFacts* a_pfacts, bool a_bVersions) {
    a_pfacts->i32ProcessBits = 32;
    a_pfacts->i32MachineBits = 64;
    a_pfacts->i32Mhz = 2400;
    // The amounts all differ, so two swapped fields would show in the text. This one is also above
    // 4294967295, so a value cut to 32 bits would be noticed.
    a_pfacts->i64TotalPhysical = 8000000000LL;
    a_pfacts->i64AvailablePhysical = 5;
    a_pfacts->i64TotalVirtual = 140737488224256LL;
    a_pfacts->i64AvailableVirtual = 7;
    a_pfacts->i32MemoryLoad = 42;
    a_pfacts->u32Major = 6;
    a_pfacts->u32Minor = 1;
    a_pfacts->u32Build = 7601;
    a_pfacts->u32Platform = 2;
    std::snprintf(a_pfacts->szServicePack, sizeof(a_pfacts->szServicePack), "Service Pack 1");
    // Without the request the two version pointers stay as the caller left them.
    if (!a_bVersions) return;
    a_pfacts->szBuild = "01020304";
    // A null package is shown as "(none provided)", unlike the run without a source, where the
    // text after package= is empty.
    a_pfacts->szPackage = nullptr;
}

// The message part of a line (after the level letter).
std::string Text(const std::string& a_line) {
    // The search starts at column 48, behind the unit name field, so a " V" inside the name cannot
    // match. The blank, the V and two more characters are skipped, and a line without the mark
    // comes back whole.
    size_t at = a_line.find(" V", 16 + 32);
    return at == std::string::npos ? a_line : a_line.substr(at + 4);
}

std::string Os() {
    std::string family = osplat::OsFamilyName();
    if (family.empty()) return "windows";
    // The cast to unsigned char is required: tolower is undefined for negative values, which a
    // plain char may hold.
    for (char& c : family) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return family;
}

std::string Executable() {
    std::string path;
    osplat::ModulePath(path);
    return path;
}

class LogHeaderTest : public logtest::LogTest {
protected:
    void SetUp() override {
        logtest::LogTest::SetUp();
        LogSetHeaderSource(&FakeSource);
    }
    // The base fixture finishes first, so the source stays installed for as long as that teardown
    // runs.
    void TearDown() override {
        logtest::LogTest::TearDown();
        LogSetHeaderSource(nullptr);
    }
};

TEST_F(LogHeaderTest, FirstMessageFollowsTheFiveLinesInOrder) {
    COsLog* log = Make(Path(), 1);
    // Set after the log is made, as work done in Make could change the value. It has to appear in
    // the header lines, which shows that they take the last error from the message that caused
    // them.
    osplat::SetLastError(77);
    LogPrintf(log, "unit", 12, OS_LOG_ERROR, "first");
    LogPrintf(log, "unit", 13, OS_LOG_ERROR, "second");
    auto lines = AllLines(Path());
    ASSERT_EQ(lines.size(), 7u);
    const char* kinds[] = {"### (", "### systemInfo <", "### osInfo <", "### appInfo <", "### dllInfo <", "first",
                           "second"};
    // Index 5 is the first message and shares line number 12 with the header, so it is checked
    // with it; the second message has 13 and is left out. A rfind limited to position 0 tests for
    // a prefix without searching the rest.
    for (size_t i = 0; i < lines.size(); ++i) {
        char sequence[8];
        std::snprintf(sequence, sizeof(sequence), "%05d ", static_cast<int>(i));
        EXPECT_EQ(lines[i].substr(0, 6), sequence) << lines[i];
        EXPECT_EQ(Text(lines[i]).rfind(kinds[i], 0), 0u) << lines[i];
        // Every header line carries the triggering message's prefix.
        if (i < 6) {
            // The name fills 32 columns from column 16, followed by the line number right-aligned
            // in six. The last error takes five columns from 16 + 32 + 7 = 55.
            EXPECT_EQ(lines[i].substr(16, 32 + 6), "unit" + std::string(28, ' ') + "    12") << lines[i];
            EXPECT_EQ(lines[i].substr(16 + 32 + 7, 5), "   77") << lines[i];
        }
    }

    std::string system = Text(lines[1]);
    EXPECT_TRUE(std::regex_match(system, std::regex("### systemInfo <arch:\\d+ ps:\\d+ pmask:0x[0-9a-f]{8} ncpu:\\d+ "
                                                    "cputype:\\d+ cpulevel:\\d+ cpurev:\\d+ .*")))
        << system;
    char middle[256];
    std::snprintf(middle, sizeof(middle),
                  " bits:proc-32/mach-64 spd:~2400 pid:%llu pmem:8000000000/5 vmem:140737488224256/7 memload:42 ",
                  static_cast<unsigned long long>(osplat::ProcessId()));
    EXPECT_NE(system.find(middle), std::string::npos) << system;
    EXPECT_TRUE(std::regex_search(system, std::regex(" proc-affinity:0x[0-9A-F]{16} sys-affinity:0x[0-9A-F]{16} "
                                                     "integrity:(medium|high)>$")))
        << system;
    // The build appears twice, in decimal and in hexadecimal: 7601 is 4096 + 3328 + 176 + 1, hence
    // 0x00001db1.
    EXPECT_EQ(Text(lines[2]),
              "### osInfo <Os:" + Os() + " Major:6 Minor:1 Build:7601/0x00001db1 Platform:2 Info:[Service Pack 1]>");
    const std::string app = Executable();
    EXPECT_EQ(Text(lines[3]), "### appInfo <" + app + "> internal=0.0.0.0 build=01020304 package=(none provided)");
    // Both lines name the test executable, and with the same versions.
    EXPECT_EQ(Text(lines[4]), "### dllInfo <" + app + "> internal=0.0.0.0 build=01020304 package=(none provided)");
}

#ifdef __linux__
// The configuration's own source on this machine: the kernel's release as
// uname gives it, whatever its minor (6.18 and beyond).
TEST_F(LogHeaderTest, RealSourceShowsTheKernelsRelease) {
    // Replaces the fake source that SetUp installed, before the log exists.
    LogSetHeaderSource(&CfgLogHeaderSource);
    COsLog* log = Make(Path(), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "m");
    auto lines = AllLines(Path());
    ASSERT_GE(lines.size(), 3u);
    struct utsname uts;
    ASSERT_EQ(uname(&uts), 0);
    unsigned major = 0, minor = 0, patch = 0;
    // Two numbers are enough, since a release may lack the third; patch then keeps its 0. A
    // release beginning 6.18.3 gives Major:6 Minor:18 Build:3/0x00000003.
    ASSERT_GE(std::sscanf(uts.release, "%u.%u.%u", &major, &minor, &patch), 2) << uts.release;
    char expected[96];
    std::snprintf(expected, sizeof(expected), "### osInfo <Os:linux Major:%u Minor:%u Build:%u/0x%08x ", major, minor,
                  patch, patch);
    EXPECT_EQ(Text(lines[2]).rfind(expected, 0), 0u) << lines[2] << " / " << uts.release;
}
#endif

TEST_F(LogHeaderTest, WithoutSourceTheValuesAreZeroAndTheVersionsEmpty) {
    LogSetHeaderSource(nullptr);
    COsLog* log = Make(Path(), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "m");
    auto lines = AllLines(Path());
    // Five header lines and the message: a missing source empties the values but drops no line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(Text(lines[1]).find(" bits:proc-0/mach-0 spd:~0 "), std::string::npos) << lines[1];
    EXPECT_EQ(Text(lines[3]), "### appInfo <" + Executable() + "> internal=0.0.0.0 build= package=");
}

TEST_F(LogHeaderTest, ReconfigurationToAnotherPathWritesOnlyTheSessionLine) {
    const std::string other = m_dir.str("other.log");
    COsLog* log = Make(Path(), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "one");
    log->Configure(other.c_str(), 1, nullptr, nullptr);
    LogPrintf(log, "unit", 2, OS_LOG_ERROR, "two");
    auto lines = AllLines(other);
    ASSERT_EQ(lines.size(), 3u);  // the session line, the reconfiguration's own line, "two"
    // Numbering starts again in the new file, although the first one had already reached 00005
    // with its five header lines and "one".
    EXPECT_EQ(lines[0].substr(0, 6), "00000 ");
    EXPECT_TRUE(logtest::IsSessionLine(lines[0]));
    EXPECT_EQ(lines[1].substr(0, 6), "00001 ");
    EXPECT_EQ(Text(lines[2]), "two");
    EXPECT_EQ(lines[2].substr(0, 6), "00002 ");
}

TEST_F(LogHeaderTest, UnderBit0x20HeaderLinesKeepTimesAndLastError) {
    COsLog* log = Make(Path(), logtest::kNoTimes | 1);
    osplat::SetLastError(1234);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "m");
    auto lines = AllLines(Path());
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].substr(16 + 32 + 7, 5), " 1234") << lines[i];
    // Compared as a whole line, against a prefix built from name, line number and level alone. The
    // flag thus affects the message but not the header above it.
    EXPECT_EQ(lines[5], logtest::Prefix("unit", 1, 'E') + "m");
}

TEST_F(LogHeaderTest, ThreadsStartingTogetherGetOneHeader) {
    COsLog* log = Make(Path(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < 20; ++i) LogPrintf(log, "unit", t, OS_LOG_ERROR, "m");
        });
    for (auto& thread : threads) thread.join();
    auto lines = AllLines(Path());
    // Eight threads with 20 messages each give 160. A second header would raise the total, and a
    // lost message would lower it.
    ASSERT_EQ(lines.size(), 5u + 160u);
    EXPECT_TRUE(logtest::IsSessionLine(lines[0]));
    const char* kinds[] = {"### systemInfo <", "### osInfo <", "### appInfo <", "### dllInfo <"};
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(Text(lines[i]).rfind(kinds[i - 1], 0), 0u) << lines[i];
    // From index 5 on there are only messages, so no header line was delayed into the middle of
    // them.
    for (size_t i = 5; i < lines.size(); ++i) EXPECT_EQ(Text(lines[i]), "m") << lines[i];
}

TEST_F(LogHeaderTest, LinkPlantedAtTheLogPathLeavesItsTargetUntouched) {
    const std::string target = m_dir.str("target.txt");
    { std::ofstream(target, std::ios::binary) << "precious"; }
    // A log folder every account can write to: a link there is anyone's.
    std::error_code ec;
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all, ec);
    std::filesystem::create_symlink(target, Path(), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // Its own name: the refused log falls back to the emergency file outside
    // the test's folder, which goes again below.
    const std::string name = "zrnheadertest_" + std::to_string(osplat::ProcessId());
    COsLog* log = Make(Path(), 1, nullptr, name.c_str());
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "m");
    EXPECT_EQ(testsupport::ReadFile(target), "precious");
    // Lets go of the log before its emergency file is removed, since some platforms refuse to
    // delete a file that is still open.
    m_log.reset();
    const std::string folder = osplat::LogSinkEmergencyFolder();
    // With an empty folder the path would be the bare file name, and the removal would act on the
    // working directory.
    if (!folder.empty()) {
        std::filesystem::remove(std::filesystem::u8path(folder + name + ".log"), ec);
        std::filesystem::remove(std::filesystem::u8path(folder), ec);  // only when nothing else is there
    }
}

}  // namespace
