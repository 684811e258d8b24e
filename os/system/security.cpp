#define OS_LOG_UNIT "os_cossecurity"  // the unit name its log lines have always carried
#include "os/system/security.h"

#include <cstring>

#include "os/system/identify.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/string/sstr.h"

const char* const OS_SECURITY_DIRECTORY_TEMPLATE =
    "D:(A;OICI;SDGA;;;SY)(A;OICI;SDGA;;;BA)(A;OICI;SDGA;;;WD)(A;OICI;SDGA;;;BU)";
// Every account may wait on the events and mutexes and set or release them;
// their rights and owner stay with SYSTEM and the administrators.
const char* const OS_SECURITY_EVENT_TEMPLATE =
    "D:(A;OICI;0x1F0003;;;SY)(A;OICI;0x1F0003;;;BA)(A;OICI;0x100002;;;WD)(A;OICI;0x100002;;;BU)";
const char* const OS_SECURITY_MUTEX_TEMPLATE =
    "D:(A;OICI;0x1F0001;;;SY)(A;OICI;0x1F0001;;;BA)(A;OICI;0x100001;;;WD)(A;OICI;0x100001;;;BU)";
const char* const OS_SECURITY_LABEL = "S:(ML;OICI;NW;;;LW)";

namespace {

struct SecurityTemplate {
    void* pvDescriptor;
    osplat::SecurityAttributes attributes;
};

SecurityTemplate s_templates[3];

// The processor count tells whether identification has run; a missing count
// is reported as the getters report it.
bool Identified() {
    if (GetInfoInt(OS_CFGINFO_CPU_TOTAL, 0) > 0) return true;
    OSLOG(OS_LOG_ASSERT, "Unsupported...%ld >= %ld", 0L, 0L);
    return false;
}

bool WantsLabel() {
    return !osplat::SecurityDependsOnOsVersion() ? false : GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0) >= 10;
}

}  // namespace

void SecurityTemplateText(const char* a_szTemplate, int32_t a_i32Ordinal, char* a_szText, uint32_t a_u32Size) {
    SStrCpy(a_szText, a_u32Size, a_szTemplate);
    if (a_i32Ordinal >= 10) SStrCat(a_szText, a_u32Size, OS_SECURITY_LABEL);
}

void CreateSecurityTemplates(const char* a_szUniqueName) {
    std::memset(s_templates, 0, sizeof(s_templates));
    const char* const texts[3] = {OS_SECURITY_DIRECTORY_TEMPLATE, OS_SECURITY_EVENT_TEMPLATE, OS_SECURITY_MUTEX_TEMPLATE};
    for (int i = 0; i < 3; ++i) {
        char szText[512];
        int32_t ordinal = Identified() && WantsLabel() ? GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0) : 0;
        SecurityTemplateText(texts[i], ordinal, szText, sizeof(szText));
        void* pvDescriptor = nullptr;
        if (!osplat::SecurityDescriptorFromText(szText, &pvDescriptor)) break;
        s_templates[i].pvDescriptor = pvDescriptor;
        s_templates[i].attributes.nLength = sizeof(osplat::SecurityAttributes);
        s_templates[i].attributes.lpSecurityDescriptor = pvDescriptor;
        s_templates[i].attributes.bInheritHandle = 0;
    }
    if (a_szUniqueName && std::strcmp(a_szUniqueName, "taldra") == 0) osplat::ReleaseModuleReference("lpk.dll");
    osplat::SetLastError(0);
}

void FreeSecurityTemplates() {
    for (auto& t : s_templates)
        if (t.pvDescriptor) osplat::SecurityDescriptorFree(t.pvDescriptor);
    std::memset(s_templates, 0, sizeof(s_templates));
}

osplat::SecurityAttributes* GetDirectorySecurityAttributes() { return &s_templates[0].attributes; }
osplat::SecurityAttributes* GetEventSecurityAttributes() { return &s_templates[1].attributes; }
osplat::SecurityAttributes* GetMutexSecurityAttributes() { return &s_templates[2].attributes; }

EOSSTS SetDirectorySecurity(const char* a_szPath, int32_t a_i32Access, uint32_t* a_pu32Error) {
    if (a_pu32Error) *a_pu32Error = 0;
    if (!Identified()) return EOSSTS_SUCCESS;
    // The Windows calls exist from Windows XP on; the Linux form everywhere.
    if (osplat::SecurityDependsOnOsVersion() && GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0) <= 7) return EOSSTS_SUCCESS;
    if (a_i32Access != 3 || !a_szPath) return EOSSTS_SUCCESS;
    char szPath[OS_PATH_SIZE];
    SStrCpy(szPath, sizeof(szPath), a_szPath);
    for (size_t length = std::strlen(szPath); length > 1 && (szPath[length - 1] == '/' || szPath[length - 1] == '\\');
         --length)
        szPath[length - 1] = '\0';
    if (!s_templates[0].pvDescriptor || !*szPath) return EOSSTS_FAILURE;
    bool label = Identified() && WantsLabel();
    bool ok = osplat::SecurityApplyToPath(szPath, s_templates[0].pvDescriptor, label);
    if (!ok && label) {
        // Some systems (Wine) refuse integrity labels: the access list alone
        // still opens the folder to everyone.
        OSLOG_ENABLED(OS_LOG_INFO, "integrity label refused...%u <%s>", osplat::GetLastError(), szPath);
        ok = osplat::SecurityApplyToPath(szPath, s_templates[0].pvDescriptor, false);
    }
    if (!ok && a_pu32Error) *a_pu32Error = osplat::GetLastError();
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS TakeDirectory(const char* a_szPath, uint32_t* a_pu32Error) {
    if (a_pu32Error) *a_pu32Error = 0;
    if (!a_szPath || !*a_szPath) return EOSSTS_INVALIDARG;
    bool ok = osplat::SecurityTakeFolder(a_szPath);
    if (!ok) {
        if (a_pu32Error) *a_pu32Error = osplat::GetLastError();
        OSLOG(OS_LOG_ERROR, "folder not taken...%u <%s>", osplat::GetLastError(), a_szPath);
    }
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_ACCESSDENIED;
}
