// The store's copy of the process environment, as (name, value) pairs.
#define OS_LOG_UNIT "os_cosenv"  // the unit name its log lines have always carried
#include "os/cfg/cfg.h"

#include <cstring>
#include <string>
#include <vector>

#include "os/cfg/cfg_impl.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/env.h"

void CfgFreeEnvList(COsCfgImpl* a_poscfgimpl) {
    if (a_poscfgimpl->m_pszEnvBlock) OsMemFree(a_poscfgimpl->m_pszEnvBlock, OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL);
    if (a_poscfgimpl->m_penvpairs) OsMemFree(a_poscfgimpl->m_penvpairs, OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL);
    a_poscfgimpl->m_pszEnvBlock = nullptr;
    a_poscfgimpl->m_penvpairs = nullptr;
}

const OsEnvPair* COsCfg::GetEnvList() {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    COsCfgImpl* impl = m_poscfgimpl;
    CfgFreeEnvList(impl);
    impl->m_pszEnvBlock = nullptr;
    impl->m_penvpairs = nullptr;

    std::vector<std::string> entries = osplat::EnvList();
    size_t total = 0;
    for (const auto& entry : entries) total += entry.size() + 1;
    // Virtual blocks: only those can be made read-only once built.
    auto* block = static_cast<char*>(OsMemAlloc(total + 1, OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL));
    auto* pairs = static_cast<OsEnvPair*>(
        OsMemAlloc((entries.size() + 1) * sizeof(OsEnvPair), OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL));
    if (!block || !pairs) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        if (block) OsMemFree(block, OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL);
        if (pairs) OsMemFree(pairs, OS_LOG_UNIT, __LINE__, OS_LOG_MEMORYVIRTUAL);
        return nullptr;
    }
    char* cursor = block;
    size_t count = 0;
    for (const auto& entry : entries) {
        std::memcpy(cursor, entry.c_str(), entry.size() + 1);
        char* equals = std::strchr(cursor, '=');
        const char* value = cursor + entry.size();  // no '=': empty value
        if (equals) {
            *equals = '\0';
            value = equals + 1;
        }
        if (*cursor) pairs[count++] = OsEnvPair{cursor, value};
        cursor += entry.size() + 1;
    }
    pairs[count] = OsEnvPair{nullptr, nullptr};
    impl->m_pszEnvBlock = block;
    impl->m_penvpairs = pairs;
    OsMemSetAccess(block, EOSMEMACCESS_READONLY);
    OsMemSetAccess(pairs, EOSMEMACCESS_READONLY);
    return pairs;
}
