// Resolving the path pattern, the log directory, the emergency file,
// suspension and the last error.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "log_support.h"
#include "os/platform/error.h"
#include "os/platform/logsink.h"

using namespace logtest;
using testsupport::NativePath;

namespace {

// "_" and the name of the folder that holds the test program's folder.
std::string ModuleSuffix() {
    std::string module;
    EXPECT_TRUE(osplat::ModulePath(module));
    for (int cut = 0; cut < 2; ++cut) module.resize(module.find_last_of("/\\"));
    std::string name = module.substr(module.find_last_of("/\\") + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "_" + name;
}

void Touch(const std::string& a_path) { std::ofstream(std::filesystem::u8path(a_path)) << "old\r\n"; }

}  // namespace

TEST_F(LogTest, CreationResolvesBothPatternForms) {
    const std::string dir = m_dir.str();
    struct Case {
        const char* szVariable;  // value of ZRN_TESTLOGVAR, null for unset
        std::string pattern;
        std::string expected;
    } cases[] = {
        {nullptr, "", ""},
        {nullptr, dir + "/a/b.log", NativePath(dir + "/a/b.log")},
        // A plain path goes through the path copy: one separator per run, and
        // a path too long for it gives none rather than a cut one.
        {nullptr, dir + "//a///b.log", NativePath(dir + "/a/b.log")},
        {nullptr, dir + "/" + std::string(300, 'x'), ""},
        {nullptr, "@noat", "@noat"},
        // Any later "@" makes an environment pattern, whatever the first character.
        {"x", dir + "/plain@file.log", ".file" + ModuleSuffix() + ".log"},
        {"v", "@ZRN_TESTLOGVAR@/run.txt", NativePath("v/run" + ModuleSuffix() + ".log")},
        {nullptr, "@ZRN_TESTLOGVAR@/run.txt", NativePath("./run" + ModuleSuffix() + ".log")},
        // Set but empty is not "not set": no "." stands in for it.
        {"", "@ZRN_TESTLOGVAR@/run.txt", NativePath("/run" + ModuleSuffix() + ".log")},
        // A dot in a directory name is not an extension.
        {"d.x", "@ZRN_TESTLOGVAR@/run", NativePath("d.x/run" + ModuleSuffix() + ".log")},
        {"d", "@ZRN_TESTLOGVAR@/r.a.b", NativePath("d/r.a" + ModuleSuffix() + ".log")},
    };
    for (const auto& c : cases) {
        testsupport::SetEnvVar("ZRN_TESTLOGVAR", c.szVariable ? std::optional<std::string>(c.szVariable) : std::nullopt);
        Make(c.pattern, 1);
        EXPECT_EQ(LogFilename(), c.expected) << c.pattern;
    }
}

TEST_F(LogTest, ReconfigurationResolvesWithoutConversionOrSuffix) {
    struct Case {
        const char* szVariable;
        const char* szPattern;
        const char* szExpected;
    } cases[] = {
        {nullptr, "a\\b/c.txt", "a\\b/c.txt"},
        {"v/w", "@ZRN_TESTLOGVAR@/run.txt", "v/w/run.txt"},
        {nullptr, "@ZRN_TESTLOGVAR@\\run.txt", ".\\run.txt"},
        // The first character is skipped untested, as at creation.
        {"v/w", "xZRN_TESTLOGVAR@/run.txt", "v/w/run.txt"},
        {"", "@ZRN_TESTLOGVAR@/run.txt", "/run.txt"},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        testsupport::SetEnvVar("ZRN_TESTLOGVAR", c.szVariable ? std::optional<std::string>(c.szVariable) : std::nullopt);
        COsLog* log = Make(Path(), 1);
        std::string pattern = c.szPattern;
        log->Configure(pattern.c_str(), 1, nullptr, nullptr);
        EXPECT_EQ(pattern, c.szPattern);
        EXPECT_EQ(LogFilename(), c.szExpected) << c.szPattern;
    }
}

TEST_F(LogTest, LogDirOverridesEnvironmentPatternsAtCreationAndEveryPatternLater) {
    const std::string logDir = m_dir.str("logs");
    testsupport::SetEnvVar("ZRN_LOGDIR", logDir);
    const std::regex stamped(std::regex_replace(logDir, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                             R"(/zrn_\d{17}\.log)");
    Make(Path(), 1);
    EXPECT_EQ(LogFilename(), Path());
    Make("@ZRN_TESTLOGVAR@/run.txt", 1);
    EXPECT_TRUE(std::regex_match(LogFilename(), stamped)) << LogFilename();
    Make(Path(), 1);
    m_log->Configure(Path().c_str(), 1, nullptr, nullptr);
    EXPECT_TRUE(std::regex_match(LogFilename(), stamped)) << LogFilename();
    testsupport::SetEnvVar("ZRN_LOGDIR", "");
    Make("@ZRN_TESTLOGVAR@/run.txt", 1);
    EXPECT_EQ(LogFilename(), NativePath("./run" + ModuleSuffix() + ".log"));
}

TEST_F(LogTest, GetLogFilenameBounds) {
    COsLog* log = Make(Path(), 1);
    const std::string path = Path();
    char buffer[OS_PATH_SIZE];
    EXPECT_EQ(log->GetLogFilename(buffer, 0), EOSSTS_INVALIDARG);
    EXPECT_EQ(log->GetLogFilename(nullptr, sizeof(buffer)), EOSSTS_INVALIDARG);
    EXPECT_EQ(log->GetLogFilename(buffer, static_cast<uint32_t>(path.size())), EOSSTS_INVALIDARG);
    EXPECT_EQ(log->GetLogFilename(buffer, static_cast<uint32_t>(path.size() + 1)), EOSSTS_SUCCESS);
    EXPECT_EQ(buffer, path);
    COsLogImpl* impl = log->m_poslogimpl;
    log->m_poslogimpl = nullptr;
    EXPECT_EQ(log->GetLogFilename(buffer, sizeof(buffer)), EOSSTS_FAILURE);
    EXPECT_EQ(log->Suspend(0), 1);
    EXPECT_EQ(log->IsEnabled(), 0u);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "no implementation");
    log->m_poslogimpl = impl;
}

TEST_F(LogTest, SuspensionAndReconfigurationWithoutPath) {
    COsLog* log = Make("", kNoTimes | 1);
    EXPECT_EQ(log->Suspend(1), 1);  // a log without a path starts suspended
    log->Configure(nullptr, kNoTimes | 1, nullptr, nullptr);
    EXPECT_EQ(log->Suspend(0), 1);  // and stays so when reconfigured without one
    log->Suspend(1);
    log->Configure(Path().c_str(), kNoTimes | 1, nullptr, nullptr);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "written");
    EXPECT_EQ(log->Suspend(1), 0);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "suspended");
    EXPECT_EQ(log->Suspend(0), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "again");
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "### OsServicesStart...");
    EXPECT_EQ(messages[1], "written");
    EXPECT_EQ(messages[2], "again");
}

TEST_F(LogTest, SessionsTruncateUnlessAppendMode) {
    const std::string other = m_dir.str("other.log");
    Touch(Path());
    COsLog* log = Make(Path(), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "one");
    auto lines = Lines(Path());
    ASSERT_EQ(lines.size(), 2u);  // the old contents are gone
    EXPECT_EQ(lines[1].substr(0, 6), "00005 ");

    // The same path again: no new session.
    log->Configure(Path().c_str(), 1, nullptr, nullptr);
    lines = Lines(Path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 6), "00006 ");

    // A different path opens a session there, emptied first.
    Touch(other);
    log->Configure(other.c_str(), 1, nullptr, nullptr);
    lines = Lines(other);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsSessionLine(lines[0]));
    EXPECT_EQ(lines[0].substr(0, 6), "00000 ");
    EXPECT_EQ(lines[1].substr(0, 6), "00001 ");

    // Append mode keeps what was there.
    log->Configure(Path().c_str(), 1 | OS_LOG_APPEND, nullptr, nullptr);
    lines = Lines(Path());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(IsSessionLine(lines[3]));
}

TEST_F(LogTest, DirectoryMustExistUntilOnceVerified) {
    // No directory part, and a missing directory: nothing written, nothing created.
    Make("plain.log", kNoTimes | 1);
    LogPrintf(m_log.get(), "unit", 1, OS_LOG_ERROR, "dropped");
    EXPECT_FALSE(std::filesystem::exists("plain.log"));
    const std::string missing = m_dir.str("missing/x.log");
    Make(missing, kNoTimes | 1);
    LogPrintf(m_log.get(), "unit", 1, OS_LOG_ERROR, "dropped");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(m_dir.str("missing"))));

    // Once verified, a new path's directories are created top down.
    COsLog* log = Make(Path(), kNoTimes | 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "first");
    const std::string deep = m_dir.str("a//b/c/d.log");
    log->Configure(deep.c_str(), kNoTimes | 1, nullptr, nullptr);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "deep");
    auto messages = Messages(deep);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "deep");
}

TEST_F(LogTest, DebugDirMovesTheLogAtTheFirstMessage) {
    const std::string debugDir = m_dir.str("dbg/sub");
    testsupport::SetEnvVar("ZRN_DEBUGDIR", debugDir);
    COsLog* log = Make(Path(), kNoTimes | 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "moved");
    std::string path = LogFilename();
    EXPECT_TRUE(std::regex_match(path.substr(debugDir.size()), std::regex(R"([/\\]\d{17}\.log)"))) << path;
    EXPECT_EQ(path.substr(0, debugDir.size()), debugDir);
    auto messages = Messages(path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "moved");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(Path())));
}

TEST_F(LogTest, EmergencyFileWhenTheLogCannotBeOpened) {
    // The log path names a directory: it passes the directory check but
    // cannot be opened as a file.
    const std::string name = "zrnlogtest_" + std::to_string(osplat::ProcessId());
    // The emergency folder lies outside the test's own: what the test makes
    // there goes again, and the folder with it when nothing else is in it
    // (the log makes it anew whenever it needs it).
    const std::string folder = osplat::LogSinkEmergencyFolder();
    std::error_code ec;
    const std::string emergency = folder + name + ".log";
    std::filesystem::remove(std::filesystem::u8path(emergency));
    const std::string blocked = m_dir.str("blocked");
    std::filesystem::create_directory(std::filesystem::u8path(blocked));
    COsLog* log = Make(blocked, kNoTimes | 1, nullptr, name.c_str());
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "rescued");
    EXPECT_EQ(LogFilename(), emergency);
    auto messages = Messages(emergency);
    // Closed before the file is removed: the log writes to it up to its end.
    m_log.reset();
    std::filesystem::remove(std::filesystem::u8path(emergency), ec);
    if (!folder.empty()) std::filesystem::remove(std::filesystem::u8path(folder), ec);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "rescued");

    // When the emergency file fails too, the log falls silent.
    log = Make(blocked, kNoTimes | 1, nullptr, "no/such/folder");
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "lost");
    EXPECT_EQ(log->Suspend(1), 1);
}

TEST_F(LogTest, CallersLastErrorIsLeftAsFound) {
    const std::string blocked = m_dir.str("blocked");
    std::filesystem::create_directory(std::filesystem::u8path(blocked));
    struct Case {
        std::string pattern;
        uint32_t u32Level;
        const char* szFilter;
    } cases[] = {
        {Path(), OS_LOG_ERROR, nullptr},      {Path(), OS_LOG_INFO, "nomatch"},
        {"", OS_LOG_ERROR, nullptr},          {m_dir.str("missing/x.log"), OS_LOG_ERROR, nullptr},
        {blocked, OS_LOG_ERROR, nullptr},     {Path(), OS_LOG_ASSERT, nullptr},
        {Path(), OS_LOG_EXTRA, nullptr},
    };
    for (const auto& c : cases) {
        osplat::SetLastError(4321);
        COsLog* log = Make(c.pattern, 1, c.szFilter, "no/such/folder");
        EXPECT_EQ(osplat::GetLastError(), 4321u);
        log->SetAssertEcho(false);
        LogPrintf(log, "unit", 1, c.u32Level, "m");
        EXPECT_EQ(osplat::GetLastError(), 4321u) << c.pattern;
        log->Configure(c.pattern.c_str(), 1, "x", nullptr);
        log->Flush();
        EXPECT_EQ(osplat::GetLastError(), 4321u) << c.pattern;
    }
}

TEST_F(LogTest, AssertEchoToStandardError) {
    struct Case {
        const char* szAssert;  // ZRN_ASSERT, null for unset
        uint32_t u32Debug;
        bool bSuspend;
        const char* szFilter;
        bool bEcho;
    } cases[] = {
        {nullptr, 1, false, nullptr, true}, {"1", 1, true, nullptr, true},  {nullptr, 1, false, "nomatch", true},
        {"0", 1, false, nullptr, false},    {"00", 1, false, nullptr, false}, {nullptr, 0, false, nullptr, false},
    };
    for (const auto& c : cases) {
        testsupport::SetEnvVar("ZRN_ASSERT", c.szAssert ? std::optional<std::string>(c.szAssert) : std::nullopt);
        COsLog* log = Make(Path(), c.u32Debug, c.szFilter);
        if (c.bSuspend) log->Suspend(1);
        testing::internal::CaptureStderr();
        LogPrintf(log, "dir/os_unit.cpp", 77, OS_LOG_ASSERT, "bad %s", "arg");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.bEcho ? "<dir/os_unit.cpp> <77> <bad %s>\r\n" : "") << c.szAssert << " " << c.u32Debug;
    }
}
