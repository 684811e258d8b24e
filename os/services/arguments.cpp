#define OS_LOG_UNIT "os_arguments"  // the unit name its log lines have always carried
#include "os/include/strcase.h"
#include "os/services/arguments.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/cfg/cfg.h"
#include "os/system/env.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/time/time.h"
#include "os/platform/env.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/services/services_state.h"
#include "os/string/sstr.h"
#include "os/xml/xml.h"

namespace {

constexpr char kShared[] = "ZRN_OSSERVICESARGUMENTS";
constexpr char kUnicode[] = "ZRN_OSSERVICESARGUMENTSUNICODE";
constexpr char kDisabled[] = "ZRN_OSSERVICESARGUMENTSDISABLED";

constexpr char kTemplateWithModel[] =
    "<arguments>\n\t<rootpath>%s</rootpath>\n\t<logpath>%s</logpath>\n\t<logmodel>%s</logmodel>\n\t<loglevel>%d</"
    "loglevel>\n\t<callersuniquename>%s</callersuniquename>\n\t<frominterfaceopen>%s</frominterfaceopen>\n\t<"
    "forcesetaccess>%s</forcesetaccess>\n</arguments>";
constexpr char kTemplate[] =
    "<arguments>\n\t<rootpath>%s</rootpath>\n\t<logpath>%s</logpath>\n\t<loglevel>%d</loglevel>\n\t<"
    "callersuniquename>%s</callersuniquename>\n\t<frominterfaceopen>%s</frominterfaceopen>\n\t<forcesetaccess>%s</"
    "forcesetaccess>\n</arguments>";

// Copies that the store points at; they outlive every store.
char s_szLogPathCopy[OS_PATH_SIZE];
char s_szLogModelCopy[OS_PATH_SIZE];

bool IsValid(const char* a_szText) { return XmlContainsBoth(a_szText, "<arguments>", "</arguments>", -1); }

void ReadVariable(const char* a_szName) {
    std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
    GetEnv(a_szName, nullptr, sizeof(g_osservices.szArguments), g_osservices.szArguments);
    g_osservices.szArguments[OS_ARGUMENTS_SIZE - 1] = '\0';
}

}  // namespace

void OsArgumentsThreadVariableFor(uint64_t a_u64Process, uint64_t a_u64Thread, char* a_szName, size_t a_sizeName) {
    std::snprintf(a_szName, a_sizeName, "ZRN_OSSERVICESARGUMENTS_%" PRIx64 "_%" PRIx64, a_u64Process, a_u64Thread);
}

void OsArgumentsThreadVariable(char* a_szName, size_t a_sizeName) {
    OsArgumentsThreadVariableFor(osplat::ProcessId(), osplat::ThreadId(), a_szName, a_sizeName);
}

void OsArgumentsCompose(const char* a_szLogPath, const char* a_szLogModel, const char* a_szLevel,
                        const char* a_szSource, const char* a_szRootPath, bool a_bFromInterfaceOpen,
                        bool a_bForceSetAccess) {
    if (g_szOsServicesBuiltinArguments && std::strstr(g_szOsServicesBuiltinArguments, "<inherit>false</inherit>"))
        return;

    COsCfg* cfg = (g_poscfg && g_poscfg->m_poscfgimpl) ? g_poscfg : nullptr;
    char* buffer = g_osservices.szArguments;

    if (a_szSource) {
        SStrNcpy(buffer, OS_ARGUMENTS_SIZE, a_szSource, UINT32_MAX);
        if (*buffer && cfg) {
            char value[OS_PATH_SIZE];
            if (a_szLogPath) {
                XmlGetTagText(buffer, "<logfile>", "</logfile>", value, sizeof(value));
                OsServicesCleanValue(value);
                SStrCpy(s_szLogPathCopy, sizeof(s_szLogPathCopy), value);
                cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, s_szLogPathCopy);
            }
            if (a_szLogModel) {
                XmlGetTagText(buffer, "<logmodel>", "</logmodel>", value, sizeof(value));
                OsServicesCleanValue(value);
                SStrCpy(s_szLogModelCopy, sizeof(s_szLogModelCopy), value);
                cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, s_szLogModelCopy);
            }
            if (a_szLevel && g_poslog) {
                XmlGetTagText(buffer, "<loglevel>", "</loglevel>", value, sizeof(value));
                OsServicesCleanValue(value);
                g_poslog->SetDebug(static_cast<uint32_t>(std::strtol(value, nullptr, 10)));
            }
        }
        return;
    }

    if (cfg) {
        if (a_szLogPath) {
            SStrNcpy(s_szLogPathCopy, sizeof(s_szLogPathCopy), a_szLogPath, UINT32_MAX);
            cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, s_szLogPathCopy);
        }
        if (a_szLogModel) {
            SStrNcpy(s_szLogModelCopy, sizeof(s_szLogModelCopy), a_szLogModel, UINT32_MAX);
            cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, s_szLogModelCopy);
        }
        if (a_szLevel && g_poslog) g_poslog->SetDebug(static_cast<uint32_t>(std::strtol(a_szLevel, nullptr, 10)));
    }

    int level = g_poslog ? static_cast<int>(g_poslog->IsEnabled())
                         : static_cast<int>(a_szLevel ? std::strtol(a_szLevel, nullptr, 10) : 0);
    const char* logPath = cfg ? cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : a_szLogPath;
    const char* logModel = cfg ? cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY) : a_szLogModel;
    const char* rootPath = cfg ? cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH) : a_szRootPath;
    if (!logPath) logPath = "";
    if (!logModel) logModel = "";
    if (!rootPath) rootPath = "";
    const char* interfaceOpen = a_bFromInterfaceOpen ? "true" : "false";
    const char* forceSetAccess = a_bForceSetAccess ? "true" : "false";

    if (a_szLogModel && *a_szLogModel)
        SStrPrintf(buffer, OS_ARGUMENTS_SIZE, kTemplateWithModel, rootPath, logPath, logModel, level,
                   g_osservices.szUniqueName, interfaceOpen, forceSetAccess);
    else
        SStrPrintf(buffer, OS_ARGUMENTS_SIZE, kTemplate, rootPath, logPath, level, g_osservices.szUniqueName,
                   interfaceOpen, forceSetAccess);
}

void OsArgumentsPublish() {
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "ZRN_OSSERVICESARGUMENTS set...<%s>", g_osservices.szArguments);
    char name[OS_NAME_SIZE];
    OsArgumentsThreadVariable(name, sizeof(name));
    SetEnv(name, g_osservices.szArguments);
    SetEnv(kShared, g_osservices.szArguments);
    SetEnvWide(kUnicode, g_osservices.szArguments);
}

void OsArgumentsLoadInherited() {
    char name[OS_NAME_SIZE];
    OsArgumentsThreadVariable(name, sizeof(name));

    // Only the first character counts, however long the value: read it whole
    // rather than into a fixed buffer that a longer value would overflow.
    std::string disabled;
    bool bDisabled = osplat::EnvGet(kDisabled, disabled) && disabled[0] == '1';
    osplat::SetLastError(0);
    if (bDisabled) {
        SetEnv(kDisabled, nullptr);
        SetEnv(name, nullptr);
        SetEnv(kShared, nullptr);
        SetEnv(kUnicode, nullptr);
    }

    ReadVariable(name);
    if (*g_osservices.szArguments && IsValid(g_osservices.szArguments)) return;
    ReadVariable(kShared);
    if (IsValid(g_osservices.szArguments)) return;
    std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
    GetEnv(kUnicode, nullptr, sizeof(g_osservices.szArguments), g_osservices.szArguments, true);
    g_osservices.szArguments[OS_ARGUMENTS_SIZE - 1] = '\0';
    if (!IsValid(g_osservices.szArguments)) std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
}

void OsArgumentsInterfaceOpen(const char* a_szDocument) {
    if (!a_szDocument || !std::strstr(a_szDocument, "<interfaceopen>")) return;

    ReadVariable(kShared);
    if (!IsValid(g_osservices.szArguments)) std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
    if (*g_osservices.szArguments) {
        char inherit[16];
        XmlGetTagText(a_szDocument, "<inherit>", "</inherit>", inherit, sizeof(inherit));
        if (!StrEqualNoCase(inherit, "false")) return;
        OsArgumentsWithdraw();
    }

    char caller[OS_NAME_SIZE];
    XmlGetTagText(a_szDocument, "<callername>", "</callername>", caller, sizeof(caller));
    if (!*caller) SStrCpy(caller, sizeof(caller), "dare");

    char logging[16];
    char loggingLevel[32];
    XmlGetTagText(a_szDocument, "<logging>", "</logging>", logging, sizeof(logging));
    XmlGetTagText(a_szDocument, "<logginglevel>", "</logginglevel>", loggingLevel, sizeof(loggingLevel));
    long level = 0;
    if (std::strcmp(logging, "off") == 0)
        level = 0;
    else if (std::strcmp(logging, "on") == 0)
        level = *loggingLevel ? std::strtol(loggingLevel, nullptr, 10) : 1;
    else
        level = *loggingLevel ? std::strtol(loggingLevel, nullptr, 10) : 0;

    char force[16];
    XmlGetTagText(a_szDocument, "<forcesetaccess>", "</forcesetaccess>", force, sizeof(force));
    bool forceSetAccess = std::strcmp(force, "true") == 0;

    char root[OS_PATH_SIZE] = {};
    char folder[OS_NAME_SIZE] = {};
    char parent[OS_NAME_SIZE] = {};
    char rootPath[OS_PATH_SIZE] = {};
    EOSSTS status = CfgQueryDirectories(caller, OsServicesCfgStartup(), root, sizeof(root), folder, sizeof(folder),
                                        parent, sizeof(parent), rootPath, sizeof(rootPath));
    if (status != EOSSTS_SUCCESS) return;
    if (StrEqualNoCase(parent, "tamsa")) SStrCpy(parent, sizeof(parent), "zrn_tamsa");

    OsTimeRecord now = {};
    OsTimeLocal(&now, 0);
    char stamp[OS_NAME_SIZE];
    OsTimeToString(&now, stamp, sizeof(stamp));

    char base[OS_PATH_SIZE];
    SStrCpy(base, sizeof(base), root);
    OsFilePathAppend(base, sizeof(base), parent);
    OsFilePathAppend(base, sizeof(base), folder);
    OsFilePathAppend(base, sizeof(base), caller);
    char logPath[OS_PATH_SIZE];
    char logName[OS_NAME_SIZE + 8];
    SStrPrintf(logName, sizeof(logName), "log.%s", stamp);
    SStrCpy(logPath, sizeof(logPath), base);
    OsFilePathAppend(logPath, sizeof(logPath), logName);
    char constFile[OS_PATH_SIZE];
    SStrCpy(constFile, sizeof(constFile), base);
    OsFilePathAppend(constFile, sizeof(constFile), "const.ini");

    char head[128] = {};
    size_t read = 0;
    if (CfgReadWholeFile(constFile, head, sizeof(head) - 1, &read) == EOSSTS_SUCCESS) {
        head[read] = '\0';
        for (size_t i = 0; i < read; ++i)
            if (head[i] >= 'A' && head[i] <= 'Z') head[i] = static_cast<char>(head[i] - 'A' + 'a');
        if (const char* debug = std::strstr(head, "debug=")) {
            long value = std::strtol(debug + 6, nullptr, 10);
            if (value != 0) level = value;
        }
    }

    char levelText[32];
    SStrPrintf(levelText, sizeof(levelText), "%ld", level);
    OsArgumentsCompose(logPath, folder, levelText, nullptr, rootPath, true, forceSetAccess);
    OsArgumentsPublish();
    g_osservices.bEnvironmentOwner = true;
}

void OsArgumentsWithdraw() {
    char name[OS_NAME_SIZE];
    OsArgumentsThreadVariable(name, sizeof(name));
    SetEnv(name, nullptr);
    if (g_osservices.bEnvironmentOwner) {
        SetEnv(kShared, nullptr);
        SetEnv(kUnicode, nullptr);
    }
}
