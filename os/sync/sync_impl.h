// The sync object's implementation and the group block shared through a
// file in the root common directory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/include/types.h"
#include "os/platform/sync.h"
#include "os/sync/sync.h"

#include "os/platform/mapping.h"

// The group block as it lies in the group file. The slot marks are non-zero
// while a slot is in use; a system handle would mean nothing in another
// process, so each process opens the members by name.
struct OsSyncGroupBlock {
    uint64_t u64Size;
    uint32_t u32SpinLock;  // kept for the layout; the file lock guards the block
    uint32_t au32InUse[OS_SYNC_GROUP_MEMBERS];
    char aszName[OS_SYNC_GROUP_MEMBERS][OS_PATH_SIZE];
    uint32_t u32Spare;
};
static_assert(sizeof(OsSyncGroupBlock) == 2128);
static_assert(offsetof(OsSyncGroupBlock, au32InUse) == 12);
static_assert(offsetof(OsSyncGroupBlock, aszName) == 44);

constexpr int32_t OS_SYNC_FREE = 0;
constexpr int32_t OS_SYNC_CREATED = 1;
constexpr int32_t OS_SYNC_OPENED = 2;
constexpr int32_t OS_SYNC_UNNAMED = 1;
constexpr int32_t OS_SYNC_NAMED = 2;
constexpr int32_t OS_SYNC_GROUPED = 3;

class COsSyncImpl {
public:
    int32_t m_i32State = OS_SYNC_FREE;
    int32_t m_i32Naming = 0;
    char m_szName[OS_PATH_SIZE] = {};
    char m_szGroup[OS_PATH_SIZE] = {};
    uint64_t m_u64WatchPid = 0;
    uint64_t m_u64Thread = 0;
    EOSSYNCTYPE m_eossynctype = EOSSYNCTYPE_UNDEFINED;
    int32_t m_i32Ready = 0;
    osplat::SyncObject* m_phandle = nullptr;
    osplat::ProcessWatch* m_pwatch = nullptr;
    uint64_t m_u64GroupSlot = 0;
    OsSyncGroupBlock* m_posgroup = nullptr;      // the shared block, mapped
    OsSyncGroupBlock* m_posgroupCopy = nullptr;  // the group as last read
    bool m_bWatchGiven = false;
    // Members of the group opened by this process, by slot, with the name
    // each was opened under (a slot reused for another name is opened anew).
    osplat::SyncObject* m_apmember[OS_SYNC_GROUP_MEMBERS] = {};
    char m_aszMember[OS_SYNC_GROUP_MEMBERS][OS_PATH_SIZE] = {};
    osplat::MapFile* m_pgroupfile = nullptr;
    osplat::MapSection* m_pgroupsection = nullptr;
};

// The machine-wide name of an object: "Global\" in front unless it is there.
void OsSyncGlobalName(const char* a_szName, char* a_szGlobal, size_t a_sizetGlobal);
const char* OsSyncTypeName(int32_t a_i32Type);

// Group membership (sync_group.cpp). Join maps the group file and takes a
// slot; 0 or 1 with the message logged. Leave frees the slot and everything
// the group holds in this process.
EOSSTS OsSyncGroupJoin(COsSyncImpl* a_possyncimpl);
void OsSyncGroupLeave(COsSyncImpl* a_possyncimpl);
// The objects one wait covers, in slot order: the group's members opened by
// name (this object's own handle for its slot); their slots go to a_pi32Slot.
// 0 or 1 with the message logged.
EOSSTS OsSyncGroupMembers(COsSyncImpl* a_possyncimpl, osplat::SyncObject** a_ppobjects, int32_t* a_pi32Slot,
                          uint32_t* a_pu32Count);
// The member of that name (this process's opened copy), or null.
osplat::SyncObject* OsSyncGroupFind(COsSyncImpl* a_possyncimpl, const char* a_szName);
