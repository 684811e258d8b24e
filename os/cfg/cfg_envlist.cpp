// The store's copy of the process environment, as (name, value) pairs.
#define OS_LOG_UNIT "os_cosenv"  // the unit name its log lines have always carried
#include "os/cfg/cfg.h"

#include <cstring>
#include <string>
#include <vector>

#include "os/cfg/cfg_impl.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/env.h"

const OsEnvPair* COsCfg::GetEnvList() {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    COsCfgImpl* impl = m_poscfgimpl;
    if (impl->m_pszEnvBlock) OSMEMFREE(impl->m_pszEnvBlock);
    if (impl->m_penvpairs) OSMEMFREE(impl->m_penvpairs);
    impl->m_pszEnvBlock = nullptr;
    impl->m_penvpairs = nullptr;

    std::vector<std::string> entries = osplat::EnvList();
    size_t total = 0;
    for (const auto& entry : entries) total += entry.size() + 1;
    auto* block = static_cast<char*>(OSMEMALLOC(total + 1));
    auto* pairs = static_cast<OsEnvPair*>(OSMEMALLOC((entries.size() + 1) * sizeof(OsEnvPair)));
    if (!block || !pairs) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        if (block) OSMEMFREE(block);
        if (pairs) OSMEMFREE(pairs);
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
    return pairs;
}
