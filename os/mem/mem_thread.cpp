// Per-thread named scratch blocks: a block belongs to a name and a thread,
// and its record name is the key ":name:thread:" with the thread's
// identifier in lower-case hexadecimal.
#define OS_LOG_UNIT "os_cosmemthread"  // the unit name its log lines have always carried
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/mem/mem_impl.h"
#include "os/platform/process.h"
#include "os/platform/thread.h"

namespace {

// Keys fit in this many bytes with their terminator.
constexpr size_t kKeySize = 64;
constexpr uint64_t kMaxRequest = 0xFFFF0000u - OS_MEM_SLACK;

// Splits a record name of the form ":name:hex:"; false for any other form,
// so that one name never matches inside another thread's key.
bool ParseKey(const char* a_szKey, size_t* a_psizetNameLength, uint64_t* a_pu64Thread) {
    if (a_szKey[0] != ':') return false;
    const char* nameEnd = std::strchr(a_szKey + 1, ':');
    if (!nameEnd || nameEnd == a_szKey + 1) return false;
    const char* digits = nameEnd + 1;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    uint64_t thread = 0;
    const char* p = digits;
    for (; *p; ++p) {
        int value;
        if (*p >= '0' && *p <= '9')
            value = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            value = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            value = *p - 'A' + 10;
        else
            break;
        thread = (thread << 4) | static_cast<uint64_t>(value);
    }
    if (p == digits || p - digits > 16 || p[0] != ':' || p[1] != '\0') return false;
    *a_psizetNameLength = static_cast<size_t>(nameEnd - a_szKey - 1);
    *a_pu64Thread = thread;
    return true;
}

bool KeyHasName(const char* a_szKey, const char* a_szName) {
    size_t length = 0;
    uint64_t thread = 0;
    return ParseKey(a_szKey, &length, &thread) && length == std::strlen(a_szName) &&
           std::strncmp(a_szKey + 1, a_szName, length) == 0;
}

}  // namespace

void* COsMem::OsMemAllocThreadSafe(const char* a_szName, uint64_t a_u64Bytes, const char* a_szFile, int a_iLine,
                                   uint32_t a_u32Flag) {
    const char* problem = nullptr;
    char key[kKeySize] = {};
    if (!m_posmemimpl)
        problem = "mem>>> m_posmemimpl is null...";
    else if (!a_szName || !a_szName[0])
        problem = "mem>>> a_szName is null or an empty string...";
    else if (a_u64Bytes == 0)
        problem = "mem>>> a_u64Bytes is 0...";
    else if (a_u32Flag != OS_LOG_MEMORY && a_u32Flag != OS_LOG_MEMORYVIRTUAL)
        problem = "mem>>> a_eoslogflag must be normal or virtual...";
    else if (std::strchr(a_szName, ':'))
        problem = "mem>>> thread-safe names can't have colons in them...";
    else if (a_u64Bytes > kMaxRequest)
        // Cutting the size to 32 bits would hand back a block smaller than asked.
        problem = "mem>>> a_u64Bytes is too large...";
    else if (std::snprintf(key, sizeof(key), ":%s:%" PRIx64 ":", a_szName, osplat::ThreadId()) >=
             static_cast<int>(sizeof(key)))
        // A cut key could name another thread's block.
        problem = "mem>>> a_szName is too long...";
    if (problem) {
        OSLOG(OS_LOG_ASSERT, "%s", problem);
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        return nullptr;
    }

    COsMemImpl* impl = m_posmemimpl;
    OsSpinLockAcquire(&impl->m_lock);
    OsMemEntry* old = Manage(key, nullptr, nullptr, EOSMEMTRACKER_FINDNAME);
    if (old && uint64_t{old->m_u32Size} >= a_u64Bytes + OS_MEM_SLACK) {
        void* kept = old->m_pvAddress;
        OsSpinLockRelease(&impl->m_lock);
        return kept;
    }
    void* oldBlock = old ? old->m_pvAddress : nullptr;
    uint32_t oldSize = old ? old->m_u32Size : 0;

    void* block = OsMemAlloc(static_cast<size_t>(a_u64Bytes), a_szFile, a_iLine, a_u32Flag, false, key);
    if (!block) {
        OSLOG(OS_LOG_ASSERT, "Alloc failed...");
        OsSpinLockRelease(&impl->m_lock);
        return nullptr;
    }
    if (oldBlock) {
        std::memcpy(block, oldBlock, oldSize);
        OsMemFree(oldBlock, a_szFile, a_iLine, a_u32Flag, false);
    }
    OsMemEntry* entry = Manage(block, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
    if (entry)
        std::snprintf(entry->m_szName, sizeof(entry->m_szName), "%s", key);
    else
        OSLOG(OS_LOG_ASSERT, "Manage failed while trying to grow thread-safe memory...");
    OsSpinLockRelease(&impl->m_lock);
    return block;
}

void COsMem::OsMemFreeThreadSafe(const char* a_szName, const char* a_szFile, int a_iLine, uint32_t a_u32Flag) {
    const char* problem = nullptr;
    if (!m_posmemimpl)
        problem = "mem>>> m_posmemimpl is null...";
    else if (a_szName && std::strchr(a_szName, ':'))
        problem = "mem>>> thread-safe names can't have colons in them...";
    if (problem) {
        OSLOG(OS_LOG_ASSERT, "%s", problem);
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        return;
    }

    COsMemImpl* impl = m_posmemimpl;
    OsSpinLockAcquire(&impl->m_lock);
    if (a_szName && a_szName[0]) {
        for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot) {
            void* block = impl->m_apvTable[slot];
            const OsMemEntry& entry = impl->m_aosmementry[slot];
            if (block && entry.m_eosmemtype != EOSMEMTYPE_MEMORYMAP && KeyHasName(entry.m_szName, a_szName))
                OsMemFree(block, a_szFile, a_iLine, a_u32Flag, false);
        }
    }
    // Reclaim the blocks of threads that have ended.
    for (int32_t slot = 0; slot < OS_MEM_TABLE_SIZE; ++slot) {
        void* block = impl->m_apvTable[slot];
        const OsMemEntry& entry = impl->m_aosmementry[slot];
        if (!block || entry.m_eosmemtype == EOSMEMTYPE_MEMORYMAP || entry.m_szName[0] != ':') continue;
        size_t length = 0;
        uint64_t thread = 0;
        if (ParseKey(entry.m_szName, &length, &thread) && thread != 0 && !osplat::ThreadExists(thread))
            OsMemFree(block, a_szFile, a_iLine, a_u32Flag, false);
    }
    OsSpinLockRelease(&impl->m_lock);
}
