#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "os/platform/path.h"
#include "os/platform/security.h"

#include "test_support.h"

namespace {

using testsupport::EnvGuard;
using testsupport::RunResult;
using testsupport::SetEnvVar;

// Runs brevane with its machine-wide folder pointed at a temporary one.
class UtilityTest : public ::testing::Test {
public:
    UtilityTest() : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_FORCESETACCESS", "ZRN_DEBUG"}) {
        SetEnvVar("ZRN_APPDATADIR", m_appdata.str());
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("ZRN_DEBUG", std::nullopt);
    }
    RunResult Brevane(const std::vector<std::string>& a_args) {
        std::vector<std::string> command = {testsupport::ProgramPath(BREVANE_EXE)};
        command.insert(command.end(), a_args.begin(), a_args.end());
        RunResult r = testsupport::Run(command);
        // Windows consoles end lines with "\r\n": the lines are compared, not the ends.
        for (std::string* text : {&r.out, &r.err}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
        return r;
    }
    bool AppDataEmpty() const { return std::filesystem::is_empty(m_appdata.path()); }

    testsupport::TempDir m_appdata;
    EnvGuard m_env;
};

TEST_F(UtilityTest, RunsSilentlyAndExitsWithZero) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"Acme"},
                                                 std::vector<std::string>{"--", "Acme"}}) {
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
    EXPECT_EQ(help.out.rfind("Usage: brevane [OPTION]... [BRAND]", 0), 0u) << help.out;
    // Where the log goes, and what keeps it, in so many words.
    for (const char* word : {"zrn_tamsa", "--verbose", "ZRN_APPDATADIR", "ZRN_DEBUG ", "ZRN_DEBUGDIR", "ZRN_LOGDIR",
                             "BRAND/brevane/brevane/log.TIME/brevane.log",
                             "which the run removes with\n                  it: set ZRN_DEBUGDIR (or ZRN_LOGDIR) to keep the log",
                             "this folder as zrn_TIME.log\n                  (the folder is made when missing)",
                             "0 done, 1 the tree could not be laid, 2 bad usage"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
    EXPECT_EQ(help.err, "");

    RunResult version = Brevane({"--version"});
    ASSERT_TRUE(version.started);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("brevane ", 0), 0u) << version.out;
    EXPECT_TRUE(AppDataEmpty());
}

struct RefusedCase {
    const char* name;
    std::string brand;  // a '\n' splits it into arguments
    std::string line;   // the whole line on stderr
};

// 32 two-byte characters are 64 bytes: the limit counts bytes, as its line says.
std::string TwoByteCharacters(int a_count) {
    std::string text;
    for (int i = 0; i < a_count; ++i) text += "\xC3\xA9";
    return text;
}

// Every line a refused command line prints: the refused name repeated in
// quotes, what is wrong with it, one line.
TEST_F(UtilityTest, RefusesBrandRootsThatAreNotOnePlainName) {
    const std::string separators = "must not contain '/', '\\' or ':'";
    const std::string reserved = "must not contain '<', '>', '\"' or '|'";
    const std::string device = "must not be a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
    const RefusedCase cases[] = {
        {"empty", "", "the brand root '' is empty"},
        {"dot", ".", "the brand root '.' must not be \".\" or \"..\""},
        {"dotdot", "..", "the brand root '..' must not be \".\" or \"..\""},
        {"slash", "a/b", "the brand root 'a/b' " + separators},
        {"backslash", "a\\b", "the brand root 'a\\b' " + separators},
        {"colon", "c:x", "the brand root 'c:x' " + separators},
        {"parent escape", "../../etc", "the brand root '../../etc' " + separators},
        {"control", "a\tb", "the brand root 'a\\tb' must not contain control characters"},
        {"escape sequence", "a\x1b[2Jb", "the brand root 'a\\x1B[2Jb' must not contain control characters"},
        {"wildcard", "a*", "the brand root 'a*' must not contain the wildcards '*' or '?'"},
        {"too long", std::string(64, 'a'), "the brand root '" + std::string(64, 'a') + "' is longer than 63 bytes"},
        {"too long in bytes, not in characters", TwoByteCharacters(32),
         "the brand root '" + TwoByteCharacters(32) + "' is longer than 63 bytes"},
        // Names Windows folds onto the machine folder itself or reads as a device.
        {"a blank", " ", "the brand root ' ' must not be only dots and blanks"},
        {"three dots", "...", "the brand root '...' must not be only dots and blanks"},
        {"dot blank dot", ". .", "the brand root '. .' must not be only dots and blanks"},
        {"trailing dot", "a.", "the brand root 'a.' must not end in a dot or a blank"},
        {"trailing blank", "x ", "the brand root 'x ' must not end in a dot or a blank"},
        {"console", "CON", "the brand root 'CON' " + device},
        {"null device", "nul", "the brand root 'nul' " + device},
        {"serial port with extension", "com1.txt", "the brand root 'com1.txt' " + device},
        {"printer port", "LPT9", "the brand root 'LPT9' " + device},
        {"device, blank before the extension", "Aux .log", "the brand root 'Aux .log' " + device},
        {"less than", "a<b", "the brand root 'a<b' " + reserved},
        {"greater than", "a>b", "the brand root 'a>b' " + reserved},
        {"quote", "a\"b", "the brand root 'a\"b' " + reserved},
        {"bar", "a|b", "the brand root 'a|b' " + reserved},
        {"delete character", "a\x7f", "the brand root 'a\\x7F' must not contain control characters"},
        {"unknown option", "-x", "unknown option '-x' (try --help)"},
        {"unknown long option", "--force", "unknown option '--force' (try --help)"},
        {"unknown option with a control character", "--a\rb", "unknown option '--a\\rb' (try --help)"},
        {"second argument", "Acme\nOther", "unexpected argument 'Other' (try --help)"},
        {"after the end of options", "--\n--\nAcme", "unexpected argument 'Acme' (try --help)"},
    };
    const std::string rightsBefore = osplat::SecurityDescribe(m_appdata.str().c_str());
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (size_t start = 0;;) {
            size_t end = c.brand.find('\n', start);
            args.push_back(c.brand.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        RunResult r = Brevane(args);
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "brevane: " + c.line + "\n") << c.name;
        EXPECT_TRUE(AppDataEmpty()) << c.name;
        EXPECT_EQ(osplat::SecurityDescribe(m_appdata.str().c_str()), rightsBefore) << c.name;
    }
    // Inherited from the environment, the brand root is checked the same way.
    const std::pair<std::string, std::string> inheritedCases[] = {
        {"../out", "the brand root '../out' in ZRN_COMPANYNAMESHORT " + separators},
        {std::string(64, 'a'), "the brand root '" + std::string(64, 'a') + "' in ZRN_COMPANYNAMESHORT is longer than 63 bytes"},
        {std::string(2000, 'a'), "the brand root in ZRN_COMPANYNAMESHORT is longer than 63 bytes"},
    };
    for (const auto& [value, line] : inheritedCases) {
        SetEnvVar("ZRN_COMPANYNAMESHORT", value);
        RunResult inherited = Brevane({});
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        EXPECT_EQ(inherited.exitCode, 2) << line;
        EXPECT_EQ(inherited.err, "brevane: " + line + "\n");
        EXPECT_TRUE(AppDataEmpty()) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(m_appdata.path().parent_path() / "out"));
    // The longest acceptable name passes, in bytes too, and so do names near the refused ones.
    for (const std::string& brand : {std::string(63, 'a'), TwoByteCharacters(31) + "a", std::string("CONSOLE"),
                                     std::string("COM10"), std::string("LPT"), std::string("a.b"), std::string(".a")}) {
        RunResult ok = Brevane({brand});
        EXPECT_EQ(ok.exitCode, 0) << brand << ": " << ok.err;
        EXPECT_TRUE(std::filesystem::is_directory(m_appdata.path() / std::filesystem::path(std::u8string(brand.begin(), brand.end())))) << brand;
    }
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

// Installers started together on one machine: each run's own folder is the
// same BRAND/brevane, which another run may have removed already or be
// emptying. None of them has failed for that, and the last one leaves the
// tree as a single run does.
TEST_F(UtilityTest, ParallelRunsAllSucceedAndLeaveTheTreeIntact) {
    const int rounds = IsLinux() ? 20 : 3;  // a Windows process under Wine takes a second to start
    constexpr int kRuns = 8;
    for (int round = 0; round < rounds; ++round) {
        std::vector<RunResult> results(kRuns);
        std::vector<std::thread> runs;
        for (int i = 0; i < kRuns; ++i) runs.emplace_back([&, i] { results[i] = Brevane({"Acme"}); });
        for (auto& t : runs) t.join();
        for (int i = 0; i < kRuns; ++i) {
            ASSERT_TRUE(results[i].started) << "round " << round << " run " << i;
            EXPECT_EQ(results[i].exitCode, 0) << "round " << round << " run " << i << ": " << results[i].err;
            EXPECT_EQ(results[i].err, "") << "round " << round << " run " << i;
        }
        ASSERT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"})) << "round " << round;
    }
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
    EXPECT_EQ(r.err, "brevane: the program's own folder '" + m_appdata.str("Acme/brevane") +
                         "' could not be made: a link or a file stands in its place\n");
    // Nothing was made in, or taken from, the folder the link points at.
    EXPECT_EQ(Tree(outside.path()), (std::set<std::string>{"keep"}));
    EXPECT_TRUE(std::filesystem::exists(m_appdata.path() / "Acme" / "common"));
}

// The brand root itself a link planted in a folder everyone may write to: the
// root step fails and nothing below the link's target is removed.
TEST_F(UtilityTest, AFailedRootRemovesNothing) {
    testsupport::TempDir outside;
    std::filesystem::create_directories(outside.path() / "brevane" / "keep");
    std::filesystem::permissions(m_appdata.path(), std::filesystem::perms::all);
    if (!testsupport::MakeLink(outside.str(), m_appdata.str("Acme")))
        GTEST_SKIP() << "this system cannot make directory links";
    RunResult r = Brevane({"Acme"});
    testsupport::RemoveLink(m_appdata.str("Acme"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("brevane: cannot lay the shared folder"), std::string::npos) << r.err;
    EXPECT_EQ(Tree(outside.path()), (std::set<std::string>{"brevane", "brevane/keep"}));
}

TEST_F(UtilityTest, VerboseTellsEveryFolderMadeSecuredAndRemoved) {
    for (const char* option : {"-v", "--verbose"}) {
        RunResult r = Brevane({option, "Acme"});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        const std::string root = m_appdata.str("Acme");
        for (const std::string& line :
             {"brevane: secured directory '" + root + "'\n", "brevane: removed directory '" + m_appdata.str("Acme/brevane") + "'\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << option << ": " << line << r.out;
        // Made on the first run only, as mkdir -v tells only what it made.
        bool first = std::string(option) == "-v";
        for (const std::string& folder : {root, m_appdata.str("Acme/common")})
            EXPECT_EQ(r.out.find("brevane: created directory '" + folder + "'\n") != std::string::npos, first)
                << option << ": " << folder << "\n" << r.out;
        EXPECT_NE(r.out.find("brevane: created directory '" + m_appdata.str("Acme/brevane") + "'\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"}));
    }
}

// Everything that could change below a folder: names, kinds, contents, modes
// and access lists.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& a_root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::vector<fs::path> paths{a_root};
    for (const auto& entry : fs::recursive_directory_iterator(a_root)) paths.push_back(entry.path());
    for (const auto& p : paths) {
        fs::file_status st = fs::symlink_status(p);
        std::string value = std::to_string(static_cast<int>(st.type())) + " " +
                            std::to_string(static_cast<unsigned>(st.permissions()));
        auto u8 = p.u8string();
        std::string path(u8.begin(), u8.end());
        if (st.type() == fs::file_type::regular) value += " " + testsupport::ReadFile(path);
        if (st.type() == fs::file_type::directory) value += " " + osplat::SecurityDescribe(path.c_str());
        out[path] = value;
    }
    return out;
}

#if !defined(_WIN32)
// Runs brevane as the account nobody (we are root), capturing its output.
RunResult BrevaneAsNobody(const std::vector<std::string>& a_args) {
    testsupport::TempDir capture;
    std::string outPath = capture.str("out.txt"), errPath = capture.str("err.txt");
    RunResult result;
    pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        if (!testsupport::BecomeNobody()) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(BREVANE_EXE)};
        for (const auto& a : a_args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BREVANE_EXE, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.started = WIFEXITED(status) && WEXITSTATUS(status) != 126 && WEXITSTATUS(status) != 127;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = testsupport::ReadFile(outPath);
    result.err = testsupport::ReadFile(errPath);
    return result;
}
bool IsRoot() { return ::geteuid() == 0; }
#else
RunResult BrevaneAsNobody(const std::vector<std::string>&) { return {}; }
bool IsRoot() { return false; }
#endif

struct FailureCase {
    const char* name;
    const char* machine;  // ZRN_APPDATADIR, below the temporary folder
    const char* folder;   // the folder the failure names, below it too
    const char* reason;
    // Prepares the temporary folder; a text in return skips the case.
    std::function<std::string(UtilityTest&, const std::filesystem::path&)> prepare;
    bool asNobody = false;
};

void PlantFile(const std::filesystem::path& a_file) {
    std::ofstream out(a_file, std::ios::binary);
    out << "not a folder\n";
}

// The tree cannot be laid: exit 1, one line naming the folder and the
// system's reason, and nothing changed.
TEST_F(UtilityTest, AFolderThatCannotBeLaidFailsInOneLineAndChangesNothing) {
    namespace fs = std::filesystem;
    const FailureCase cases[] = {
        {"the machine folder is a file", "machine", "machine/Acme", "a file stands in its place or on its path",
         [](UtilityTest&, const fs::path& a_dir) {
             PlantFile(a_dir / "machine");
             return std::string();
         }},
        {"the machine folder is read-only", "machine", "machine/Acme", "access denied",
         [](UtilityTest&, const fs::path& a_dir) {
             if (!IsLinux()) return std::string("a read-only folder still takes new entries on Windows");
             fs::create_directory(a_dir / "machine");
             fs::permissions(a_dir / "machine", fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read | fs::perms::others_exec);
             return std::string();
         },
         true},
        {"a file where the brand root goes", "machine", "machine/Acme", "a file stands in its place or on its path",
         [](UtilityTest&, const fs::path& a_dir) {
             fs::create_directory(a_dir / "machine");
             PlantFile(a_dir / "machine" / "Acme");
             if (IsLinux()) fs::permissions(a_dir / "machine" / "Acme", fs::perms::owner_read | fs::perms::owner_write);
             return std::string();
         }},
        {"a file where the common folder goes", "machine", "machine/Acme/common",
         "a file stands in its place or on its path",
         [](UtilityTest& a_test, const fs::path& a_dir) {
             // Laid once, so the second run has nothing else to change.
             if (a_test.Brevane({"Acme"}).exitCode != 0) return std::string("the first run failed");
             fs::remove(a_dir / "machine" / "Acme" / "common");
             PlantFile(a_dir / "machine" / "Acme" / "common");
             return std::string();
         }},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        SetEnvVar("ZRN_APPDATADIR", dir.str(c.machine));
        std::string skip = c.prepare(*this, dir.path());
        if (!skip.empty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << skip << "\n";
            continue;
        }
        auto before = Snapshot(dir.path());
        // Root writes anywhere: the account without rights is nobody.
        bool nobody = c.asNobody && IsRoot();
        RunResult r = nobody ? BrevaneAsNobody({"Acme"}) : Brevane({"Acme"});
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "brevane: cannot lay the shared folder '" + dir.str(c.folder) + "': " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(Snapshot(dir.path()), before) << c.name;
    }
}

#if !defined(_WIN32)
// The account owning a path itself (never what a link leads to); -1 when missing.
long OwnerOf(const std::filesystem::path& a_path) {
    struct stat st;
    return ::lstat(a_path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}
bool GiveTo(const std::filesystem::path& a_path, uid_t a_uid) { return ::lchown(a_path.c_str(), a_uid, a_uid) == 0; }
#else
long OwnerOf(const std::filesystem::path&) { return -1; }
bool GiveTo(const std::filesystem::path&, unsigned) { return false; }
#endif

// The brand root made ahead by another account, in a machine folder every
// account may write to: a plain folder becomes the machine's before it is
// opened to everyone; a link, or a folder this run may not take, fails the
// run in one line naming it, and nothing changes.
TEST_F(UtilityTest, ARootMadeAheadByAnotherAccountIsTakenOrRefused) {
    namespace fs = std::filesystem;
    constexpr long kDaemon = 1;
    struct RootCase {
        const char* name;
        // Plants in the machine folder; a text in return skips the case.
        std::function<std::string(const fs::path& a_machine, const fs::path& a_outside)> plant;
        bool runAsNobody;
        int exitCode;
        const char* folder;  // named by the failure, below the machine folder
    };
    const RootCase cases[] = {
        {"another account's plain root and common folder",
         [](const fs::path& a_machine, const fs::path&) {
             if (!IsLinux()) {
                 // Wine keeps no owners: the folder made ahead is ours there.
                 fs::create_directories(a_machine / "Acme" / "common");
                 return std::string();
             }
             if (!IsRoot()) return std::string("needs root to plant as another account");
             bool made = testsupport::AsNobody([&] {
                 std::error_code ec;
                 fs::create_directories(a_machine / "Acme" / "common", ec);
                 fs::permissions(a_machine / "Acme", fs::perms::owner_all, ec);
                 return !ec;
             });
             return made ? std::string() : std::string("nobody could not make the folder");
         },
         false, 0, nullptr},
        {"another account's link to a folder outside",
         [](const fs::path& a_machine, const fs::path& a_outside) {
             auto u8 = (a_machine / "Acme").u8string();
             std::string link(u8.begin(), u8.end());
             auto t8 = a_outside.u8string();
             std::string target(t8.begin(), t8.end());
             if (!IsLinux()) return testsupport::MakeLink(target, link) ? std::string() : std::string("no links here");
             if (!IsRoot()) return std::string("needs root to plant as another account");
             return testsupport::AsNobody([&] { return testsupport::MakeLink(target, link); })
                        ? std::string()
                        : std::string("nobody could not make the link");
         },
         false, 1, "Acme"},
        // nobody runs it, and the root is a third account's.
        {"a root this run may not take",
         [](const fs::path& a_machine, const fs::path&) {
             if (!IsLinux() || !IsRoot()) return std::string("needs root to make a folder of a third account");
             fs::create_directories(a_machine / "Acme" / "common");
             if (!GiveTo(a_machine / "Acme", kDaemon) || !GiveTo(a_machine / "Acme" / "common", kDaemon))
                 return std::string("could not give the folder away");
             return std::string();
         },
         true, 1, "Acme"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        fs::create_directories(dir.path() / "machine");
        fs::create_directories(dir.path() / "outside" / "brevane" / "keep");
        fs::permissions(dir.path() / "machine", fs::perms::all);
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        SetEnvVar("ZRN_APPDATADIR", dir.str("machine"));
        std::string skip = c.plant(dir.path() / "machine", dir.path() / "outside");
        if (!skip.empty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << skip << "\n";
            continue;
        }
        auto outsideBefore = Snapshot(dir.path() / "outside");
        long rootOwner = OwnerOf(dir.path() / "machine" / "Acme");
        RunResult r = c.runAsNobody ? BrevaneAsNobody({"Acme"}) : Brevane({"Acme"});
        if (!IsLinux()) testsupport::RemoveLink(dir.str("machine/Acme"));
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_EQ(Snapshot(dir.path() / "outside"), outsideBefore) << c.name;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_EQ(Tree(dir.path() / "machine"), (std::set<std::string>{"Acme", "Acme/common"})) << c.name;
            ExpectOpenToEveryone(dir.str("machine/Acme"));
            ExpectOpenToEveryone(dir.str("machine/Acme/common"));
            if (IsLinux()) {
                EXPECT_EQ(OwnerOf(dir.path() / "machine" / "Acme"), 0) << c.name;
                EXPECT_EQ(OwnerOf(dir.path() / "machine" / "Acme" / "common"), 0) << c.name;
            }
        } else {
            EXPECT_EQ(r.err.rfind("brevane: cannot lay the shared folder '" + dir.str("machine/" + std::string(c.folder)) +
                                      "': ",
                                  0),
                      0u)
                << c.name << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
            EXPECT_EQ(OwnerOf(dir.path() / "machine" / "Acme"), rootOwner) << c.name;
            if (c.runAsNobody) {
                EXPECT_EQ(OwnerOf(dir.path() / "machine" / "Acme"), kDaemon) << c.name;
            }
        }
    }
}

// The own folder left behind: exit 1 and one line saying whether it was
// never made (something else stands there) or could not be removed, and why.
TEST_F(UtilityTest, TheOwnFolderLeftBehindIsToldInOneLineWithTheReason) {
    namespace fs = std::filesystem;
    struct OwnCase {
        const char* name;
        std::function<std::string(UtilityTest&)> prepare;  // a text in return skips the case
        std::string ending;                                  // the line after the folder's name
        bool asNobody = false;
    };
    const OwnCase cases[] = {
        {"a file stands in its place",
         [](UtilityTest& a_test) {
             fs::create_directories(a_test.m_appdata.path() / "Acme");
             PlantFile(a_test.m_appdata.path() / "Acme" / "brevane");
             return std::string();
         },
         "could not be made: a link or a file stands in its place"},
        // Another account left a folder in it that only it may empty.
        {"another account's folder inside",
         [](UtilityTest& a_test) {
             if (!IsRoot()) return std::string("needs root to act as two accounts");
             RunResult first = BrevaneAsNobody({"Acme"});
             if (first.exitCode != 0) return "the first run failed: " + first.err;
             fs::path keep = a_test.m_appdata.path() / "Acme" / "brevane" / "keep";
             fs::create_directories(keep);
             PlantFile(keep / "file");
             fs::permissions(keep, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
             return std::string();
         },
         "could not be removed: access denied at '" + m_appdata.str("Acme/brevane/keep/file") + "'", true},
    };
    if (IsRoot()) fs::permissions(m_appdata.path(), fs::perms::all);
    for (const auto& c : cases) {
        fs::remove_all(m_appdata.path() / "Acme");
        std::string skip = c.prepare(*this);
        if (!skip.empty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << skip << "\n";
            continue;
        }
        RunResult r = c.asNobody ? BrevaneAsNobody({"Acme"}) : Brevane({"Acme"});
        ASSERT_TRUE(r.started) << c.name;
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "brevane: the program's own folder '" + m_appdata.str("Acme/brevane") + "' " + c.ending + "\n")
            << c.name;
        EXPECT_TRUE(fs::exists(m_appdata.path() / "Acme" / "common")) << c.name;
    }
    // What the other account left is still there.
    if (IsRoot()) {
        EXPECT_TRUE(fs::exists(m_appdata.path() / "Acme" / "brevane" / "keep" / "file"));
    }
}

// All log files below a folder, read together.
std::string LogsBelow(const std::filesystem::path& a_dir) {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(a_dir)) {
        if (!entry.is_regular_file()) continue;
        auto name = entry.path().u8string();
        text += testsupport::ReadFile(std::string(name.begin(), name.end()));
    }
    return text;
}

// ZRN_LOGDIR naming a folder that is not there yet: made, and the log lands in it.
TEST_F(UtilityTest, TheLogFolderNamedByZrnLogdirIsMadeWhenMissing) {
    testsupport::TempDir scratch;
    EnvGuard guard({"ZRN_LOGDIR"});
    SetEnvVar("ZRN_DEBUG", "1");
    SetEnvVar("ZRN_LOGDIR", scratch.str("new/logs"));
    RunResult r = Brevane({"Acme"});
    SetEnvVar("ZRN_DEBUG", std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(std::filesystem::is_directory(scratch.path() / "new" / "logs"));
    EXPECT_NE(LogsBelow(scratch.path() / "new" / "logs").find("### OsServicesStart..."), std::string::npos);
    EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"}));
}

// Another account plants a link where the log folder goes, in a folder every
// account may write to: it is not followed, the run says there is no log and
// still lays the tree.
TEST_F(UtilityTest, APlantedLinkOnTheLogFolderIsNotFollowed) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to plant as another account";
    namespace fs = std::filesystem;
    testsupport::TempDir shared, victim;
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string link = shared.str("logs");
    const std::string target = victim.str();
    ASSERT_TRUE(testsupport::AsNobody([&] { return testsupport::MakeLink(target, link); }));
    EnvGuard guard({"ZRN_LOGDIR"});
    SetEnvVar("ZRN_DEBUG", "1");
    SetEnvVar("ZRN_LOGDIR", shared.str("logs/sub"));
    RunResult r = Brevane({"Acme"});
    SetEnvVar("ZRN_DEBUG", std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "brevane: no log is written: the folder '" + shared.str("logs/sub") +
                         "' in ZRN_LOGDIR cannot be made: access denied\n");
    EXPECT_TRUE(fs::is_empty(victim.path()));
    EXPECT_EQ(Tree(m_appdata.path()), (std::set<std::string>{"Acme", "Acme/common"}));
}

}  // namespace
