// The lines the sync objects log, word for word: support staff search the
// log for these texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
#include <sys/file.h>
#include <unistd.h>
#endif

#include "sync_support.h"
#include "tests/support/log_capture.h"

using synctest::SyncTest;
using synctest::UniqueName;
using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

// Puts sync objects into one wrong state after another and compares what each call logs with the
// exact text expected, then does the same for the trace lines of ordinary steps. A case pairs a
// call with its lines, and ExpectEachLogs checks the call against the LogCapture set up at the top
// of the test. The cases share a few objects, so each relies on the state the earlier ones leave:
// one event and one mutex stay open, while every create or open on the spare object must fail to
// keep it unused. Group files are planted in the test's own temporary folder.
TEST_F(SyncTest, EachFailureLogsItsOwnText) {
    // At level 0 a failed open logs its error line alone; the test below captures at level 1 and
    // gets the trace line before it as well.
    LogCapture log(0);
    const std::string name = UniqueName("Msg");
    const std::string group = UniqueName("group");
    COsSync event, mutex, unnamed, spare;
    ASSERT_EQ(event.CreateEvent(name.c_str()), EOSSTS_SUCCESS);
    // No case may succeed in taking this mutex: the one that releases a mutex not taken needs it
    // free.
    ASSERT_EQ(mutex.CreateMutex((name + "m").c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(unnamed.CreateEvent(nullptr), EOSSTS_SUCCESS);
    COsSync detached;
    // The pointer is kept so that it can be put back at the end, before the destructor runs.
    COsSyncImpl* saved = detached.m_possyncimpl;
    detached.m_possyncimpl = nullptr;
    // Eight bytes starting with 0x64, which is 100 when read low byte first: the 100 in the
    // expected "100 < 2128". The length is passed because the text holds zero bytes, and streaming
    // it as a C string would stop after the first byte.
    std::ofstream(m_dir.str("small"), std::ios::binary).write("\x64\0\0\0\0\0\0\0", 8);
    // Never filled: it only supplies a non-null pointer to go with the size 0.
    char out[OS_PATH_SIZE];
    const std::string mutexName = name + "m";
    // The order matters where a case needs an object untouched by those before it. A %p in an
    // expected line stands as it is, since the address differs from run to run.
    const std::vector<MessageCase> cases = {
        {"no implementation", [&] { EXPECT_EQ(detached.SetEvent(), EOSSTS_FAILURE); },
         {"A sync>>> m_possyncimpl is null..."}},
        {"group without a name", [&] { EXPECT_EQ(spare.CreateEvent("", group.c_str()), EOSSTS_FAILURE); },
         {"A sync>>> cannot specify a group for an unnamed event..."}},
        {"mutex without a name", [&] { EXPECT_EQ(spare.CreateMutex(nullptr), EOSSTS_FAILURE); },
         {"A sync>>> a mutex must have a name..."}},
        {"create twice", [&] { EXPECT_EQ(event.CreateEvent("other"), EOSSTS_FAILURE); },
         {"A sync>>> this object is already in use..."}},
        {"open twice", [&] { EXPECT_EQ(event.OpenEvent("other"), EOSSTS_FAILURE); },
         {"A sync>>> this object is already in use..."}},
        {"open without a name", [&] { EXPECT_EQ(spare.OpenEvent(""), EOSSTS_FAILURE); },
         {"A sync>>> a_szName is null or empty..."}},
        {"open of an unknown event", [&] { EXPECT_EQ(spare.OpenEvent((name + "x").c_str()), EOSSTS_NOTFOUND); },
         {"E sync>>> CreateEvent failed..."}},
        {"open of an unknown mutex", [&] { EXPECT_EQ(spare.OpenMutex((name + "x").c_str()), EOSSTS_NOTFOUND); },
         {"E sync>>> CreateMutex failed..."}},
        {"create under a mutex's name", [&] { EXPECT_EQ(spare.CreateEvent(mutexName.c_str()), EOSSTS_FAILURE); },
         {"E sync>>> CreateEvent failed..."}},
        {"event wait on a mutex", [&] { EXPECT_EQ(mutex.WaitEvent(0), EOSSTS_FAILURE); },
         {"A sync>>> sync type isn't an event...2"}},
        {"mutex wait on an event", [&] { EXPECT_EQ(event.WaitMutex(0), EOSSTS_FAILURE); },
         {"A sync>>> sync type isn't a mutex...1"}},
        {"event close of a mutex", [&] { EXPECT_EQ(mutex.CloseEvent(), EOSSTS_FAILURE); },
         {"A sync>>> not an event...2"}},
        {"mutex close of an event", [&] { EXPECT_EQ(event.CloseMutex(), EOSSTS_FAILURE); },
         {"A sync>>> sync type isn't a mutex...1"}},
        {"name out of size 0", [&] { EXPECT_EQ(event.WaitEvent(0, out, 0), EOSSTS_FAILURE); },
         {"A sync>>> a_sizetName is 0 with a non-null a_szName..."}},
        {"wait before create", [&] { EXPECT_EQ(spare.WaitEvent(0), EOSSTS_FAILURE); },
         {"A sync>>> must create/open first..."}},
        {"set before create", [&] { EXPECT_EQ(spare.SetEvent(), EOSSTS_FAILURE); },
         {"A sync>>> must create/open first..."}},
        {"reset before create", [&] { spare.ResetEvent(); }, {"A sync>>> must create/open first..."}},
        {"watch before create", [&] { EXPECT_EQ(spare.WatchProcessEvent(1), EOSSTS_FAILURE); },
         {"E sync>>> must create event or mutex first..."}},
        {"mutex from another thread",
         [&] { std::thread([&] { EXPECT_EQ(mutex.WaitMutex(0), EOSSTS_FAILURE); }).join(); },
         {"E sync>>> a mutex can only be used in the thread that created it...%p != %p"}},
        {"release without a name", [&] { EXPECT_EQ(mutex.ReleaseMutex(""), EOSSTS_FAILURE); },
         {"A sync>>> a_szName is null..."}},
        {"release of another name", [&] { EXPECT_EQ(mutex.ReleaseMutex("nobody"), EOSSTS_FAILURE); },
         {"E sync>>> mutex not found...<nobody>"}},
        {"release of a mutex not taken", [&] { EXPECT_EQ(mutex.ReleaseMutex(mutexName.c_str()), EOSSTS_FAILURE); },
         {"E sync>>> ReleaseMutex failed...<" + mutexName + ">"}},
        {"watch of an impossible handle",
         [&] { EXPECT_EQ(event.WatchProcessEvent(77, reinterpret_cast<void*>(intptr_t{-1})), EOSSTS_FAILURE); },
         {"E sync>>> OpenProcess failed...77"}},
        {"group name with a folder", [&] { EXPECT_EQ(spare.CreateEvent("e", "a/b"), EOSSTS_FAILURE); },
         {"A sync>>> group name must be a plain file name...<a/b>"}},
        {"group block too small", [&] { EXPECT_EQ(spare.CreateEvent(UniqueName("E").c_str(), "small"), EOSSTS_FAILURE); },
         {"A sync>>> mismatch detected in OsSyncGroup...100 < 2128"}},
        {"group without its folder",
         [&] {
             // The hook is away for this one call and comes back at once, because the group cases
             // further down need the folder again. The check between is an EXPECT, so a failure
             // there still reaches the line that restores it.
             OsSyncSetGroupFolderHook(nullptr);
             EXPECT_EQ(spare.CreateEvent("e", "g"), EOSSTS_FAILURE);
             OsSyncSetGroupFolderHook(synctest::GroupFolder);
         },
         {"A sync>>> OsMemSharedAlloc failed...<e> <g>"}},
    };
    ExpectEachLogs(log, cases, true);

    // A group file longer than a block is nobody's group.
    std::ofstream(m_dir.str("big"), std::ios::binary) << std::string(5000, 'x');
    // Kept in a variable because the second expected line repeats the member's name.
    const std::string bigMember = UniqueName("Big");
    // Two lines for one call: the first tells why the file is refused, the second which member and
    // group failed because of it.
    ExpectEachLogs(log,
                   {{"group file too long", [&] { EXPECT_EQ(spare.CreateEvent(bigMember.c_str(), "big"), EOSSTS_FAILURE); },
                     {"A sync>>> the group file is not a group of ours...<big>",
                      "A sync>>> OsMemSharedAlloc failed...<" + bigMember + "> <big>"}}},
                   true);
#if !defined(_WIN32)
    // A file at the name that is no record and that someone holds.
    const std::string planted = UniqueName("Planted");
    // The path must be the one the name "planted" maps to; otherwise the create would miss the
    // file and succeed.
    const std::string plantedPath = "/dev/shm/zrn." + planted;
    // Closed at once and left empty, so there is no record in it to recognise.
    std::ofstream(plantedPath).close();
    FILE* holder = std::fopen(plantedPath.c_str(), "r");
    ASSERT_NE(holder, nullptr);
    // The lock belongs to this open file, not to the process, so another open of the same path
    // conflicts with it even from within this test. It lasts until the fclose below.
    ASSERT_EQ(::flock(::fileno(holder), LOCK_SH), 0);
    // The same file gives two results: a create fails, while an open reports that nothing was
    // found. The log shows the name with its Global prefix although the caller gave none.
    ExpectEachLogs(log,
                   {{"planted file at the name", [&] { EXPECT_EQ(spare.CreateEvent(planted.c_str()), EOSSTS_FAILURE); },
                     {"A sync>>> the file at the name is not an object of ours...<Global\\" + planted + ">",
                      "E sync>>> CreateEvent failed..."}},
                    {"planted file opened", [&] { EXPECT_EQ(spare.OpenMutex(planted.c_str()), EOSSTS_NOTFOUND); },
                     {"A sync>>> the file at the name is not an object of ours...<Global\\" + planted + ">",
                      "E sync>>> CreateMutex failed..."}}},
                   true);
    // Closing drops the lock. The file is then removed by hand, since /dev/shm outlives the
    // process.
    std::fclose(holder);
    ::unlink(plantedPath.c_str());
#endif

    // The ninth member of a group.
    COsSync members[OS_SYNC_GROUP_MEMBERS];
    // These stay open during the next check, as closing one would free its slot. The group can
    // have a fixed name because its file lies in this test's own folder; event names are visible
    // to the whole machine and must be unique.
    for (auto& member : members) ASSERT_EQ(member.CreateEvent(UniqueName("M").c_str(), "full"), EOSSTS_SUCCESS);
    ExpectEachLogs(log,
                   {{"ninth member", [&] { EXPECT_EQ(spare.CreateEvent("ninth", "full"), EOSSTS_FAILURE); },
                     {"A sync>>> m_possyncgroupShared is full...<ninth> <full>"}}},
                   true);
    // Restored so that the destructor finds the implementation the object was built with.
    detached.m_possyncimpl = saved;
}

// One object goes through all three steps, so the order is fixed: the open would be refused as
// already in use if the close had not come first. An unnamed object shows as null in the create
// line and as empty brackets in the close line.
TEST_F(SyncTest, TracedStepsLogTheirLines) {
    LogCapture log(1);
    COsSync event;
    const std::vector<MessageCase> cases = {
        {"create", [&] { EXPECT_EQ(event.CreateEvent(nullptr), EOSSTS_SUCCESS); }, {". sync>>> Create(Event,null,null)"}},
        {"close", [&] { EXPECT_EQ(event.CloseEvent(), EOSSTS_SUCCESS); }, {". sync>>> Close...%p ()"}},
        {"open", [&] { EXPECT_EQ(event.OpenMutex("zrntest.none"), EOSSTS_NOTFOUND); },
         {". sync>>> Open(Mutex,zrntest.none)", "E sync>>> CreateMutex failed..."}},
    };
    ExpectEachLogs(log, cases);
}
