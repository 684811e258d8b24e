// Sync objects: one event or mutex, unnamed or named machine-wide so that
// every process shares it, optionally a member of a named group of up to
// eight that one wait covers, and optionally watching a process so that a
// wait ends when it dies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/include/types.h"

class COsSyncImpl;

enum EOSSYNCTYPE : int32_t {
    EOSSYNCTYPE_UNDEFINED = 0,
    EOSSYNCTYPE_EVENT = 1,
    EOSSYNCTYPE_MUTEX = 2,
    EOSSYNCTYPE_LAST = 3
};

// Waits without end.
constexpr uint32_t OS_SYNC_INFINITE = 0xFFFFFFFFu;
// Members of one group at most.
constexpr int32_t OS_SYNC_GROUP_MEMBERS = 8;

class COsSync {
public:
    COsSync();
    ~COsSync();
    COsSync(const COsSync&) = delete;
    COsSync& operator=(const COsSync&) = delete;

    // A name null or empty makes an unnamed event; a mutex needs a name. A
    // group (a plain file name in the root common directory) needs a name.
    EOSSTS CreateEvent(const char* a_szName, const char* a_szGroup = nullptr);
    EOSSTS CreateMutex(const char* a_szName, const char* a_szGroup = nullptr);
    // 257 when no object of that name exists.
    EOSSTS OpenEvent(const char* a_szName);
    EOSSTS OpenMutex(const char* a_szName);
    // 0 fired (the name of the object that fired goes to a_szName when
    // given), 5 timed out, 13 the watched process ended or a mutex was
    // abandoned (and is now owned), 1 failed. Time-out in milliseconds.
    EOSSTS WaitEvent(uint32_t a_u32Timeout, char* a_szName = nullptr, size_t a_sizetName = 0);
    EOSSTS WaitMutex(uint32_t a_u32Timeout, char* a_szName = nullptr, size_t a_sizetName = 0);
    EOSSTS SetEvent();
    void ResetEvent();
    // Releases this mutex (its own name) or the group member of that name.
    EOSSTS ReleaseMutex(const char* a_szName);
    // Process id 0 stops watching. A handle given is used as it is and never
    // closed here (Linux: a pidfd).
    EOSSTS WatchProcessEvent(uint64_t a_u64Pid, void* a_pvProcess = nullptr);
    EOSSTS WatchProcessMutex(uint64_t a_u64Pid, void* a_pvProcess = nullptr);
    EOSSTS CloseEvent();
    EOSSTS CloseMutex();
    EOSSYNCTYPE GetType();
    EOSSTS GetName(char* a_szName, size_t a_sizetName);
    EOSSTS GetGroupName(char* a_szGroup, size_t a_sizetGroup);

    COsSyncImpl* m_possyncimpl = nullptr;
};

// Registration point for the folder that holds group files (the root common
// directory, known only to the configuration above): writes it into the
// buffer, false when there is none. Empty until someone registers it; groups
// cannot be used without it.
typedef bool (*PFNOSSYNCGROUPFOLDER)(char* a_szFolder, size_t a_sizetFolder);
void OsSyncSetGroupFolderHook(PFNOSSYNCGROUPFOLDER a_pfnfolder);
