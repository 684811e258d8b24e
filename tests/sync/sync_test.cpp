// Events and mutexes: naming, the event's automatic reset, lifetime, the
// mutex's thread rule, and the same objects seen from a second process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sync_support.h"

using synctest::Helper;
using synctest::SyncTest;
using synctest::UniqueName;

namespace {

// Where a named object shows on Linux, for the checks that nothing is left.
#ifdef _WIN32
constexpr bool kObjectFiles = false;
#else
// Checks events and mutexes through what their callers can observe: the status of a wait, the name
// it reports, and on Linux the file that stands for a named object. Most tests hold an object here
// and reach it again by name, from a second object, another thread, a forked child or the helper
// program. Waits of 0 probe the state without blocking, while the long ones only limit how long a
// helper may take. Where a helper takes part, its objects are created before it starts and its
// exit code is checked as well.
constexpr bool kObjectFiles = true;
#endif

// False on Windows without looking at the disk. A check for a file that should exist therefore
// compares with kObjectFiles, and a check for one that should be gone expects plain false; both
// hold on either system.
bool ObjectFileExists(const std::string& a_name) {
    return kObjectFiles && std::filesystem::exists("/dev/shm/zrn." + a_name);
}

}  // namespace

TEST_F(SyncTest, UnnamedEventResetsItselfAfterOneWait) {
    COsSync event;
    ASSERT_EQ(event.CreateEvent(nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(event.GetType(), EOSSYNCTYPE_EVENT);
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
    ASSERT_EQ(event.SetEvent(), EOSSTS_SUCCESS);
    // Starts as "x" so that the empty name found afterwards proves the wait wrote to the buffer.
    char name[16] = "x";
    EXPECT_EQ(event.WaitEvent(0, name, sizeof(name)), EOSSTS_SUCCESS);
    EXPECT_STREQ(name, "");
    // The wait above used up the one SetEvent, so this one finds nothing.
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
    // A set that is reset before anyone waits is lost.
    event.SetEvent();
    event.ResetEvent();
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
    EXPECT_EQ(event.CloseEvent(), EOSSTS_SUCCESS);
    EXPECT_EQ(event.GetType(), EOSSYNCTYPE_UNDEFINED);
}

TEST_F(SyncTest, NamesAreGlobalWhateverThePrefixCaseAndKeepTheirOwnCase) {
    const std::string name = UniqueName("Names");
    COsSync created;
    ASSERT_EQ(created.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    // Only the prefix ignores letter case. For zrntest.Names.7.0 the last entry asks for
    // Global\Zrntest.Names.7.0, which nobody created.
    struct Case {
        std::string name;
        EOSSTS opened;
    } cases[] = {
        {name, EOSSTS_SUCCESS},
        {"Global\\" + name, EOSSTS_SUCCESS},
        {"gLoBaL\\" + name, EOSSTS_SUCCESS},
        {"Global\\Z" + name.substr(1), EOSSTS_NOTFOUND},  // another letter case is another name
    };
    for (const Case& c : cases) {
        COsSync other;
        EXPECT_EQ(other.OpenEvent(c.name.c_str()), c.opened) << c.name;
        if (c.opened != EOSSTS_SUCCESS) continue;
        // Setting through one object and waiting on the other proves that both names lead to the
        // same event; a successful open alone would not. The name reported is the one given at
        // creation, without the prefix.
        ASSERT_EQ(other.SetEvent(), EOSSTS_SUCCESS);
        char fired[OS_PATH_SIZE] = {};
        EXPECT_EQ(created.WaitEvent(0, fired, sizeof(fired)), EOSSTS_SUCCESS) << c.name;
        EXPECT_EQ(fired, name);
    }
    char got[OS_PATH_SIZE] = {};
    EXPECT_EQ(created.GetName(got, sizeof(got)), EOSSTS_SUCCESS);
    EXPECT_EQ(got, name);
    // Four bytes cannot hold a name that starts with "zrntest.", so the call has to report the
    // size.
    char tiny[4];
    EXPECT_EQ(created.GetName(tiny, sizeof(tiny)), EOSSTS_BUFFERTOOSMALL);
}

TEST_F(SyncTest, OpeningANameNobodyHoldsFindsNothingAndLeavesNothing) {
    const std::string name = UniqueName("Lifetime");
    {
        // One object serves both attempts: a failed open leaves it free for the next. The block
        // ends its life before the file check.
        COsSync event;
        EXPECT_EQ(event.OpenEvent(name.c_str()), EOSSTS_NOTFOUND);
        EXPECT_EQ(event.OpenMutex(name.c_str()), EOSSTS_NOTFOUND);
    }
    EXPECT_FALSE(ObjectFileExists(name));
    {
        // The first holder closes while the second remains, so the third can still open the name.
        // All are gone at the end of the block, and the name with them.
        COsSync first, second;
        ASSERT_EQ(first.CreateMutex(name.c_str()), EOSSTS_SUCCESS);
        EXPECT_EQ(ObjectFileExists(name), kObjectFiles);
        ASSERT_EQ(second.OpenMutex(name.c_str()), EOSSTS_SUCCESS);
        first.CloseMutex();
        // One holder is enough to keep it.
        COsSync third;
        EXPECT_EQ(third.OpenMutex(name.c_str()), EOSSTS_SUCCESS);
    }
    COsSync late;
    EXPECT_EQ(late.OpenMutex(name.c_str()), EOSSTS_NOTFOUND);
    EXPECT_FALSE(ObjectFileExists(name));
}

TEST_F(SyncTest, AnObjectWhoseHoldersDiedIsGone) {
    const std::string name = UniqueName("Died");
    testsupport::RunResult run = testsupport::Run({testsupport::ProgramPath(TEST_HELPER_EXE), "synccreate", name});
    ASSERT_EQ(run.exitCode, 0);
    // Shows that the helper really left its file; without that, the checks below would pass with
    // nothing to clean up.
    EXPECT_EQ(ObjectFileExists(name), kObjectFiles);  // left behind by the dead holder
    COsSync event;
    // This open both reports the name as unknown and removes the stale file, as the next check
    // shows.
    EXPECT_EQ(event.OpenEvent(name.c_str()), EOSSTS_NOTFOUND);
    EXPECT_FALSE(ObjectFileExists(name));
    // And the name is free for a new object.
    EXPECT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    // The new event starts unset and takes over nothing from the dead one.
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
}

TEST_F(SyncTest, AnEventAndAMutexCannotShareAName) {
    const std::string name = UniqueName("Kinds");
    COsSync event, mutex;
    ASSERT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    // The event is still open here, which keeps the name taken.
    EXPECT_EQ(mutex.CreateMutex(name.c_str()), EOSSTS_FAILURE);
}

TEST_F(SyncTest, MutexIsRecursiveAndBelongsToItsThread) {
    const std::string name = UniqueName("Mutex");
    COsSync mutex;
    ASSERT_EQ(mutex.CreateMutex(name.c_str()), EOSSTS_SUCCESS);
    // Taken twice, so it needs two releases: the count goes from 2 to 1 to 0, and the third
    // release fails.
    EXPECT_EQ(mutex.WaitMutex(0), EOSSTS_SUCCESS);
    EXPECT_EQ(mutex.WaitMutex(0), EOSSTS_SUCCESS);
    // Another thread may not use this object, and through its own object
    // finds the mutex taken.
    EOSSTS fromOtherThread = EOSSTS_SUCCESS;
    // Starts as success so that a failed open in the thread, which leaves it unchanged, fails the
    // check for a timeout below.
    EOSSTS otherObject = EOSSTS_SUCCESS;
    std::thread([&] {
        fromOtherThread = mutex.WaitMutex(0);
        // Opened in this thread, so the thread rule is met and the wait gets as far as finding the
        // mutex taken.
        COsSync other;
        if (other.OpenMutex(name.c_str()) == EOSSTS_SUCCESS) otherObject = other.WaitMutex(0);
    }).join();
    EXPECT_EQ(fromOtherThread, EOSSTS_FAILURE);
    EXPECT_EQ(otherObject, EOSSTS_TIMEOUT);
    EXPECT_EQ(mutex.ReleaseMutex(name.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(mutex.ReleaseMutex(name.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(mutex.ReleaseMutex(name.c_str()), EOSSTS_FAILURE);  // no longer owned
    // The value is still the timeout from before, so a failed open here would show too.
    std::thread([&] {
        COsSync other;
        if (other.OpenMutex(name.c_str()) == EOSSTS_SUCCESS) otherObject = other.WaitMutex(0);
        // Given back in the thread that took it, before that thread ends.
        if (otherObject == EOSSTS_SUCCESS) other.ReleaseMutex(name.c_str());
    }).join();
    EXPECT_EQ(otherObject, EOSSTS_SUCCESS);
}

#ifndef _WIN32
// A forked child is another process with another thread: the mutex its
// parent holds is not its own, however the parent's thread is remembered.
TEST_F(SyncTest, AForkedChildDoesNotOwnItsParentsMutex) {
    const std::string name = UniqueName("ForkMutex");
    COsSync mutex;
    ASSERT_EQ(mutex.CreateMutex(name.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(mutex.WaitMutex(0), EOSSTS_SUCCESS);
    pid_t child = ::fork();
    if (child == 0) {
        // The child opens its own object, so the answer comes from the shared mutex and not from
        // the copied one. It leaves with _exit to skip the test framework's and the parent's
        // cleanup: 0 means timed out as it should, 1 any other result, 2 that the open failed.
        COsSync other;
        if (other.OpenMutex(name.c_str()) != EOSSTS_SUCCESS) ::_exit(2);
        ::_exit(other.WaitMutex(0) == EOSSTS_TIMEOUT ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The child's attempt has not disturbed the parent's ownership.
    EXPECT_EQ(mutex.ReleaseMutex(name.c_str()), EOSSTS_SUCCESS);
}
#endif

TEST_F(SyncTest, ASecondProcessSetsAnEventWeWaitOn) {
    const std::string name = UniqueName("Cross");
    COsSync event;
    ASSERT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    Helper helper({"syncset", name});
    char fired[OS_PATH_SIZE] = {};
    EXPECT_EQ(event.WaitEvent(60000, fired, sizeof(fired)), EOSSTS_SUCCESS);
    EXPECT_EQ(fired, name);
    EXPECT_EQ(helper.Join(), 0);
}

TEST_F(SyncTest, ASecondProcessWaitsForAnEventWeSet) {
    const std::string name = UniqueName("CrossWait");
    COsSync event;
    ASSERT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    // Set before the helper starts, so the test does not depend on which side is first.
    ASSERT_EQ(event.SetEvent(), EOSSTS_SUCCESS);  // kept until the helper's wait takes it
    Helper helper({"syncwait", name, "60000"});
    EXPECT_EQ(helper.Join(), 0);
    // The helper's wait reset the event for every process, so nothing is left for this one.
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
}

TEST_F(SyncTest, AMutexWhoseOwnerDiedIsAbandonedOnceAndThenOurs) {
    const std::string mutexName = UniqueName("Abandon");
    const std::string readyName = UniqueName("AbandonReady");
    COsSync mutex, ready;
    // Held here throughout, so the mutex outlives the helper and can be found abandoned instead of
    // gone.
    ASSERT_EQ(mutex.CreateMutex(mutexName.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(ready.CreateEvent(readyName.c_str()), EOSSTS_SUCCESS);
    Helper helper({"syncabandon", mutexName, readyName});
    ASSERT_EQ(ready.WaitEvent(60000), EOSSTS_SUCCESS);
    // Joined before the wait, so the owner has surely ended by then.
    EXPECT_EQ(helper.Join(), 0);
    char fired[OS_PATH_SIZE] = {};
    // Abandoned still means taken: the release below succeeds, and the next wait reports plain
    // success because the state is told only once.
    EXPECT_EQ(mutex.WaitMutex(60000, fired, sizeof(fired)), EOSSTS_ABANDONED);
    EXPECT_EQ(fired, mutexName);
    // Ours now, and sound: released, then taken again plainly.
    EXPECT_EQ(mutex.ReleaseMutex(mutexName.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(mutex.WaitMutex(0), EOSSTS_SUCCESS);
    EXPECT_EQ(mutex.ReleaseMutex(mutexName.c_str()), EOSSTS_SUCCESS);
}

TEST_F(SyncTest, AWatchedProcessThatEndsEndsTheWait) {
    const std::string readyName = UniqueName("WatchReady");
    const std::string pidFile = m_dir.str("pid");
    COsSync event, ready;
    ASSERT_EQ(event.CreateEvent(nullptr), EOSSTS_SUCCESS);
    ASSERT_EQ(ready.CreateEvent(readyName.c_str()), EOSSTS_SUCCESS);
    Helper helper({"syncpid", pidFile, readyName, "300"});
    // The process id is read from the file only after this signal.
    ASSERT_EQ(ready.WaitEvent(60000), EOSSTS_SUCCESS);
    uint64_t pid = 0;
    std::ifstream(pidFile) >> pid;
    // A failed read leaves 0, and watching id 0 would turn the watch off instead of testing it.
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(event.WatchProcessEvent(pid), EOSSTS_SUCCESS);
    // Nobody sets this unnamed event, so only the end of the watched process can finish the wait
    // early.
    EXPECT_EQ(event.WaitEvent(60000), EOSSTS_ABANDONED);
    EXPECT_EQ(helper.Join(), 0);
    // Watching stops with id 0; a plain wait times out again.
    EXPECT_EQ(event.WatchProcessEvent(0), EOSSTS_SUCCESS);
    EXPECT_EQ(event.WaitEvent(0), EOSSTS_TIMEOUT);
}
