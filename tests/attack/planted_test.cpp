// Attacks on the shared tree by an account without rights: after one run the
// brand root is open to everyone, so anyone can plant links, hard links,
// FIFOs and files where the next run (as root) will work. Nothing outside
// the tree may change and no run may hang. Linux only: planting as another
// account needs fork and setresuid (Wine can make none of these objects;
// the plain-file case runs everywhere in the utility's tests).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os/platform/security.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvGuard;
using testsupport::SetEnvVar;

constexpr int kHangSeconds = 20;

// Runs a_plant in a child process as the account nobody; true when it said so.
bool AsNobody(const std::function<bool()>& a_plant) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        bool ok = testsupport::BecomeNobody() && a_plant();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Outcome {
    bool finished = false;
    int exitCode = -1;
};

// Runs brevane with a time limit: a run still going after it counts as hung.
Outcome RunBrevane(const std::string& a_brand) {
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(BREVANE_EXE, BREVANE_EXE, a_brand.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Everything that could change about a folder: names, kinds, modes, owners,
// contents, link targets and access lists.
std::map<std::string, std::string> Snapshot(const fs::path& a_root) {
    std::map<std::string, std::string> out;
    std::vector<fs::path> paths{a_root};
    for (const auto& e : fs::recursive_directory_iterator(a_root)) paths.push_back(e.path());
    for (const auto& p : paths) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) continue;
        char line[128];
        std::snprintf(line, sizeof(line), "%o %u:%u %lld", static_cast<unsigned>(st.st_mode),
                      static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
                      static_cast<long long>(st.st_size));
        std::string value = line;
        if (S_ISREG(st.st_mode)) value += " " + testsupport::ReadFile(p.string());
        if (S_ISDIR(st.st_mode)) value += " " + osplat::SecurityDescribe(p.c_str());
        out[fs::relative(p, a_root.parent_path()).string()] = value;
    }
    return out;
}

std::string LogStamp(long long a_ms) {
    time_t seconds = static_cast<time_t>(a_ms / 1000);
    struct tm local;
    ::localtime_r(&seconds, &local);
    char text[80];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(a_ms % 1000));
    return text;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool MakeOpenDir(const fs::path& a_path) {
    ::mkdir(a_path.c_str(), 0777);
    return ::chmod(a_path.c_str(), 0777) == 0;
}

// What is planted, and where, relative to the brand root.
enum class Kind { Link, HardLink, Fifo, File };

// Who besides root may add entries to the machine folder (where the brand
// root is made): nobody, everyone, nobody's group, or everyone in a sticky
// folder, where each may only remove their own.
enum class Machine { Private, Open, Group, Sticky };

struct Attack {
    const char* name;
    Kind kind;
    std::string place;        // below the brand root ("" is the root itself)
    Machine machine;
    bool mustFail;            // the utility must report the failure
    bool logging;             // ZRN_DEBUG=1
};

constexpr gid_t kNogroup = 65534;  // the group the planting account runs in

// The machine folder as the attack wants it.
void SetMachine(const fs::path& a_app, Machine a_machine) {
    ::chown(a_app.c_str(), 0, a_machine == Machine::Group ? kNogroup : 0);
    mode_t mode = a_machine == Machine::Private ? 0755
                  : a_machine == Machine::Open  ? 0777
                  : a_machine == Machine::Group ? 0775
                                                : 01777;
    ::chmod(a_app.c_str(), mode);
}

class PlantedTest : public ::testing::Test {
protected:
    PlantedTest() : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_DEBUG", "ZRN_DEBUGDIR", "ZRN_LOGDIR"}) {
        ::chmod(m_sandbox.path().parent_path().c_str(), 0755);
        ::chmod(m_sandbox.path().c_str(), 0755);
        m_app = m_sandbox.path() / "app";
        m_victim = m_sandbox.path() / "victim";
        m_root = m_app / "Acme";
        fs::create_directories(m_app);
        fs::create_directories(m_victim / "brevane" / "keep");
        fs::create_directories(m_victim / "common");
        WriteVictim(m_victim / "secret", "secret\n");
        // Old log folders, more than any number kept, where a program folder
        // reached through a link would have them: the cleaning's prey.
        for (const fs::path& folder : {m_victim, m_victim / "brevane"}) {
            for (int i = 0; i < 8; ++i) {
                fs::path old = folder / ("log.2000010100000000" + std::to_string(i));
                fs::create_directories(old / "inner");
                WriteVictim(old / "log.lock", "held\n");
                fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
        }
        SetEnvVar("ZRN_APPDATADIR", m_app.string());
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("ZRN_DEBUG", std::nullopt);
    }

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
        ASSERT_EQ(RunBrevane("Acme").exitCode, 0) << "the first, clean run";
        m_before = Snapshot(m_victim);
    }

    static void WriteVictim(const fs::path& a_path, const char* a_text) {
        FILE* f = std::fopen(a_path.c_str(), "w");
        std::fputs(a_text, f);
        std::fclose(f);
        ::chmod(a_path.c_str(), 0600);
    }

    // Plants one object; the folders on the way are made by nobody, open to all.
    bool Plant(Kind a_kind, const fs::path& a_at, const fs::path& a_target) {
        bool planted = AsNobody([&] {
            std::vector<fs::path> missing;
            for (fs::path p = a_at.parent_path(); !fs::exists(p); p = p.parent_path()) missing.push_back(p);
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                if (!MakeOpenDir(*it)) return false;
            // What the last run left there (an empty folder) goes first.
            if (::rmdir(a_at.c_str()) != 0) ::unlink(a_at.c_str());
            switch (a_kind) {
                case Kind::Link: return ::symlink(a_target.c_str(), a_at.c_str()) == 0;
                case Kind::Fifo: return ::mkfifo(a_at.c_str(), 0666) == 0;
                case Kind::File: {
                    int fd = ::open(a_at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                    return fd >= 0 && ::close(fd) == 0;
                }
                case Kind::HardLink: return true;
            }
            return false;
        });
        // A hard link is made as root: where hard links to others' files are
        // allowed, anyone could make it, and nothing tells who did.
        if (planted && a_kind == Kind::HardLink) planted = ::link(a_target.c_str(), a_at.c_str()) == 0;
        return planted;
    }

    void ExpectOutsideUnchanged(const char* a_case) {
        EXPECT_EQ(Snapshot(m_victim), m_before) << a_case;
    }

    testsupport::TempDir m_sandbox;
    fs::path m_app, m_victim, m_root;
    std::map<std::string, std::string> m_before;
    EnvGuard m_env;
};

TEST_F(PlantedTest, NoPlantedObjectChangesAnythingOutsideOrHangsTheRun) {
    const std::string prog = "brevane/brevane/";
    const Attack attacks[] = {
        {"link at the program's own root", Kind::Link, "brevane", Machine::Private, true, false},
        {"link at the program folder", Kind::Link, prog.substr(0, prog.size() - 1), Machine::Private, false, false},
        {"link at the common folder", Kind::Link, "common", Machine::Private, true, false},
        {"link at the brand root", Kind::Link, "", Machine::Open, true, false},
        // Write access through the group is write access all the same.
        {"link at the brand root, machine folder writable by its group", Kind::Link, "", Machine::Group, true, false},
        // The sticky bit stops removal, not planting: the link is nobody's.
        {"link at the brand root, machine folder sticky", Kind::Link, "", Machine::Sticky, true, false},
        {"hard link at the brand root", Kind::HardLink, "", Machine::Open, true, false},
        {"plain file at the brand root", Kind::File, "", Machine::Open, true, false},
        {"FIFO at the common folder", Kind::Fifo, "common", Machine::Private, true, false},
        {"link at the configuration file", Kind::Link, prog + "brevane.ini", Machine::Private, false, false},
        {"link at the constant file", Kind::Link, prog + "const.ini", Machine::Private, false, false},
        {"FIFO at the configuration file", Kind::Fifo, prog + "brevane.ini", Machine::Private, false, false},
        {"FIFO at the constant file", Kind::Fifo, prog + "const.ini", Machine::Private, false, false},
        {"hard link at the configuration file", Kind::HardLink, prog + "brevane.ini", Machine::Private, false, false},
        {"FIFO at the constant text", Kind::Fifo, prog + "const.ini.txt", Machine::Private, false, true},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        // Each case starts from a clean tree.
        fs::remove_all(m_root);
        SetMachine(m_app, a.machine);
        if (!a.place.empty()) {
            ASSERT_EQ(RunBrevane("Acme").exitCode, 0);
        }
        fs::path at = a.place.empty() ? m_root : m_root / a.place;
        fs::path target = a.kind == Kind::Link && (a.place.empty() || a.place.find('.') == std::string::npos)
                              ? m_victim
                              : m_victim / "secret";
        ASSERT_TRUE(Plant(a.kind, at, target));
        if (a.logging) SetEnvVar("ZRN_DEBUG", "1");
        Outcome outcome = RunBrevane("Acme");
        SetEnvVar("ZRN_DEBUG", std::nullopt);
        EXPECT_TRUE(outcome.finished) << "the run hung";
        if (a.mustFail) {
            EXPECT_EQ(outcome.exitCode, 1);
        }
        ExpectOutsideUnchanged(a.name);
        // The planted object itself is left as it was, never followed.
        struct stat st;
        if (a.kind == Kind::Link && ::lstat(at.c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
    SetMachine(m_app, Machine::Private);
}

// The log lock file and the log file sit in a folder named by the time of
// the run: an attacker plants them for every millisecond of a window ahead.
// The window lies in the future and the run starts as it opens; planting that
// outlasts the lead on a loaded machine is tried again with a longer lead, so
// the test never depends on how fast the machine is.
TEST_F(PlantedTest, LogFilesPlantedAheadAreNeverWrittenThrough) {
    const fs::path program = m_root / "brevane" / "brevane";
    const fs::path secret = m_victim / "secret";
    constexpr long long kWidth = 1500;
    for (Kind kind : {Kind::Link, Kind::Fifo, Kind::HardLink}) {
        const char* as = kind == Kind::Link ? "as links" : kind == Kind::Fifo ? "as FIFOs" : "as hard links";
        SCOPED_TRACE(as);
        bool ran = false;
        for (long long lead = 2000; lead <= 32000 && !ran; lead *= 2) {
            fs::remove_all(m_root);
            ASSERT_EQ(RunBrevane("Acme").exitCode, 0);
            const long long opens = NowMs() + lead;
            ASSERT_TRUE(AsNobody([&] {
                if (!MakeOpenDir(m_root / "brevane") || !MakeOpenDir(program)) return false;
                for (long long ms = opens; ms < opens + kWidth; ++ms) {
                    fs::path dir = program / ("log." + LogStamp(ms));
                    if (!MakeOpenDir(dir)) return false;
                    if (kind == Kind::HardLink) continue;
                    for (const char* file : {"log.lock", "brevane.log"}) {
                        fs::path at = dir / file;
                        if (kind == Kind::Link ? ::symlink(secret.c_str(), at.c_str()) != 0
                                               : ::mkfifo(at.c_str(), 0666) != 0)
                            return false;
                    }
                }
                return true;
            }));
            // Hard links to another account's file, made as in Plant.
            for (long long ms = opens; kind == Kind::HardLink && ms < opens + kWidth; ++ms) {
                fs::path dir = program / ("log." + LogStamp(ms));
                for (const char* file : {"log.lock", "brevane.log"})
                    ASSERT_EQ(::link(secret.c_str(), (dir / file).c_str()), 0) << (dir / file);
            }
            if (NowMs() >= opens) continue;  // planting outlasted the lead
            std::this_thread::sleep_for(std::chrono::milliseconds(opens - NowMs()));
            SetEnvVar("ZRN_DEBUG", "1");  // so the log file is written too
            Outcome outcome = RunBrevane("Acme");
            SetEnvVar("ZRN_DEBUG", std::nullopt);
            EXPECT_TRUE(outcome.finished) << "the run hung";
            ExpectOutsideUnchanged(as);
            ran = true;
        }
        EXPECT_TRUE(ran) << "planting never finished ahead of its window";
    }
}

// Old-log cleaning lists the program folder and deletes "log.*" folders in
// it: a link there must never lead it into another folder.
TEST_F(PlantedTest, OldLogCleaningNeverEntersALinkedFolder) {
    fs::remove_all(m_root);
    ASSERT_EQ(RunBrevane("Acme").exitCode, 0);
    ASSERT_TRUE(Plant(Kind::Link, m_root / "brevane" / "brevane", m_victim));
    Outcome outcome = RunBrevane("Acme");
    EXPECT_TRUE(outcome.finished);
    ExpectOutsideUnchanged("cleaning");
}

// Links swapped in and out while runs go on: whichever moment the run meets,
// it never works outside the tree.
TEST_F(PlantedTest, LinksSwappedDuringRunsChangeNothingOutside) {
    for (const std::string place : {"brevane", "brevane/brevane"}) {
        SCOPED_TRACE(place);
        fs::remove_all(m_root);
        ASSERT_EQ(RunBrevane("Acme").exitCode, 0);
        if (place != "brevane") {
            ASSERT_TRUE(AsNobody([&] { return MakeOpenDir(m_root / "brevane"); }));
        }
        fs::path at = m_root / place;
        pid_t swapper = ::fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            if (!testsupport::BecomeNobody()) ::_exit(1);
            fs::path aside = at.parent_path() / "aside";
            for (unsigned n = 0;; ++n) {
                // Move whatever stands there aside and put a link in its place.
                fs::path moved = aside.string() + std::to_string(n);
                ::rename(at.c_str(), moved.c_str());
                ::symlink(m_victim.c_str(), at.c_str());
                ::usleep(200);
                ::unlink(at.c_str());
            }
        }
        for (int run = 0; run < 40; ++run) {
            Outcome outcome = RunBrevane("Acme");
            EXPECT_TRUE(outcome.finished) << "run " << run << " hung";
        }
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        ExpectOutsideUnchanged(place.c_str());
    }
}

}  // namespace

#else

TEST(PlantedTest, NeedsAnotherAccount) { GTEST_SKIP() << "planting as another account is tested on Linux"; }

#endif
