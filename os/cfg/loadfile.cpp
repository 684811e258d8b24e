#define OS_LOG_UNIT "os_cosloadfile"  // the unit name its log lines have always carried
#include <cstring>

#include "os/include/strcase.h"
#include "os/cfg/caller_impl.h"
#include "os/cfg/fileread_impl.h"
#include "os/log/log.h"
#include "os/platform/error.h"

namespace {

// Number of the first entry named like a_szName before the end marker, or 0.
uint32_t Lookup(const OsCfgName* a_ptable, uint32_t a_u32End, const char* a_szName) {
    if (!a_ptable) return 0;
    for (const OsCfgName* e = a_ptable; e->u32Number != a_u32End; ++e)
        if (e->szName && StrEqualNoCase(e->szName, a_szName)) return e->u32Number;
    return 0;
}

}  // namespace

void CfgApplyFileText(COsCfgImpl* a_p, char* a_szText) {
    uint32_t section = 0;
    bool local = false;
    char* line = a_szText;
    while (*line) {
        char* end = line + std::strcspn(line, "\r\n");
        char* next = end;
        while (*next == '\r' || *next == '\n') ++next;
        *end = '\0';
        if (*line == '[') {
            char* name = line + 1;
            name[std::strcspn(name, "]")] = '\0';
            section = Lookup(g_aoscfgsection, 0, name);
            local = false;
            if (section == 0 && a_p->m_ppszLocalData) {
                section = Lookup(a_p->m_plocalsection, OS_CFGLOCAL_BASE, name);
                local = section != 0;
            }
        } else if (*line && *line != ';' && section != 0) {
            char* equals = std::strchr(line, '=');
            if (equals) {
                *equals = '\0';
                char* value = equals + 1;
                while (*value == ' ' || *value == '\t') ++value;
                uint32_t tag = local ? Lookup(a_p->m_plocaltag, OS_CFGLOCAL_BASE, line) : Lookup(g_aoscfgtag, 0, line);
                if (tag != 0) a_p->SetItem(section, tag, value);
            }
        }
        line = next;
    }
}

EOSSTS CfgLoadFile(COsCfgImpl* a_p, char* a_szBuffer, size_t a_sizeBuffer) {
    size_t length = 0;
    EOSSTS status = CfgReadWholeFile(a_p->m_szSharedConfigFilename, a_szBuffer, a_sizeBuffer - 1, &length);
    if (status == EOSSTS_NOTFOUND) return EOSSTS_NOTFOUND;
    if (status != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "ReadFile failed...<%s>", a_p->m_szSharedConfigFilename);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    a_szBuffer[length] = '\0';
    CfgApplyFileText(a_p, a_szBuffer);
    return EOSSTS_SUCCESS;
}
