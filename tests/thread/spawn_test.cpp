// Starting programs from the thread object: arguments reach the child byte
// for byte, the child's folder, the queries on a running child, and the
// system-control functions beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "os/platform/cmdline.h"
#include "os/platform/path.h"
#include "os/thread/thread.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;
using testsupport::ProgramPath;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Built on the first call and kept for the life of the process, so the pointer from c_str() stays
// valid through every Spawn that uses it.
const std::string& Helper() {
    static const std::string path = ProgramPath(TEST_HELPER_EXE);
    return path;
}

// What spawnargs wrote: its folder, then the arguments.
struct Echo {
    std::string cwd;
    std::vector<std::string> args;
};

// Reads the folder up to the first newline, then records made of a decimal length, a colon, that
// many bytes and one closing byte. The length lets an argument hold colons, quotes or newlines.
// For "/t", a newline, "3:one" and a newline, end is 2, at starts at 3, colon is 4, and at moves
// to 4 + 1 + 3 + 1 = 9, the size of the text, which ends the loop. For an empty text find gives
// npos, end + 1 wraps to 0 and both fields stay empty.
Echo ReadEcho(const std::string& a_path) {
    Echo echo;
    std::string text = ReadFile(a_path);
    size_t end = text.find('\n');
    echo.cwd = text.substr(0, end);
    size_t at = end + 1;
    while (at < text.size()) {
        size_t colon = text.find(':', at);
        size_t length = std::stoul(text.substr(at, colon - at));
        echo.args.push_back(text.substr(colon + 1, length));
        at = colon + 1 + length + 1;
    }
    return echo;
}

// The command-line block comes from the memory service.
struct WithMemory : ::testing::Test {
    // As a fixture member it is built before the test body and destroyed after the body's
    // COsThread objects.
    COsMem m_osmem{OS_MEM_METHOD_MALLOC, 1};
};

#if !defined(_WIN32)
// The class a helper reports when it runs as the account nobody.
int IntegrityAsNobody() {
    // The account changes in a forked child, so the test process keeps its own. The child then
    // executes the helper afresh, because the class is read once per process and a mere fork would
    // inherit the one already read. The result is the helper's exit code, 127 if the account
    // change or the exec failed, and -1 if the fork failed or a signal ended the child.
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // execl returns only on failure. _exit then ends the copy without running the exit
        // handlers and buffer flushes inherited from the test process.
        if (testsupport::BecomeNobody()) ::execl(TEST_HELPER_EXE, TEST_HELPER_EXE, "integrity", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string WithoutTrailingSeparator(std::string a_path) {
    while (!a_path.empty() && (a_path.back() == '/' || a_path.back() == '\\')) a_path.pop_back();
    return a_path;
}

}  // namespace

using Spawn = WithMemory;
using SpawnMessages = WithMemory;
using SystemControl = WithMemory;

// Each argument arrives exactly as given, whatever quotes, backslashes and
// shell characters it holds; no shell ever sees them.
TEST_F(Spawn, ArgumentsArriveByteExact) {
    TempDir dir;
    // Each row needs exactly six arguments, since the call below indexes row[0] to row[5]. None
    // may be empty, because an empty one ends the list; the fourth entry of the last row is two
    // quote characters.
    const std::vector<std::vector<std::string>> table = {
        {"plain", "two words", "tab\there", "say \"hi\"", "trail\\", "trail\\\\"},
        {"a\\\"b", "\\\\server\\share\\", "; echo injected", "$(x)", "`id` && |", "*"},
        {"\"", "\\", "'single'", "\"\"", "%PATH%", "caf\xc3\xa9"},
    };
    for (const auto& row : table) {
        std::string out = dir.str("echo.txt");
        COsThread thread;
        ASSERT_EQ(thread.Spawn(0, Helper().c_str(), "x", "spawnargs", out.c_str(), row[0].c_str(), row[1].c_str(),
                               row[2].c_str(), row[3].c_str(), row[4].c_str(), row[5].c_str()),
                  EOSSTS_SUCCESS);
        // The echo file is complete only once the child has ended, so the wait comes before the
        // read.
        ASSERT_EQ(thread.SpawnWait(-1), EOSSTS_SUCCESS);
        Echo echo = ReadEcho(out);
        EXPECT_EQ(echo.args, row);
        // The child starts in the folder of its program: for "/b/helper" the part up to the last
        // separator is "/b/", compared as "/b".
        std::string program = Helper();
        EXPECT_EQ(echo.cwd, WithoutTrailingSeparator(program.substr(0, program.find_last_of("\\/") + 1)));
    }
}

// A relative program is the caller's: found from the caller's working folder,
// as CreateProcess finds it, not from the folder the child starts in (where
// tools/tools/prog would be someone else's).
TEST_F(Spawn, RelativeProgramIsFoundFromTheCallersFolder) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string name = fs::path(Helper()).filename().string();
    // The real helper goes to tools/name and a decoy to tools/tools/name. The child starts in
    // tools, so resolving "tools/name" from there would reach the decoy.
    fs::create_directories(dir.path() / "tools" / "tools");
    fs::copy_file(Helper(), dir.path() / "tools" / name);
    const fs::path planted = dir.path() / "tools" / "tools" / name;
    if (osplat::OsPathSeparator() == '/') {
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before it is made executable.
        std::ofstream(planted) << "#!/bin/sh\necho planted > \"" << dir.str("planted.txt") << "\"\n";
        fs::permissions(planted, fs::perms::owner_all);
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::string out = dir.str("echo.txt");
    std::string program = std::string("tools") + osplat::OsPathSeparator() + name;
    COsThread thread;
    EOSSTS spawned = thread.Spawn(0, program.c_str(), "x", "spawnargs", out.c_str(), "ran");
    if (spawned == EOSSTS_SUCCESS) thread.SpawnWait(-1);
    // The working folder belongs to the whole process. It is restored before the first ASSERT,
    // which could return early and leave later tests in the temporary folder.
    fs::current_path(before);
    ASSERT_EQ(spawned, EOSSTS_SUCCESS);
    Echo echo = ReadEcho(out);
    EXPECT_EQ(echo.args, std::vector<std::string>{"ran"});
    // Both sides are made canonical, since a symbolic link in the temporary path would give one
    // folder two spellings.
    EXPECT_EQ(fs::canonical(echo.cwd), fs::canonical(dir.path() / "tools"));
    EXPECT_FALSE(fs::exists(dir.path() / "planted.txt"));
}

TEST_F(Spawn, AnEmptyArgumentEndsTheList) {
    TempDir dir;
    std::string out = dir.str("echo.txt");
    COsThread thread;
    // The empty string acts as the end marker, so "never" behind it must not reach the child.
    ASSERT_EQ(thread.Spawn(0, Helper().c_str(), "x", "spawnargs", out.c_str(), "one", "", "never"), EOSSTS_SUCCESS);
    ASSERT_EQ(thread.SpawnWait(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(ReadEcho(out).args, std::vector<std::string>{"one"});
}

// Without quotes the arguments are command-line text, split alike on both
// systems.
TEST_F(Spawn, RawArgumentsAreSplitAsTheLineReads) {
    TempDir dir;
    std::string out = dir.str("echo.txt");
    COsThread thread;
    // Three texts become four arguments: "a b" splits at its space, the quoted "c d" stays whole
    // and loses its quotes, and the escaped quote in the last one arrives as a plain quote.
    ASSERT_EQ(thread.Spawn(OS_SPAWN_NOQUOTES, Helper().c_str(), "x", "spawnargs", out.c_str(), "a b",
                           "\"c d\"", "e\\\"f"),
              EOSSTS_SUCCESS);
    ASSERT_EQ(thread.SpawnWait(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(ReadEcho(out).args, (std::vector<std::string>{"a", "b", "c d", "e\"f"}));
}

TEST_F(Spawn, QueriesOnARunningChild) {
    COsThread thread;
    EXPECT_EQ(thread.SpawnRunning(), 0u);
    EXPECT_EQ(thread.SpawnWait(0), EOSSTS_SUCCESS);  // nothing spawned
    EXPECT_FALSE(thread.SpawnAlive());
    // The long sleep keeps the child alive through all the checks up to SpawnKill.
    ASSERT_EQ(thread.Spawn(OS_SPAWN_WATCH, Helper().c_str(), "x", "spawnsleep", "60000"), EOSSTS_SUCCESS);
    EXPECT_NE(thread.SpawnProcessId(), 0u);
    uint64_t handle = thread.SpawnRunning();
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(OsThreadHandleRunning(handle));
    EXPECT_TRUE(thread.SpawnAlive());
    // A wait of 0 only polls: a running child gives a time-out, while the same call with nothing
    // spawned succeeded above.
    EXPECT_EQ(thread.SpawnWait(0), EOSSTS_TIMEOUT);
    // The refused second spawn must leave the first child in place, as the successful SpawnKill
    // after it shows.
    EXPECT_EQ(thread.Spawn(0, Helper().c_str(), "x", "spawnsleep", "1"), EOSSTS_FAILURE);
    EXPECT_EQ(thread.SpawnKill(), EOSSTS_SUCCESS);
    EXPECT_FALSE(thread.SpawnAlive());
    EXPECT_EQ(thread.SpawnRunning(), 0u);

    // An ended child is forgotten by the next spawn or query.
    ASSERT_EQ(thread.Spawn(0, Helper().c_str(), "x", "spawnsleep", "1"), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.SpawnWait(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(thread.SpawnRunning(), 0u);
    EXPECT_EQ(thread.SpawnProcessId(), 0u);
}

// The child inherits what the services above publish just before the start.
TEST_F(Spawn, PublishesTheArgumentsForTheChild) {
    TempDir dir;
    testsupport::EnvGuard guard({"ZRN_THREADTEST_PUBLISHED"});
    // Static, so the registered pointer stays valid for as long as the hooks are set. The lambdas
    // capture nothing and can serve as plain functions.
    static const OsSpawnHooks hooks{[] { testsupport::SetEnvVar("ZRN_THREADTEST_PUBLISHED", "<arguments/>"); },
                                    [] { return ""; }};
    OsThreadSetSpawnHooks(&hooks);
    std::string out = dir.str("env.txt");
    COsThread thread;
    // EXPECT rather than ASSERT: a failed spawn must still reach the next line, which removes the
    // hooks for later tests.
    EXPECT_EQ(thread.Spawn(0, Helper().c_str(), "x", "spawnenv", out.c_str(), "ZRN_THREADTEST_PUBLISHED"),
              EOSSTS_SUCCESS);
    OsThreadSetSpawnHooks(nullptr);
    ASSERT_EQ(thread.SpawnWait(-1), EOSSTS_SUCCESS);
    EXPECT_EQ(ReadFile(out), "<arguments/>");
}

// Backslashes count only in front of a quote: each pair gives one, and an odd one left over makes
// the quote literal. Three and a quote thus give one backslash and a quote, while four and a quote
// give two backslashes and open a quoted part. A doubled quote inside quotes gives one quote, and
// an empty line still yields one empty argument.
TEST(CommandLine, SplitsAsWindowsReadsIt) {
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"p \"abc\" d e", {"p", "abc", "d", "e"}},
        {"p a\\\\b d\"e f\"g h", {"p", "a\\\\b", "de fg", "h"}},
        {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
        {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
        {"\"c:\\my tools\\x.exe\" \"\" x", {"c:\\my tools\\x.exe", "", "x"}},
        {"p \"a\"\"\"b\"", {"p", "a\"b"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(osplat::SplitCommandLine(c.line), c.args);
    }
}

TEST(CommandLine, QuotingAndSplittingAreInverse) {
    const std::vector<std::string> args = {"p", "", "a b", "\"", "\\", "a\\", "a\\\\\"", "\\\"x\\\"", " ", "\t\"\t"};
    // The empty argument must survive in both modes: written without quotes it would vanish
    // between the spaces and nine arguments would come back instead of ten.
    for (bool always : {false, true}) {
        std::string line = "p";
        for (size_t i = 1; i < args.size(); ++i) {
            line += ' ';
            osplat::AppendQuoted(line, args[i], always);
        }
        EXPECT_EQ(osplat::SplitCommandLine(line), args);
    }
}

TEST_F(SystemControl, FindProcessAndIntegrity) {
    COsThread child;
    // Kept running so that the search by name has a process to find.
    ASSERT_EQ(child.Spawn(0, Helper().c_str(), "x", "spawnsleep", "60000"), EOSSTS_SUCCESS);
    uint64_t pid = 1;
    EXPECT_EQ(OsFindProcess("TEST_HELP", false, &pid), EOSSTS_SUCCESS);
    EXPECT_NE(pid, 0u);
    // The search before left a nonzero pid, so the 0 checked next shows that a failed search
    // clears it.
    EXPECT_EQ(OsFindProcess("no-such-process-zrn", false, &pid), EOSSTS_FAILURE);
    EXPECT_EQ(pid, 0u);
    child.SpawnKill();

    // The still-image service: absent on Linux, stopped under Wine.
    EXPECT_EQ(OsFindProcess("", true, &pid), EOSSTS_FAILURE);
    // The class follows the account: a process of root or of the system's
    // administrators is high, one of a plain account medium, and a second
    // process of the same account agrees.
    int32_t integrity = OsIntegrityClass();
#if !defined(_WIN32)
    EXPECT_EQ(integrity, ::geteuid() == 0 ? 6 : 4);
#else
    // Outside the browser: never a protected-mode class, never low.
    EXPECT_TRUE(integrity == 4 || integrity == 6) << integrity;
#endif
    testsupport::RunResult second = testsupport::Run({Helper(), "integrity"});
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode, integrity);
#if !defined(_WIN32)
    // Only root can switch to another account, so other users skip this check.
    if (::geteuid() == 0) {
        EXPECT_EQ(IntegrityAsNobody(), 4);
    }
#endif
}

TEST_F(SpawnMessages, EachFailureLogsItsOwnText) {
    COsThread thread;
    COsThread busy;
    ASSERT_EQ(busy.Spawn(0, Helper().c_str(), "x", "spawnsleep", "60000"), EOSSTS_SUCCESS);
    COsThread bare;
    // Taking the pointer out reaches the null check. The ASSERT above comes first, so an early
    // return cannot leave the object without it.
    COsThreadImpl* impl = bare.m_posthreadimpl;
    bare.m_posthreadimpl = nullptr;
    TempDir dir;
    std::string missing = dir.str("missing-program");
    // The program itself exists, so the length of the argument alone makes this spawn fail; the
    // message names the program, not the argument.
    std::string longArg(9000, 'x');
    uint64_t pid = 0;

    std::vector<MessageCase> cases = {
        {"without implementation", [&] { EXPECT_EQ(bare.Spawn(0, "p", "x"), EOSSTS_FAILURE); },
         {"A Spawn: m_posthreadimpl is NULL..."}},
        {"no program", [&] { EXPECT_EQ(thread.Spawn(0, nullptr, "x"), EOSSTS_FAILURE); },
         {"E Spawn: a_szProgram is NULL..."}},
        {"no first argument", [&] { EXPECT_EQ(thread.Spawn(0, "p", nullptr), EOSSTS_FAILURE); },
         {"E Spawn: a_szArg0 is NULL..."}},
        {"already spawned", [&] { EXPECT_EQ(busy.Spawn(0, Helper().c_str(), "x"), EOSSTS_FAILURE); },
         {"E Spawn: This object already has something spawned..."}},
        {"no such program", [&] { EXPECT_EQ(thread.Spawn(0, missing.c_str(), "x"), EOSSTS_FAILURE); },
         {"E Spawn: Failed to spawn...<" + missing + ">"}},
        {"a line too long to run whole",
         [&] { EXPECT_EQ(thread.Spawn(0, Helper().c_str(), "x", longArg.c_str()), EOSSTS_FAILURE); },
         {"E Spawn: Failed to spawn...<" + Helper() + ">"}},
        {"find without a name", [&] { EXPECT_EQ(OsFindProcess(nullptr, false, &pid), EOSSTS_FAILURE); },
         {"A a_szName is null..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
    busy.SpawnKill();
    // Put back so that the object is destroyed with the implementation it was built with.
    bare.m_posthreadimpl = impl;
}

// Where the system has no still-image service and no suspend (Linux), both
// fail with "not supported" at their first step.
TEST(SystemControlMessages, NotSupportedOnThisSystem) {
    // The skip returns before any case is built, so a Windows machine is never asked to suspend.
    if (osplat::OsPathSeparator() == '\\') GTEST_SKIP() << "Windows runs the real calls";
    uint64_t pid = 0;
    std::vector<MessageCase> cases = {
        {"still-image service", [&] { EXPECT_EQ(OsFindProcess("", true, &pid), EOSSTS_FAILURE); },
         {"A OpenSCManager failed..."}},
        {"suspend", [&] { EXPECT_EQ(OsPowerSuspend(false, 600), EOSSTS_FAILURE); },
         {"E OpenProcessToken failed...50"}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}
