#define OS_LOG_UNIT "os_coscaller"  // the unit name its log lines have always carried
#include "os/include/strcase.h"
#include "os/cfg/caller_impl.h"

#include <cstring>
#include <string>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/process.h"
#include "os/string/sstr.h"

// Flags 151 to 164, one per program of the family (or host) that the rest of
// the family adapts to. The two image-acquisition driver modules share 155.
const OsCallerProgram g_aoscallerprogram[] = {
    {"brevane", 151, false},     {"zrnscan", 152, false},    {"twunk_32", 153, false},  {"twunk_16", 154, false},
    {"zrnwia.dll", 155, false},  {"zrnwiaui.dll", 155, false}, {"zrncapture", 156, true}, {"zrnsetup", 157, false},
    {"zrndiag", 158, false},     {"zrnfirmware", 159, false}, {"zrnservice", 160, false}, {"zrninstall", 161, false},
    {"zrnupdate", 162, false},   {"zrntest", 163, false},    {"wiaacmgr", 164, false},  {nullptr, 0, false},
};

namespace {

// The name without a trailing ".exe", which Windows programs carry and Linux ones do not.
size_t StemLength(const char* a_szName) {
    size_t length = std::strlen(a_szName);
    if (length > 4 && StrLowerAscii(a_szName[length - 4]) == '.' && StrLowerAscii(a_szName[length - 3]) == 'e' &&
        StrLowerAscii(a_szName[length - 2]) == 'x' && StrLowerAscii(a_szName[length - 1]) == 'e')
        length -= 4;
    return length;
}

bool SameProgram(const char* a_szFile, const char* a_szKnown) {
    size_t length = StemLength(a_szFile);
    if (StemLength(a_szKnown) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (StrLowerAscii(a_szFile[i]) != StrLowerAscii(a_szKnown[i])) return false;
    return true;
}

const char* FileNamePart(const char* a_szPath) {
    const char* name = a_szPath;
    for (const char* p = a_szPath; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

}  // namespace

void CfgIdentifyCaller(COsCfgImpl* a_p) {
    std::string module;
    osplat::ModulePath(module);
    char path[OS_PATH_SIZE] = {};
    SStrNcpy(path, OS_PATH_SIZE, module.c_str(), UINT32_MAX);
    OsFilePathCopy(a_p->m_szApplication, OS_PATH_SIZE, path);

    const char* forced = a_p->GetItem(OS_CFGSECTION_MAIN, 126);  // ForceProgramName
    if (*forced) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "Real program is...<%s>", a_p->m_szApplication);
        SStrNcpy(a_p->m_szApplication, OS_PATH_SIZE, forced, UINT32_MAX);
    }
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "Program is...<%s>", a_p->m_szApplication);
    a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION, a_p->m_szApplication);

    const char* file = FileNamePart(a_p->m_szApplication);
    for (const OsCallerProgram* known = g_aoscallerprogram; known->szFileName; ++known) {
        if (!SameProgram(file, known->szFileName)) continue;
        a_p->SetItem(OS_CFGSECTION_MAIN, known->u32Tag, "1");
        if (known->bUnitsBehavior) {
            SStrPrintf(a_p->m_szUnitsBehavior, sizeof(a_p->m_szUnitsBehavior), "%d", 1);
            a_p->SetItem(OS_CFGSECTION_MAIN, 140, a_p->m_szUnitsBehavior);  // ForceUnitsBehavior
        }
        break;
    }

    for (const OsCallerProgram* known = g_aoscallerprogram; known->szFileName; ++known)
        if (known->u32Tag == 155 && osplat::IsModuleLoaded(known->szFileName))
            a_p->SetItem(OS_CFGSECTION_MAIN, 155, "1");
}
