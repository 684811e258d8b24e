#define OS_LOG_UNIT "os_cosregistry"  // the unit name its log lines have always carried
#include <cstring>

#include "os/system/registry.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/registry.h"
#include "os/string/sstr.h"

EOSSTS RegistryGetString(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szKey, char* a_szBuffer, uint32_t a_u32Size,
                         bool a_bKeepSlashes) {
    if (!a_szKey) {
        OSLOG(OS_LOG_ERROR, "bad a_szKey...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szBuffer) {
        OSLOG(OS_LOG_ERROR, "bad a_szBuffer...");
        return EOSSTS_INVALIDARG;
    }
    if (a_eoscfgregistry != EOSCFGREGISTRY_LOCALMACHINE && a_eoscfgregistry != EOSCFGREGISTRY_CURRENTUSER) {
        OSLOG(OS_LOG_ERROR, "bad a_eoscfgregistry...%d", static_cast<int>(a_eoscfgregistry));
        return EOSSTS_INVALIDARG;
    }
    if (a_u32Size == 0) {
        OSLOG(OS_LOG_ERROR, "bad a_szBuffer...");
        return EOSSTS_INVALIDARG;
    }
    a_szBuffer[0] = '\0';

    char keyPath[256];
    // A key cut to fit would name another key: refused instead.
    if (std::strlen(a_szKey) >= sizeof(keyPath)) {
        OSLOG(OS_LOG_ERROR, "bad a_szKey...");
        return EOSSTS_INVALIDARG;
    }
    SStrNcpy(keyPath, sizeof(keyPath), a_szKey, UINT32_MAX);
    if (!a_bKeepSlashes)
        for (char* p = keyPath; *p; ++p)
            if (*p == '/') *p = '\\';
    const char* valueName = nullptr;
    if (char* last = std::strrchr(keyPath, '\\')) {
        *last = '\0';
        valueName = last + 1;
    }

    auto hive = a_eoscfgregistry == EOSCFGREGISTRY_LOCALMACHINE ? osplat::RegistryHive::LocalMachine
                                                                 : osplat::RegistryHive::CurrentUser;
    uint32_t error = 0;
    if (!osplat::RegistryOpenKey(hive, keyPath, &error)) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "RegOpenKeyEx failed...%d <%s>", static_cast<int>(error), keyPath);
        return EOSSTS_INVALIDARG;
    }
    size_t read = 0;
    // One byte stays for the terminator: a value that fills the buffer is refused, not cut.
    bool ok = osplat::RegistryReadValue(hive, keyPath, valueName, a_szBuffer, a_u32Size - 1, &read, &error);
    if (!ok) {
        a_szBuffer[0] = '\0';
        if (OsLogEnabled())
            OSLOG(OS_LOG_INFO, "RegQueryValueEx failed...%d <%s> <%s>", static_cast<int>(error), keyPath,
                  valueName ? valueName : "");
        return EOSSTS_INVALIDARG;
    }
    a_szBuffer[read] = '\0';
    osplat::SetLastError(0);
    return EOSSTS_SUCCESS;
}
