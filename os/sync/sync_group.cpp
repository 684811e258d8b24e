// Sync groups: up to eight named objects listed in a small shared file in the
// root common directory, so that one wait covers them all. The file sits in a
// folder every account can write, so it is opened without following links and
// read with every name bounded; a byte-range lock past the block, which the
// system frees when its holder dies, guards every read and change. Another
// account may hold that lock or cut the file: taking the lock is a bounded
// number of tries, and the block is only ever copied in and out, so a cut
// file gives a failure, never a fault.
#define OS_LOG_UNIT "os_cossync"  // the unit name its log lines have always carried
#include <atomic>
#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/clock.h"
#include "os/string/sstr.h"
#include "os/sync/sync_impl.h"

namespace {

std::atomic<PFNOSSYNCGROUPFOLDER> s_pfnFolder{nullptr};

constexpr uint64_t kBlockSize = sizeof(OsSyncGroupBlock);
// The guard byte lies just past the block.
constexpr uint64_t kGuardOffset = kBlockSize;
// Tries at the guard byte, 1 ms apart: its holders keep it for a moment only.
constexpr int kLockTries = 200;

// One plain file name: no folder, no way up, no stream.
bool PlainName(const char* a_szGroup) {
    if (!a_szGroup[0] || std::strcmp(a_szGroup, ".") == 0 || std::strcmp(a_szGroup, "..") == 0) return false;
    return std::strpbrk(a_szGroup, "/\\:") == nullptr;
}

class GroupLock {
public:
    explicit GroupLock(osplat::MapFile* a_pfile) : m_pfile(a_pfile), m_bHeld(false) {
        for (int attempt = 0; attempt < kLockTries && !m_bHeld; ++attempt) {
            m_bHeld = osplat::MapFileLock(m_pfile, kGuardOffset, 1, false);
            if (!m_bHeld) osplat::NativeSleep(1);
        }
    }
    ~GroupLock() {
        if (m_bHeld) osplat::MapFileUnlock(m_pfile, kGuardOffset, 1);
    }
    GroupLock(const GroupLock&) = delete;
    GroupLock& operator=(const GroupLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    osplat::MapFile* m_pfile;
    bool m_bHeld;
};

// The shared block into the private copy, each name cut to its field; false
// when the file was cut under us.
bool Refresh(COsSyncImpl* a_pimpl) {
    OsSyncGroupBlock* copy = a_pimpl->m_posgroupCopy;
    if (!osplat::MapViewCopy(copy, a_pimpl->m_posgroup, sizeof(OsSyncGroupBlock))) {
        std::memset(copy, 0, sizeof(OsSyncGroupBlock));
        return false;
    }
    for (auto& name : copy->aszName) name[OS_PATH_SIZE - 1] = '\0';
    return true;
}

// One slot of the shared block: its mark and its name.
bool WriteSlot(COsSyncImpl* a_pimpl, int32_t a_i32Slot, uint32_t a_u32InUse, const char* a_szName) {
    char name[OS_PATH_SIZE] = {};
    std::memcpy(name, a_szName, std::strlen(a_szName));
    OsSyncGroupBlock* block = a_pimpl->m_posgroup;
    return osplat::MapViewCopy(block->aszName[a_i32Slot], name, OS_PATH_SIZE) &&
           osplat::MapViewCopy(&block->au32InUse[a_i32Slot], &a_u32InUse, sizeof(a_u32InUse));
}

void Unmap(COsSyncImpl* a_pimpl) {
    if (a_pimpl->m_posgroup) osplat::MapViewRelease(a_pimpl->m_posgroup, kBlockSize);
    if (a_pimpl->m_pgroupsection) osplat::MapSectionClose(a_pimpl->m_pgroupsection);
    if (a_pimpl->m_pgroupfile) osplat::MapFileClose(a_pimpl->m_pgroupfile);
    a_pimpl->m_posgroup = nullptr;
    a_pimpl->m_pgroupsection = nullptr;
    a_pimpl->m_pgroupfile = nullptr;
}

enum class Mapped { Yes, No, Foreign };

Mapped Map(COsSyncImpl* a_pimpl) {
    char folder[OS_PATH_SIZE] = {};
    PFNOSSYNCGROUPFOLDER hook = s_pfnFolder.load();
    if (!hook || !hook(folder, sizeof(folder)) || !folder[0]) return Mapped::No;
    char path[OS_PATH_SIZE] = {};
    if (OsFilePathCopy(path, OS_PATH_SIZE, folder) != EOSSTS_SUCCESS ||
        OsFilePathAppend(path, OS_PATH_SIZE, a_pimpl->m_szGroup) != EOSSTS_SUCCESS)
        return Mapped::No;
    a_pimpl->m_pgroupfile = osplat::MapFileOpen(path, osplat::MapOpen::OpenAlways, false, false, nullptr);
    if (!a_pimpl->m_pgroupfile) return Mapped::No;
    GroupLock lock(a_pimpl->m_pgroupfile);
    uint64_t size = 0;
    if (!lock.Held() || !osplat::MapFileSize(a_pimpl->m_pgroupfile, &size)) return Mapped::No;
    // Longer than a block: not a group file.
    if (size > kBlockSize) return Mapped::Foreign;
    // A new file (or one cut short) is made whole, zero-filled, before it is
    // mapped: a view past a file's end faults.
    if (size < kBlockSize && !osplat::MapFileSetSize(a_pimpl->m_pgroupfile, kBlockSize)) return Mapped::No;
    a_pimpl->m_pgroupsection = osplat::MapSectionCreate(a_pimpl->m_pgroupfile, kBlockSize, false, false);
    if (!a_pimpl->m_pgroupsection) return Mapped::No;
    a_pimpl->m_posgroup = static_cast<OsSyncGroupBlock*>(
        osplat::MapViewCreate(a_pimpl->m_pgroupsection, 0, kBlockSize, false, false));
    return a_pimpl->m_posgroup != nullptr ? Mapped::Yes : Mapped::No;
}

void CloseMember(COsSyncImpl* a_pimpl, int32_t a_i32Slot) {
    if (a_pimpl->m_apmember[a_i32Slot]) osplat::SyncClose(a_pimpl->m_apmember[a_i32Slot]);
    a_pimpl->m_apmember[a_i32Slot] = nullptr;
    a_pimpl->m_aszMember[a_i32Slot][0] = '\0';
}

// The member in a slot of the private copy, opened in this process by its
// name (this object's own handle for its own slot); null when it cannot be.
osplat::SyncObject* Member(COsSyncImpl* a_pimpl, int32_t a_i32Slot) {
    const char* name = a_pimpl->m_posgroupCopy->aszName[a_i32Slot];
    if (static_cast<uint64_t>(a_i32Slot) == a_pimpl->m_u64GroupSlot && std::strcmp(name, a_pimpl->m_szName) == 0)
        return a_pimpl->m_phandle;
    if (a_pimpl->m_apmember[a_i32Slot] && std::strcmp(a_pimpl->m_aszMember[a_i32Slot], name) == 0)
        return a_pimpl->m_apmember[a_i32Slot];
    CloseMember(a_pimpl, a_i32Slot);
    if (!name[0]) return nullptr;
    char global[OS_PATH_SIZE + 8] = {};
    OsSyncGlobalName(name, global, sizeof(global));
    // Members may be events or mutexes: the own kind first, then the other.
    const bool event = a_pimpl->m_eossynctype == EOSSYNCTYPE_EVENT;
    osplat::SyncObject* object =
        osplat::SyncOpen(event ? osplat::SyncKind::Event : osplat::SyncKind::Mutex, global);
    if (!object) object = osplat::SyncOpen(event ? osplat::SyncKind::Mutex : osplat::SyncKind::Event, global);
    if (!object) return nullptr;
    a_pimpl->m_apmember[a_i32Slot] = object;
    SStrCpy(a_pimpl->m_aszMember[a_i32Slot], OS_PATH_SIZE, name);
    return object;
}

}  // namespace

void OsSyncSetGroupFolderHook(PFNOSSYNCGROUPFOLDER a_pfnfolder) { s_pfnFolder.store(a_pfnfolder); }

EOSSTS OsSyncGroupJoin(COsSyncImpl* a_pimpl) {
    if (!PlainName(a_pimpl->m_szGroup)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> group name must be a plain file name...<%s>", a_pimpl->m_szGroup);
        return EOSSTS_FAILURE;
    }
    a_pimpl->m_posgroupCopy = static_cast<OsSyncGroupBlock*>(OSMEMALLOC(sizeof(OsSyncGroupBlock)));
    if (!a_pimpl->m_posgroupCopy) {
        OSLOG(OS_LOG_ASSERT, "sync>>> OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    Mapped mapped = Map(a_pimpl);
    if (mapped != Mapped::Yes) {
        if (mapped == Mapped::Foreign)
            OSLOG(OS_LOG_ASSERT, "sync>>> the group file is not a group of ours...<%s>", a_pimpl->m_szGroup);
        OSLOG(OS_LOG_ASSERT, "sync>>> OsMemSharedAlloc failed...<%s> <%s>", a_pimpl->m_szName, a_pimpl->m_szGroup);
        Unmap(a_pimpl);
        return EOSSTS_FAILURE;
    }
    GroupLock lock(a_pimpl->m_pgroupfile);
    OsSyncGroupBlock* copy = a_pimpl->m_posgroupCopy;
    if (!lock.Held() || !Refresh(a_pimpl)) {
        OSLOG(OS_LOG_ASSERT, "sync>>> OsMemSharedAlloc failed...<%s> <%s>", a_pimpl->m_szName, a_pimpl->m_szGroup);
        return EOSSTS_FAILURE;
    }
    if (copy->u64Size == 0) {
        copy->u64Size = kBlockSize;
        if (!osplat::MapViewCopy(&a_pimpl->m_posgroup->u64Size, &copy->u64Size, sizeof(copy->u64Size))) {
            OSLOG(OS_LOG_ASSERT, "sync>>> OsMemSharedAlloc failed...<%s> <%s>", a_pimpl->m_szName,
                  a_pimpl->m_szGroup);
            return EOSSTS_FAILURE;
        }
    }
    if (copy->u64Size < kBlockSize) {
        OSLOG(OS_LOG_ASSERT, "sync>>> mismatch detected in OsSyncGroup...%d < %d", static_cast<int>(copy->u64Size),
              static_cast<int>(kBlockSize));
        return EOSSTS_FAILURE;
    }
    for (int32_t slot = 0; slot < OS_SYNC_GROUP_MEMBERS; ++slot) {
        if (copy->au32InUse[slot] != 0) continue;
        if (!WriteSlot(a_pimpl, slot, 1, a_pimpl->m_szName)) {
            OSLOG(OS_LOG_ASSERT, "sync>>> OsMemSharedAlloc failed...<%s> <%s>", a_pimpl->m_szName,
                  a_pimpl->m_szGroup);
            return EOSSTS_FAILURE;
        }
        a_pimpl->m_u64GroupSlot = static_cast<uint64_t>(slot);
        Refresh(a_pimpl);
        return EOSSTS_SUCCESS;
    }
    OSLOG(OS_LOG_ASSERT, "sync>>> m_possyncgroupShared is full...<%s> <%s>", a_pimpl->m_szName, a_pimpl->m_szGroup);
    return EOSSTS_FAILURE;
}

void OsSyncGroupLeave(COsSyncImpl* a_pimpl) {
    if (a_pimpl->m_posgroup && a_pimpl->m_pgroupfile && a_pimpl->m_i32Ready) {
        GroupLock lock(a_pimpl->m_pgroupfile);
        const int32_t slot = static_cast<int32_t>(a_pimpl->m_u64GroupSlot);
        if (lock.Held() && slot < OS_SYNC_GROUP_MEMBERS && a_pimpl->m_posgroupCopy && Refresh(a_pimpl) &&
            std::strcmp(a_pimpl->m_posgroupCopy->aszName[slot], a_pimpl->m_szName) == 0)
            WriteSlot(a_pimpl, slot, 0, "");
    }
    for (int32_t slot = 0; slot < OS_SYNC_GROUP_MEMBERS; ++slot) CloseMember(a_pimpl, slot);
    Unmap(a_pimpl);
    if (a_pimpl->m_posgroupCopy) OSMEMFREE(a_pimpl->m_posgroupCopy);
    a_pimpl->m_posgroupCopy = nullptr;
}

EOSSTS OsSyncGroupMembers(COsSyncImpl* a_pimpl, osplat::SyncObject** a_ppobjects, int32_t* a_pi32Slot,
                          uint32_t* a_pu32Count) {
    {
        GroupLock lock(a_pimpl->m_pgroupfile);
        if (!lock.Held() || !Refresh(a_pimpl)) {
            OSLOG(OS_LOG_ASSERT, "sync>>> failed to find event or mutex (this should be impossible)...");
            return EOSSTS_FAILURE;
        }
    }
    uint32_t count = 0;
    for (int32_t slot = 0; slot < OS_SYNC_GROUP_MEMBERS; ++slot) {
        if (a_pimpl->m_posgroupCopy->au32InUse[slot] == 0) {
            CloseMember(a_pimpl, slot);
            continue;
        }
        // A member whose holders are all gone no longer exists: nothing to wait on.
        osplat::SyncObject* object = Member(a_pimpl, slot);
        if (!object) continue;
        a_ppobjects[count] = object;
        a_pi32Slot[count] = slot;
        ++count;
    }
    if (count == 0) {
        a_ppobjects[0] = a_pimpl->m_phandle;
        a_pi32Slot[0] = -1;
        count = 1;
    }
    *a_pu32Count = count;
    return EOSSTS_SUCCESS;
}

osplat::SyncObject* OsSyncGroupFind(COsSyncImpl* a_pimpl, const char* a_szName) {
    {
        GroupLock lock(a_pimpl->m_pgroupfile);
        if (!lock.Held() || !Refresh(a_pimpl)) return nullptr;
    }
    for (int32_t slot = 0; slot < OS_SYNC_GROUP_MEMBERS; ++slot)
        if (a_pimpl->m_posgroupCopy->au32InUse[slot] != 0 &&
            std::strcmp(a_pimpl->m_posgroupCopy->aszName[slot], a_szName) == 0)
            return Member(a_pimpl, slot);
    return nullptr;
}
