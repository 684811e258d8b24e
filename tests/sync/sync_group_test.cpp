// Sync groups: one wait over the members of every process, names given back,
// eight members at most, and a group file that cannot be turned elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "sync_support.h"

using synctest::Helper;
using synctest::SyncTest;
using synctest::UniqueName;

TEST_F(SyncTest, GroupWaitNamesTheMemberThatFired) {
    const std::string group = UniqueName("group");
    const std::string a = UniqueName("A"), b = UniqueName("B"), c = UniqueName("C");
    COsSync first, second, third;
    ASSERT_EQ(first.CreateEvent(a.c_str(), group.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(second.CreateEvent(b.c_str(), group.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(third.CreateEvent(c.c_str(), group.c_str()), EOSSTS_SUCCESS);
    char fired[OS_PATH_SIZE] = {};
    EXPECT_EQ(first.WaitEvent(0, fired, sizeof(fired)), EOSSTS_TIMEOUT);
    ASSERT_EQ(third.SetEvent(), EOSSTS_SUCCESS);
    ASSERT_EQ(first.SetEvent(), EOSSTS_SUCCESS);
    // Both fired: slot order decides, and each wait takes one.
    EXPECT_EQ(second.WaitEvent(0, fired, sizeof(fired)), EOSSTS_SUCCESS);
    EXPECT_EQ(fired, a);
    EXPECT_EQ(second.WaitEvent(0, fired, sizeof(fired)), EOSSTS_SUCCESS);
    EXPECT_EQ(fired, c);
    EXPECT_EQ(first.WaitEvent(0, fired, sizeof(fired)), EOSSTS_TIMEOUT);
    char got[OS_PATH_SIZE] = {};
    EXPECT_EQ(first.GetGroupName(got, sizeof(got)), EOSSTS_SUCCESS);
    EXPECT_EQ(got, group);
}

TEST_F(SyncTest, GroupMutexIsTakenByTheWaitAndReleasedByName) {
    const std::string group = UniqueName("group");
    const std::string a = UniqueName("A"), b = UniqueName("B");
    COsSync first, second;
    ASSERT_EQ(first.CreateMutex(a.c_str(), group.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(second.CreateMutex(b.c_str(), group.c_str()), EOSSTS_SUCCESS);
    // Taken from another thread, the first mutex does not fire here.
    COsSync holder;
    std::atomic<int> step{0};
    std::thread thread([&] {
        if (holder.OpenMutex(a.c_str()) == EOSSTS_SUCCESS && holder.WaitMutex(0) == EOSSTS_SUCCESS) step = 1;
        else step = -1;
        while (step == 1) std::this_thread::yield();
        holder.ReleaseMutex(a.c_str());
        holder.CloseMutex();
    });
    while (step == 0) std::this_thread::yield();
    ASSERT_EQ(step, 1);
    char fired[OS_PATH_SIZE] = {};
    EXPECT_EQ(first.WaitMutex(0, fired, sizeof(fired)), EOSSTS_SUCCESS);
    EXPECT_EQ(fired, b);
    // The member is released through the group by its name.
    EXPECT_EQ(first.ReleaseMutex(b.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(first.ReleaseMutex("nobody"), EOSSTS_FAILURE);
    step = 2;
    thread.join();
}

TEST_F(SyncTest, GroupWaitSeesAMemberOfAnotherProcess) {
    const std::string group = UniqueName("group");
    const std::string mine = UniqueName("Mine"), theirs = UniqueName("Theirs"), done = UniqueName("Done");
    COsSync member, finished;
    ASSERT_EQ(member.CreateEvent(mine.c_str(), group.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(finished.CreateEvent(done.c_str()), EOSSTS_SUCCESS);
    Helper helper({"syncjoin", m_dir.str(), group, theirs, done});
    // The helper joins at its own pace; each wait reads the group afresh.
    char fired[OS_PATH_SIZE] = {};
    EOSSTS status = EOSSTS_TIMEOUT;
    for (int i = 0; i < 600 && status == EOSSTS_TIMEOUT; ++i) status = member.WaitEvent(100, fired, sizeof(fired));
    EXPECT_EQ(status, EOSSTS_SUCCESS);
    EXPECT_EQ(fired, theirs);
    finished.SetEvent();
    EXPECT_EQ(helper.Join(), 0);
    // Gone from the group with its process: nothing left to fire.
    EXPECT_EQ(member.WaitEvent(0), EOSSTS_TIMEOUT);
}

TEST_F(SyncTest, AGroupHoldsEightMembersAndFreesSlotsOnClose) {
    const std::string group = UniqueName("group");
    COsSync members[OS_SYNC_GROUP_MEMBERS + 1];
    std::vector<std::string> names;
    for (int i = 0; i <= OS_SYNC_GROUP_MEMBERS; ++i) names.push_back(UniqueName("M"));
    for (int i = 0; i < OS_SYNC_GROUP_MEMBERS; ++i)
        ASSERT_EQ(members[i].CreateEvent(names[i].c_str(), group.c_str()), EOSSTS_SUCCESS) << i;
    EXPECT_EQ(members[OS_SYNC_GROUP_MEMBERS].CreateEvent(names.back().c_str(), group.c_str()), EOSSTS_FAILURE);
    members[3].CloseEvent();
    EXPECT_EQ(members[OS_SYNC_GROUP_MEMBERS].CreateEvent(names.back().c_str(), group.c_str()), EOSSTS_SUCCESS);
}

TEST_F(SyncTest, GroupNamesArePlainFileNamesAndTheFileIsNoLink) {
    const char* refused[] = {"..", ".", "a/b", "a\\b", "c:x"};
    for (const char* group : refused) {
        COsSync event;
        EXPECT_EQ(event.CreateEvent(UniqueName("E").c_str(), group), EOSSTS_FAILURE) << group;
    }
#ifndef _WIN32
    // In a folder every account can write, as the root common directory is,
    // a link planted under the group's name leads nowhere: the target is
    // neither followed nor written.
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all);
    const std::string target = m_dir.str("target");
    std::ofstream(target) << "precious";
    std::filesystem::create_symlink(target, m_dir.str("linked"));
    COsSync event;
    EXPECT_EQ(event.CreateEvent(UniqueName("E").c_str(), "linked"), EOSSTS_FAILURE);
    EXPECT_EQ(std::filesystem::file_size(target), 8u);
#endif
    // A group file too short for the block is made whole, and the group
    // works as any other: a member set is the one the wait names.
    std::ofstream(m_dir.str("short")) << "abc";
    const std::string first = UniqueName("E"), second = UniqueName("E");
    COsSync member, other;
    ASSERT_EQ(member.CreateEvent(first.c_str(), "short"), EOSSTS_SUCCESS);
    ASSERT_EQ(other.CreateEvent(second.c_str(), "short"), EOSSTS_SUCCESS);
    EXPECT_GT(std::filesystem::file_size(m_dir.str("short")), 3u);
    char fired[OS_PATH_SIZE] = {};
    EXPECT_EQ(member.WaitEvent(0, fired, sizeof(fired)), EOSSTS_TIMEOUT);
    ASSERT_EQ(other.SetEvent(), EOSSTS_SUCCESS);
    EXPECT_EQ(member.WaitEvent(0, fired, sizeof(fired)), EOSSTS_SUCCESS);
    EXPECT_EQ(fired, second);
}
