// Another account against named objects of root's: the records in /dev/shm
// and the group files are writable by every account, so an account without
// rights (nobody) truncates, overwrites, locks and plants, and root's
// processes must neither die nor hang past their own time-outs, never let a
// held mutex be taken twice, change nothing outside, and get every name back
// once its holders are gone. Linux only: Windows gives no account the bytes
// of another's object.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sync_support.h"

using synctest::SyncTest;
using synctest::UniqueName;

namespace {

constexpr int kLimitSeconds = 20;
constexpr uint64_t kGroupBlock = 2128;

std::string RecordPath(const std::string& a_name) { return "/dev/shm/zrn." + a_name; }

using testsupport::AsNobody;

// A process of nobody's that set something up (a lock, say) and stays until
// the end of the scope.
class NobodyHolder {
public:
    explicit NobodyHolder(const std::function<bool()>& a_fn) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            if (!testsupport::BecomeNobody() || !a_fn()) ::_exit(1);
            char ready = 1;
            if (::write(fds[1], &ready, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        struct pollfd pfd = {fds[0], POLLIN, 0};
        char ready = 0;
        m_bReady = ::poll(&pfd, 1, kLimitSeconds * 1000) == 1 && ::read(fds[0], &ready, 1) == 1 && ready == 1;
        ::close(fds[0]);
    }
    ~NobodyHolder() { Stop(); }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    bool Ready() const { return m_bReady; }

private:
    pid_t m_pid = -1;
    bool m_bReady = false;
};

struct Probe {
    bool finished = false;
    int signal = 0;
    int opened = -2;
    int waited = -2;
};

// Another process of root's (or nobody's) opening or creating the object and
// waiting on it (test_helper syncprobe), killed when it outlives the limit.
Probe RunProbe(const std::vector<std::string>& a_args, bool a_bAsNobody = false) {
    Probe probe;
    int fds[2];
    if (::pipe(fds) != 0) return probe;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        if (a_bAsNobody && !testsupport::BecomeNobody()) ::_exit(126);
        std::vector<char*> argv;
        std::string program = TEST_HELPER_EXE;
        argv.push_back(program.data());
        std::string command = "syncprobe";
        argv.push_back(command.data());
        std::vector<std::string> args = a_args;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLimitSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(fds[0]);
            return probe;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char out[64] = {};
    ssize_t n = ::read(fds[0], out, sizeof(out) - 1);
    ::close(fds[0]);
    probe.finished = WIFEXITED(status);
    probe.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (n > 0) std::sscanf(out, "%d %d", &probe.opened, &probe.waited);
    return probe;
}

bool WriteAt(const std::string& a_path, off_t a_offset, const std::vector<unsigned char>& a_bytes) {
    int fd = ::open(a_path.c_str(), O_WRONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, a_bytes.data(), a_bytes.size(), a_offset) == static_cast<ssize_t>(a_bytes.size());
    ::close(fd);
    return ok;
}

std::vector<unsigned char> Random(size_t a_size) {
    std::mt19937 random(12345);
    std::vector<unsigned char> bytes(a_size);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    return bytes;
}

// A write lock, or a read lock on what may only be read: either shuts out
// root's write lock on the same byte.
bool OfdLock(int a_fd, off_t a_offset) {
    struct flock lock = {};
    lock.l_type = (::fcntl(a_fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = a_offset;
    lock.l_len = 1;
    return ::fcntl(a_fd, F_OFD_SETLK, &lock) == 0;
}

// Kills this test (loudly) instead of letting it hang past the limit.
class Watchdog {
public:
    Watchdog() { ::alarm(kLimitSeconds * 3); }
    ~Watchdog() { ::alarm(0); }
};

class SyncAttackTest : public SyncTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "attacking as another account needs root";
        SyncTest::SetUp();
        // The group folder is one every account can write, as the root
        // common folder is.
        ::chmod(m_dir.str().c_str(), 01777);
        m_victim = m_dir.str("victim");
        FILE* file = std::fopen(m_victim.c_str(), "w");
        std::fputs("victim", file);
        std::fclose(file);
    }
    void TearDown() override {
        if (::geteuid() != 0) return;
        for (const std::string& name : m_names) ::unlink(RecordPath(name).c_str());
        EXPECT_EQ(testsupport::ReadFile(m_victim), "victim");
        SyncTest::TearDown();
    }
    std::string Name(const char* a_szWhat) {
        m_names.push_back(UniqueName(a_szWhat));
        return m_names.back();
    }
    std::string m_victim;
    std::vector<std::string> m_names;
};

// Probe results: a name refused (1 on create, 257 on open), or the wait.
constexpr int kOk = 0, kFailure = 1, kTimeout = 5, kAbandoned = 13, kNotFound = 257;

}  // namespace

TEST_F(SyncAttackTest, WritesIntoAHeldRecordNeitherCrashNorHangNorDoubleTheMutex) {
    struct Row {
        const char* what;
        std::function<bool(const std::string&)> attack;
    } rows[] = {
        {"truncate", [](const std::string& p) { return ::truncate(p.c_str(), 0) == 0; }},
        {"truncate and grow again",
         [](const std::string& p) { return ::truncate(p.c_str(), 0) == 0 && ::truncate(p.c_str(), 64) == 0; }},
        {"random bytes over all of it", [](const std::string& p) { return WriteAt(p, 0, Random(64)); }},
        {"random bytes past the header", [](const std::string& p) { return WriteAt(p, 8, Random(56)); }},
        {"zeros past the header",
         [](const std::string& p) { return WriteAt(p, 8, std::vector<unsigned char>(56, 0)); }},
        {"zeros over all of it", [](const std::string& p) { return WriteAt(p, 0, std::vector<unsigned char>(64, 0)); }},
        {"holder mark and hints forged",
         [](const std::string& p) { return WriteAt(p, 8, std::vector<unsigned char>(24, 0xFF)); }},
        {"grown past the record", [](const std::string& p) { return ::truncate(p.c_str(), 1 << 20) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Watchdog watchdog;
        const std::string mutexName = Name("AttackM"), eventName = Name("AttackE");
        COsSync mutex, event;
        ASSERT_EQ(mutex.CreateMutex(mutexName.c_str()), EOSSTS_SUCCESS);
        ASSERT_EQ(event.CreateEvent(eventName.c_str()), EOSSTS_SUCCESS);
        ASSERT_EQ(mutex.WaitMutex(0), EOSSTS_SUCCESS);
        ASSERT_TRUE(AsNobody([&] { return row.attack(RecordPath(mutexName)) && row.attack(RecordPath(eventName)); }));

        // A second root process: the mutex we hold is never its.
        Probe taker = RunProbe({"m", mutexName, "200", "0"});
        EXPECT_TRUE(taker.finished);
        EXPECT_EQ(taker.signal, 0);
        EXPECT_NE(taker.waited, kOk);
        EXPECT_NE(taker.waited, kAbandoned);
        Probe creator = RunProbe({"m", mutexName, "200", "1"});
        EXPECT_TRUE(creator.finished);
        EXPECT_NE(creator.waited, kOk);
        EXPECT_NE(creator.waited, kAbandoned);
        Probe waiter = RunProbe({"e", eventName, "50", "0"});
        EXPECT_TRUE(waiter.finished);
        EXPECT_EQ(waiter.signal, 0);

        // Our own objects go on, or fail, without a fault.
        event.SetEvent();
        event.WaitEvent(50);
        mutex.WaitMutex(50);
        mutex.ReleaseMutex(mutexName.c_str());
        mutex.ReleaseMutex(mutexName.c_str());
        mutex.CloseMutex();
        event.CloseEvent();

        // Nobody holds them now: the names are good as new.
        Probe again = RunProbe({"m", mutexName, "0", "1"});
        EXPECT_EQ(again.opened, kOk);
        EXPECT_EQ(again.waited, kOk);
        again = RunProbe({"e", eventName, "0", "1"});
        EXPECT_EQ(again.opened, kOk);
        EXPECT_EQ(again.waited, kTimeout);
    }
}

TEST_F(SyncAttackTest, FilesPlantedAtAFreeNameAreReplacedAndNothingOutsideChanges) {
    const std::string victim = m_victim;
    struct Row {
        const char* what;
        std::function<bool(const std::string&)> plant;
    } rows[] = {
        {"empty file", [](const std::string& p) { return ::close(::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666)) == 0; }},
        {"record-sized garbage",
         [](const std::string& p) {
             return ::close(::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666)) == 0 && WriteAt(p, 0, Random(64));
         }},
        {"link to a file of root's", [&](const std::string& p) { return ::symlink(victim.c_str(), p.c_str()) == 0; }},
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"second name of a file",
         [](const std::string& p) {
             std::string first = p + ".first";
             bool ok = ::close(::open(first.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666)) == 0 &&
                       ::truncate(first.c_str(), 64) == 0 && ::link(first.c_str(), p.c_str()) == 0;
             ::unlink(first.c_str());  // may stay: it is nobody's, in a sticky folder
             return ok;
         }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }},
    };
    for (const Row& row : rows) {
        for (const char* kind : {"e", "m"}) {
            SCOPED_TRACE(std::string(row.what) + " " + kind);
            const std::string name = Name("Plant");
            ASSERT_TRUE(AsNobody([&] { return row.plant(RecordPath(name)); }));
            Probe opener = RunProbe({kind, name, "0", "0"});
            EXPECT_TRUE(opener.finished);
            EXPECT_EQ(opener.signal, 0);
            Probe creator = RunProbe({kind, name, "0", "1"});
            EXPECT_TRUE(creator.finished);
            if (std::string(row.what) == "folder") {
                // Not a file root removes by a name's unlink: refused, not followed.
                EXPECT_EQ(creator.opened, kFailure);
                ::rmdir(RecordPath(name).c_str());
                creator = RunProbe({kind, name, "0", "1"});
            }
            EXPECT_EQ(creator.opened, kOk);
            EXPECT_EQ(creator.waited, kind[0] == 'e' ? kTimeout : kOk);
        }
    }
}

TEST_F(SyncAttackTest, ANameLeftByOneAccountIsMadeAgainByAnother) {
    // Left by nobody, made again by root; left by root, made again by nobody.
    for (bool rootLast : {false, true}) {
        SCOPED_TRACE(rootLast ? "root left it" : "nobody left it");
        const std::string name = Name("Left");
        auto leave = [&] {
            auto* event = new COsSync;  // dies holding it
            return event->CreateEvent(name.c_str()) == EOSSTS_SUCCESS;
        };
        if (rootLast) {
            pid_t pid = ::fork();
            if (pid == 0) ::_exit(leave() ? 0 : 1);
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(AsNobody(leave));
        }
        Probe creator = RunProbe({"e", name, "0", "1"}, rootLast);
        EXPECT_EQ(creator.opened, kOk);
        EXPECT_EQ(creator.waited, kTimeout);
    }
}

TEST_F(SyncAttackTest, LocksHeldByAnotherAccountGiveAStatusNotAHang) {
    // An exclusive flock on a planted record: nobody shares it, so no object
    // is there; root makes the name anew.
    {
        const std::string name = Name("Flock");
        const std::string path = RecordPath(name);
        NobodyHolder holder([&] {
            int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
            return fd >= 0 && ::ftruncate(fd, 64) == 0 && ::flock(fd, LOCK_EX) == 0;
        });
        ASSERT_TRUE(holder.Ready());
        Probe creator = RunProbe({"e", name, "0", "1"});
        EXPECT_TRUE(creator.finished);
        EXPECT_EQ(creator.opened, kOk);
        EXPECT_EQ(creator.waited, kTimeout);
    }
    // A shared flock on a planted empty file: held, not ours, refused while
    // held, free once the holder has gone.
    {
        const std::string name = Name("Shared");
        const std::string path = RecordPath(name);
        NobodyHolder holder([&] {
            int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
            return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
        });
        ASSERT_TRUE(holder.Ready());
        Probe creator = RunProbe({"e", name, "0", "1"});
        EXPECT_TRUE(creator.finished);
        EXPECT_EQ(creator.opened, kFailure);
        holder.Stop();
        creator = RunProbe({"e", name, "0", "1"});
        EXPECT_EQ(creator.opened, kOk);
    }
    // The mutex's own lock taken by nobody: like a holder on Windows, it
    // makes root's waits time out, and ends with its holder (abandoned only
    // when it set the holder's mark, which nobody did here).
    {
        const std::string name = Name("MutexLock");
        COsSync mutex;
        ASSERT_EQ(mutex.CreateMutex(name.c_str()), EOSSTS_SUCCESS);
        NobodyHolder holder([&] {
            int fd = ::open(RecordPath(name).c_str(), O_RDWR);
            return fd >= 0 && OfdLock(fd, 0);
        });
        ASSERT_TRUE(holder.Ready());
        EXPECT_EQ(mutex.WaitMutex(100), EOSSTS_TIMEOUT);
        holder.Stop();
        EXPECT_EQ(mutex.WaitMutex(5000), EOSSTS_SUCCESS);
        EXPECT_EQ(mutex.ReleaseMutex(name.c_str()), EOSSTS_SUCCESS);
    }
    // The group's guard byte: joining and waiting fail, they do not hang.
    {
        Watchdog watchdog;
        const std::string group = Name("Group"), member = Name("Member"), late = Name("Late");
        COsSync event;
        ASSERT_EQ(event.CreateEvent(member.c_str(), group.c_str()), EOSSTS_SUCCESS);
        const std::string file = m_dir.str(group);
        NobodyHolder holder([&] {
            int fd = ::open(file.c_str(), O_RDONLY);
            return fd >= 0 && OfdLock(fd, static_cast<off_t>(kGroupBlock));
        });
        ASSERT_TRUE(holder.Ready());
        EXPECT_EQ(event.WaitEvent(0), EOSSTS_FAILURE);
        Probe joiner = RunProbe({"e", late, "0", "1", m_dir.str(), group});
        EXPECT_TRUE(joiner.finished);
        EXPECT_EQ(joiner.opened, kFailure);
        holder.Stop();
        EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
        joiner = RunProbe({"e", late, "0", "1", m_dir.str(), group});
        EXPECT_EQ(joiner.opened, kOk);
    }
}

TEST_F(SyncAttackTest, ASecondNameForAHeldRecordIsRefusedUntilItsHoldersAreGone) {
    const std::string name = Name("Held"), second = Name("Second");
    COsSync event;
    ASSERT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    ASSERT_TRUE(AsNobody([&] { return ::link(RecordPath(name).c_str(), RecordPath(second).c_str()) == 0; }));
    // Two names, one object: neither is taken for one of ours.
    EXPECT_EQ(RunProbe({"e", second, "0", "1"}).opened, kFailure);
    EXPECT_EQ(RunProbe({"e", name, "0", "0"}).opened, kNotFound);
    event.CloseEvent();
    EXPECT_EQ(RunProbe({"e", second, "0", "1"}).opened, kOk);
    EXPECT_EQ(RunProbe({"e", name, "0", "1"}).opened, kOk);
}

TEST_F(SyncAttackTest, PlantedGroupFilesAreReadWithinBoundsOrRefused) {
    struct Row {
        const char* what;
        size_t size;
        bool random;
        int created;  // what joining gives
    } rows[] = {
        {"random block", kGroupBlock, true, -1},  // either: its marks and names are anybody's
        {"random and cut short", 100, true, -1},
        {"empty and cut short", 100, false, kOk},
        {"longer than a block", 5000, true, kFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Watchdog watchdog;
        const std::string group = Name("PlantGroup"), member = Name("PlantMember");
        const std::string file = m_dir.str(group);
        ASSERT_TRUE(AsNobody([&] {
            int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
            std::vector<unsigned char> bytes = row.random ? Random(row.size) : std::vector<unsigned char>(row.size, 0);
            bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            ::close(fd);
            return ok;
        }));
        Probe joiner = RunProbe({"e", member, "0", "1", m_dir.str(), group});
        EXPECT_TRUE(joiner.finished);
        EXPECT_EQ(joiner.signal, 0);
        if (row.created >= 0) {
            EXPECT_EQ(joiner.opened, row.created);
        }
    }
}

#else
TEST(SyncAttackTest, NeedsAnotherAccount) { GTEST_SKIP() << "attacks by another account are tested on Linux"; }
#endif
