// Another account against root's shared memory: link documents planted in a
// folder every account can write, naming memory of its own or of another
// process of root's, and files planted where root creates its mapped files.
// Root must take none of it and write into none of it. Linux only: these are
// planted as the account nobody.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "os/mem/mem.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kHere = "shm_attack_test.cpp";

using testsupport::AsNobody;

// A process (root's, or nobody's) holding a sealed memfd named as ours with
// a text in it, until the end of the scope; its id and descriptor name it.
class MemfdHolder {
public:
    // Forks a child that makes the memory and sends its descriptor number back through the pipe.
    // That number means something only together with the child's process id. A child that fails
    // exits without writing, so the read comes up short, m_fd becomes -1 and Ready() is false.
    MemfdHolder(bool a_bNobody, const char* a_szText) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // The account changes before the memory is created, so that the memory belongs to
            // nobody.
            if (a_bNobody && !testsupport::BecomeNobody()) ::_exit(1);
            int fd = ::memfd_create("zrnosmem", MFD_ALLOW_SEALING);
            if (fd < 0 || ::ftruncate(fd, 4096) != 0 ||
                ::pwrite(fd, a_szText, std::strlen(a_szText), 0) != static_cast<ssize_t>(std::strlen(a_szText)) ||
                ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
                ::_exit(1);
            if (::write(fds[1], &fd, sizeof(fd)) != sizeof(fd)) ::_exit(1);
            // The memory lasts only while something holds it open, so the child waits here until
            // it is killed.
            for (;;) ::pause();
        }
        ::close(fds[1]);
        struct pollfd pfd = {fds[0], POLLIN, 0};
        // Waits at most 20 seconds, so a stuck child fails the test instead of hanging it.
        if (::poll(&pfd, 1, 20000) != 1 || ::read(fds[0], &m_fd, sizeof(m_fd)) != sizeof(m_fd)) m_fd = -1;
        ::close(fds[0]);
    }
    ~MemfdHolder() {
        // After a failed fork m_pid is -1, and kill(-1) would signal every process root can reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Process id and descriptor are written in hexadecimal, so process 4660 appears as 1234, while
    // the size is decimal.
    std::string Document() const {
        char text[256];
        std::snprintf(text, sizeof(text), "<osmem>\n\t<pid>%llx</pid>\t<maphandle>%x</maphandle>\n<maxsize>4096</maxsize></osmem>\n",
                      static_cast<unsigned long long>(m_pid), static_cast<unsigned>(m_fd));
        return text;
    }
    bool Ready() const { return m_pid > 0 && m_fd >= 0; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// O_EXCL makes this fail when the path already exists, so success means the file really belongs to
// the calling account.
bool PlantFile(const std::string& a_path, const std::string& a_text) {
    int fd = ::open(a_path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, a_text.data(), a_text.size()) == static_cast<ssize_t>(a_text.size());
    return ::close(fd) == 0 && ok;
}

class ShmAttack : public ::testing::Test {
protected:
    // Only root can change to another account. Mode 01777 then lets every account create files in
    // the folder, as in /tmp.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "attacking as another account needs root";
        OsMemSetViewReleaseHook(OsMemSharedViewRelease);
        ::chmod(m_dir.str().c_str(), 01777);
    }
    void TearDown() override { OsMemSetViewReleaseHook(nullptr); }
    char* Alloc(int32_t a_op, const std::string& a_path, uint32_t a_size, int32_t a_view) {
        return static_cast<char*>(m_mem.OsMemSharedAlloc(a_op, a_path.c_str(), a_size, 0, a_view, OS_SHAREDLOCK_NONE,
                                                         0, kHere, __LINE__));
    }
    COsMem m_mem{OS_MEM_METHOD_MALLOC, 1};
    testsupport::TempDir m_dir;
};

}  // namespace

TEST_F(ShmAttack, LinkDocumentsPlantedByAnotherAccountAreRefused) {
    struct Row {
        const char* what;
        bool holderIsNobody;
    } rows[] = {
        {"nobody's document naming nobody's memory", true},
        {"nobody's document naming another root process's memory", false},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemfdHolder holder(row.holderIsNobody, "theirs");
        ASSERT_TRUE(holder.Ready());
        // A path for each row, since PlantFile refuses one that exists.
        const std::string path = m_dir.str("document" + std::to_string(index++));
        const std::string document = holder.Document();
        ASSERT_TRUE(AsNobody([&] { return PlantFile(path, document); }));
        char* view = Alloc(OS_SHAREDALLOC_OPEN, path, 0, -1);
        EXPECT_EQ(view, nullptr);
        if (view) m_mem.OsMemFree(view, kHere, __LINE__, OS_LOG_MEMORY, true);
    }
}

TEST_F(ShmAttack, MappedFilesAreNeverCreatedOverAnotherAccountsFile) {
    for (int32_t op : {OS_SHAREDALLOC_CREATE, OS_SHAREDALLOC_TEMPORARY}) {
        SCOPED_TRACE(op);
        const std::string path = m_dir.str("planted" + std::to_string(op));
        ASSERT_TRUE(AsNobody([&] { return PlantFile(path, "nobody's data"); }));
        char* view = Alloc(op, path, 4096, 4096);
        EXPECT_EQ(view, nullptr);
        if (view) {
            // Runs only if a mapping was wrongly given. The text is as long as the planted one, 13
            // characters, so the comparison below shows whether it reached the file.
            std::memcpy(view, "root's secret", 13);
            m_mem.OsMemFree(view, kHere, __LINE__, OS_LOG_MEMORY, true);
        }
        EXPECT_EQ(testsupport::ReadFile(path), "nobody's data");
    }
}

#else
TEST(ShmAttack, NeedsAnotherAccount) { GTEST_SKIP() << "attacks by another account are tested on Linux"; }
#endif
