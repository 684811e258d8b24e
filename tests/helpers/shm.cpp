// Second-process modes for the sync objects and shared memory tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "helpers/helper_command.h"
#include "os/mem/mem.h"
#include "os/platform/process.h"
#include "os/sync/sync.h"

namespace {

std::string s_groupFolder;

bool GroupFolder(char* a_szFolder, size_t a_sizetFolder) {
    if (s_groupFolder.empty() || s_groupFolder.size() >= a_sizetFolder) return false;
    std::memcpy(a_szFolder, s_groupFolder.c_str(), s_groupFolder.size() + 1);
    return true;
}

uint32_t Ms(const char* a_sz) { return static_cast<uint32_t>(std::strtoul(a_sz, nullptr, 10)); }

// Sets the named event, which the test created; 0 when done.
int SetNamed(const char* a_szName) {
    COsSync event;
    if (event.OpenEvent(a_szName) != EOSSTS_SUCCESS) return 10;
    return event.SetEvent() == EOSSTS_SUCCESS ? 0 : 11;
}

// syncset NAME: opens the event NAME and sets it.
int SyncSet(int argc, char** argv) {
    if (argc < 3) return 2;
    return SetNamed(argv[2]);
}

// syncwait NAME MS: creates or opens the event NAME and waits for it; the
// exit code is the wait's status.
int SyncWait(int argc, char** argv) {
    if (argc < 4) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsSync event;
    if (event.CreateEvent(argv[2]) != EOSSTS_SUCCESS) return 10;
    return static_cast<int>(event.WaitEvent(Ms(argv[3])));
}

// syncpingpong PING PONG COUNT: waits for PING and answers with PONG, COUNT
// times, for the round-trip benchmark.
int SyncPingPong(int argc, char** argv) {
    if (argc < 5) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsSync ping, pong;
    if (ping.OpenEvent(argv[2]) != EOSSTS_SUCCESS || pong.OpenEvent(argv[3]) != EOSSTS_SUCCESS) return 10;
    long count = std::atol(argv[4]);
    for (long i = 0; i < count; ++i) {
        if (ping.WaitEvent(30000) != EOSSTS_SUCCESS) return 11;
        if (pong.SetEvent() != EOSSTS_SUCCESS) return 12;
    }
    return 0;
}

// syncabandon MUTEX READY: takes the mutex MUTEX, sets the event READY and
// ends without releasing it.
int SyncAbandon(int argc, char** argv) {
    if (argc < 4) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    auto* mutex = new COsSync;  // never closed: the mutex must die with us
    if (mutex->OpenMutex(argv[2]) != EOSSTS_SUCCESS) return 10;
    if (mutex->WaitMutex(30000) != EOSSTS_SUCCESS) return 11;
    if (SetNamed(argv[3]) != 0) return 12;
    std::fflush(nullptr);
    std::_Exit(0);
}

// synccreate NAME: creates the event NAME and dies holding it.
int SyncCreate(int argc, char** argv) {
    if (argc < 3) return 2;
    auto* event = new COsSync;  // never closed
    if (event->CreateEvent(argv[2]) != EOSSTS_SUCCESS) return 10;
    std::fflush(nullptr);
    std::_Exit(0);
}

// syncpid FILE READY MS: writes its process id into FILE, sets READY and
// sleeps MS milliseconds.
int SyncPid(int argc, char** argv) {
    if (argc < 5) return 2;
    FILE* file = std::fopen(argv[2], "w");
    if (!file) return 10;
    std::fprintf(file, "%llu", static_cast<unsigned long long>(osplat::ProcessId()));
    std::fclose(file);
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    if (SetNamed(argv[3]) != 0) return 11;
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms(argv[4])));
    return 0;
}

// syncjoin FOLDER GROUP NAME DONE: creates the event NAME in GROUP (files in
// FOLDER), sets it, and stays in the group until the event DONE is set.
int SyncJoin(int argc, char** argv) {
    if (argc < 6) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    s_groupFolder = argv[2];
    OsSyncSetGroupFolderHook(GroupFolder);
    COsSync done;
    if (done.OpenEvent(argv[5]) != EOSSTS_SUCCESS) return 10;
    COsSync member;
    if (member.CreateEvent(argv[4], argv[3]) != EOSSTS_SUCCESS) return 11;
    if (member.SetEvent() != EOSSTS_SUCCESS) return 12;
    return done.WaitEvent(30000) == EOSSTS_SUCCESS ? 0 : 13;
}

// syncprobe KIND NAME MS CREATE [FOLDER GROUP]: opens (CREATE 0) or creates
// (CREATE 1) the event (KIND e) or mutex (KIND m) NAME, in GROUP when given,
// waits MS milliseconds for it and prints "<open status> <wait status>"; a
// mutex it took is released again.
int SyncProbe(int argc, char** argv) {
    if (argc < 6) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const bool event = argv[2][0] == 'e';
    const bool create = argv[5][0] == '1';
    const char* group = nullptr;
    if (argc >= 8) {
        s_groupFolder = argv[6];
        OsSyncSetGroupFolderHook(GroupFolder);
        group = argv[7];
    }
    COsSync object;
    EOSSTS opened = event ? (create ? object.CreateEvent(argv[3], group) : object.OpenEvent(argv[3]))
                          : (create ? object.CreateMutex(argv[3], group) : object.OpenMutex(argv[3]));
    int waited = -1;
    if (opened == EOSSTS_SUCCESS) {
        waited = static_cast<int>(event ? object.WaitEvent(Ms(argv[4])) : object.WaitMutex(Ms(argv[4])));
        if (!event && (waited == EOSSTS_SUCCESS || waited == EOSSTS_ABANDONED)) object.ReleaseMutex(argv[3]);
    }
    std::printf("%d %d\n", static_cast<int>(opened), waited);
    return 0;
}

}  // namespace

TEST_HELPER_COMMAND(syncprobe, SyncProbe);
TEST_HELPER_COMMAND(syncset, SyncSet);
TEST_HELPER_COMMAND(syncwait, SyncWait);
TEST_HELPER_COMMAND(syncpingpong, SyncPingPong);
TEST_HELPER_COMMAND(syncabandon, SyncAbandon);
TEST_HELPER_COMMAND(syncpid, SyncPid);
TEST_HELPER_COMMAND(synccreate, SyncCreate);
TEST_HELPER_COMMAND(syncjoin, SyncJoin);

namespace {

// shmread PATH COUNT: maps the file PATH as OsMemSharedAlloc opens it and
// prints its first COUNT bytes.
int ShmRead(int argc, char** argv) {
    if (argc < 4) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);
    auto* view = static_cast<char*>(
        mem.OsMemSharedAlloc(OS_SHAREDALLOC_OPEN, argv[2], 0, 0, -1, OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__));
    if (!view) return 10;
    std::fwrite(view, 1, std::strtoul(argv[3], nullptr, 10), stdout);
    mem.OsMemFree(view, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    return 0;
}

// shmhold PATH TEXT READY DONE: shares 8192 bytes through a link document in
// the temporary file PATH, writes TEXT there, sets READY and keeps it all
// until DONE is set.
int ShmHold(int argc, char** argv) {
    if (argc < 6) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);
    mem.OsMemSetSharedModeSilent(OS_SHAREDMODE_MAPPAGEFILEASNEEDED, __FILE__, __LINE__);
    auto* view = static_cast<char*>(mem.OsMemSharedAlloc(OS_SHAREDALLOC_TEMPORARY, argv[2], 8192, 0, 8192,
                                                         OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__));
    if (!view) return 10;
    std::memcpy(view, argv[3], std::strlen(argv[3]));
    COsSync done;
    if (done.OpenEvent(argv[5]) != EOSSTS_SUCCESS) return 11;
    if (SetNamed(argv[4]) != 0) return 12;
    EOSSTS status = done.WaitEvent(60000);
    mem.OsMemFree(view, __FILE__, __LINE__, OS_LOG_MEMORY, true);
    return status == EOSSTS_SUCCESS ? 0 : 13;
}

}  // namespace

TEST_HELPER_COMMAND(shmread, ShmRead);
TEST_HELPER_COMMAND(shmhold, ShmHold);
