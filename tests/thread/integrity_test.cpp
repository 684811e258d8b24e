// The integrity class is read once per process: a process that changes its
// effective user later keeps the class it started with.
#include <gtest/gtest.h>

#include "os/thread/thread.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)

TEST(Integrity, KeptAfterTheEffectiveUserChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to change the effective user";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int before = OsIntegrityClass();
        if (::seteuid(65534) != 0) ::_exit(99);
        int after = OsIntegrityClass();
        ::_exit(before * 10 + after);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 66) << "first class, then the class after seteuid";
}

#endif
