#define OS_LOG_UNIT "os_services"  // the unit name its log lines have always carried
#include "os/services/services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/cfg/cfg.h"
#include "os/device/device.h"
#include "os/system/env.h"
#include "os/system/identify.h"
#include "os/system/security.h"
#include "os/file/file.h"
#include "os/locale/locale.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/resource/resource.h"
#include "os/services/arguments.h"
#include "os/services/services_state.h"
#include "os/string/sstr.h"
#include "os/sync/sync.h"
#include "os/include/strcase.h"
#include "os/thread/thread.h"
#include "os/xml/xml.h"

OsServicesState g_osservices;

namespace {

// What a spawn of the thread layer needs from above it: the family's
// arguments published for the child, and the forced desktop.
const char* SpawnForcedDesktop() {
    constexpr uint32_t kForceDesktopTag = 88;
    return g_poscfg && g_poscfg->m_poscfgimpl ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, kForceDesktopTag) : nullptr;
}
const OsSpawnHooks kSpawnHooks{&OsArgumentsPublish, &SpawnForcedDesktop};

const char kNoBuiltinDocument[] =
    "OsServicesStart: no built-in arguments document: set g_szOsServicesBuiltinArguments to one with "
    "<uniquename> and <entity> before the start; nothing was started\n";

}  // namespace
const char* g_szOsServicesBuiltinArguments = nullptr;


OsCfgStartup OsServicesCfgStartup() {
    OsCfgStartup startup;
    startup.bEnvironmentOwner = g_osservices.bEnvironmentOwner;
    startup.szInheritedRootPath = g_osservices.szInheritedRootPath;
    return startup;
}

namespace {

using StartSettings = OsStartSettings;

constexpr char kArgumentsPrefix[] = "ZRN_OSSERVICESARGUMENTS";

EOSCFGENTITY EntityFromText(const char* a_szText) {
    static const struct {
        const char* szName;
        EOSCFGENTITY eoscfgentity;
    } entities[] = {{"application", EOSCFGENTITY_APPLICATION},
                    {"driver", EOSCFGENTITY_DRIVER},
                    {"utility", EOSCFGENTITY_UTILITY},
                    {"apputility", EOSCFGENTITY_APPUTILITY},
                    {"dll", EOSCFGENTITY_DLL}};
    for (const auto& entity : entities)
        if (std::strcmp(a_szText, entity.szName) == 0) return entity.eoscfgentity;
    return EOSCFGENTITY_NONE;
}

void ReadVersion(const char* a_szDocument, OsVersionBlock& a_version) {
    std::memset(&a_version, 0, sizeof(a_version));
    if (a_szDocument && std::strstr(a_szDocument, "<version>")) {
        static const char* const tags[OS_VERSION_FIELDS][2] = {
            {"<major>", "</major>"}, {"<minor>", "</minor>"}, {"<patch>", "</patch>"}, {"<build>", "</build>"},
            {"<day>", "</day>"},     {"<month>", "</month>"}, {"<year>", "</year>"}};
        for (int i = 0; i < OS_VERSION_FIELDS; ++i) {
            char value[OS_NAME_SIZE];
            XmlGetTagText(a_szDocument, tags[i][0], tags[i][1], value, sizeof(value));
            if (!*value) continue;
            int number = static_cast<int>(std::strtol(value, nullptr, 10));
            SStrPrintf(a_version.sz[i], OS_VERSION_FIELD_SIZE, i == 6 ? "%04d" : "%02d", number);
        }
        return;
    }
    uint32_t high = 0, low = 0;
    ResourceGetModuleFileVersion(&high, &low);  // zeros without version information
    SStrPrintf(a_version.sz[0], OS_VERSION_FIELD_SIZE, "%02d", static_cast<int>(high >> 16));
    SStrPrintf(a_version.sz[1], OS_VERSION_FIELD_SIZE, "%02d", static_cast<int>(high & 0xFFFF));
    SStrPrintf(a_version.sz[2], OS_VERSION_FIELD_SIZE, "%02d", static_cast<int>(low >> 16));
    SStrPrintf(a_version.sz[3], OS_VERSION_FIELD_SIZE, "%02d", static_cast<int>(low & 0xFFFF));
    SStrCpy(a_version.sz[4], OS_VERSION_FIELD_SIZE, "00");
    SStrCpy(a_version.sz[5], OS_VERSION_FIELD_SIZE, "00");
    SStrCpy(a_version.sz[6], OS_VERSION_FIELD_SIZE, "0000");
}

}  // namespace

void OsServicesReadBuiltin(const char* a_szDocument, OsStartSettings* a_psettings) {
    OsStartSettings& a_settings = *a_psettings;
    const char* doc = a_szDocument ? a_szDocument : "";
    char value[OS_PATH_SIZE];

    XmlGetTagText(doc, "<uniquename>", "</uniquename>", value, OS_NAME_SIZE);
    if (*value) SStrCpy(g_osservices.szUniqueName, sizeof(g_osservices.szUniqueName), value);

    XmlGetTagText(doc, "<entity>", "</entity>", value, OS_NAME_SIZE);
    a_settings.eoscfgentity = EntityFromText(value);

    XmlGetTagText(doc, "<logfile>", "</logfile>", a_settings.szLogFile, sizeof(a_settings.szLogFile));
    OsServicesCleanValue(a_settings.szLogFile);

    XmlGetTagText(doc, "<loglevel>", "</loglevel>", value, OS_NAME_SIZE);
    if (*value) a_settings.u32Debug |= static_cast<uint32_t>(std::strtol(value, nullptr, 10));

    XmlGetTagText(doc, "<logfilter>", "</logfilter>", a_settings.szLogFilter, sizeof(a_settings.szLogFilter));
    OsServicesCleanValue(a_settings.szLogFilter);

    XmlGetTagText(doc, "<memorymethod>", "</memorymethod>", value, OS_NAME_SIZE);
    a_settings.i32MemoryMethod =
        std::strcmp(value, "OS_MEM_METHOD_MALLOC") == 0 ? OS_MEM_METHOD_MALLOC : OS_MEM_METHOD_GLOBALALLOC;

    XmlGetTagText(doc, "<forcesetaccess>", "</forcesetaccess>", value, OS_NAME_SIZE);
    a_settings.bForceSetAccess = std::strcmp(value, "true") == 0;

    ReadVersion(doc, a_settings.version);
}

namespace {

// The utility and apputility branch: returns false when the directories could
// not be resolved, in which case nothing of the layer is started.
bool JoinUtilityEnvironment(StartSettings& a_settings) {
    if (a_settings.eoscfgentity == EOSCFGENTITY_APPUTILITY) OsArgumentsLoadInherited();
    if (!*g_osservices.szArguments) g_osservices.bEnvironmentOwner = true;

    char szRoot[OS_PATH_SIZE] = {};
    char szModelFolder[OS_NAME_SIZE] = {};
    EOSSTS status = CfgQueryDirectories("dare", OsServicesCfgStartup(), szRoot, sizeof(szRoot), szModelFolder,
                                        sizeof(szModelFolder));
    if (status != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "SetDirectories failed...");
        return false;
    }

    if (g_osservices.bEnvironmentOwner) {
        char szLogPath[OS_PATH_SIZE];
        SStrCpy(szLogPath, sizeof(szLogPath), szRoot);
        OsFilePathAppend(szLogPath, sizeof(szLogPath), szModelFolder);
        OsFilePathAppend(szLogPath, sizeof(szLogPath), "dare");
        OsFilePathAppend(szLogPath, sizeof(szLogPath), "log");
        OsArgumentsCompose(szLogPath, szModelFolder, "0", nullptr, nullptr, false, a_settings.bForceSetAccess);
        OsArgumentsPublish();
    }

    char szLogModel[OS_PATH_SIZE];
    char szLogPath[OS_PATH_SIZE];
    XmlGetTagText(g_osservices.szArguments, "<logmodel>", "</logmodel>", szLogModel, sizeof(szLogModel));
    OsServicesCleanValue(szLogModel);
    XmlGetTagText(g_osservices.szArguments, "<logpath>", "</logpath>", szLogPath, sizeof(szLogPath));
    OsServicesCleanValue(szLogPath);
    a_settings.szLogFile[0] = '\0';
    if (*szLogPath) {
        char* file = a_settings.szLogFile;
        SStrCpy(file, OS_PATH_SIZE, szLogPath);
        OsFilePathAppend(file, OS_PATH_SIZE, g_osservices.szUniqueName);
        OsFileCreateDirectory(file);
        OsFilePathAppend(file, OS_PATH_SIZE, g_osservices.szUniqueName);
        if (*szModelFolder) {
            SStrCat(file, OS_PATH_SIZE, "_");
            SStrCat(file, OS_PATH_SIZE, szModelFolder);
        } else if (*szLogModel) {
            SStrCat(file, OS_PATH_SIZE, "_");
            SStrCat(file, OS_PATH_SIZE, szLogModel);
        }
        SStrCat(file, OS_PATH_SIZE, ".log");
    }

    if (a_settings.u32Debug == 0) {
        const char* level = std::strstr(g_osservices.szArguments, "<loglevel>");
        if (level) a_settings.u32Debug = static_cast<uint32_t>(std::strtol(level + 10, nullptr, 10));
    }
    XmlGetTagText(g_osservices.szArguments, "<rootpath>", "</rootpath>", g_osservices.szInheritedRootPath,
                  sizeof(g_osservices.szInheritedRootPath));
    XmlGetTagText(g_osservices.szArguments, "<callersuniquename>", "</callersuniquename>",
                  g_osservices.szCallersUniqueName, sizeof(g_osservices.szCallersUniqueName));
    return true;
}

// The locale service's measurement setting, read from the store while it exists.
int32_t ForceMeasurementFromStore() {
    constexpr uint32_t kForceMeasurementTag = 148;
    const char* value = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, kForceMeasurementTag) : nullptr;
    return value ? static_cast<int32_t>(std::strtol(value, nullptr, 0)) : 0;
}

}  // namespace

void OsServicesCleanValue(char* a_szValue) {
    if (!a_szValue) return;
    size_t length = std::strlen(a_szValue);
    if (std::strncmp(a_szValue, "_T(\"", 4) == 0) {
        // A wrapper without its closing '")' leaves nothing usable.
        size_t inner = length >= 6 ? length - 6 : 0;
        std::memmove(a_szValue, a_szValue + 4, inner);
        a_szValue[inner] = '\0';
    }
    if (std::strcmp(a_szValue, "0") == 0) {
        a_szValue[0] = '\0';
        return;
    }
    if (StrEqualNoCase(a_szValue, "NULL")) a_szValue[0] = '\0';
}

// The first shared allocation chooses the process's shared mode from these.
static bool MemMapSettings(OsMemMapSettings* a_possettings) {
    const char* force = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, 108) : nullptr;  // ForceMemoryMap
    a_possettings->i32ForceMemoryMap = force ? static_cast<int32_t>(std::strtol(force, nullptr, 0)) : 0;
    a_possettings->i32Platform = GetInfoInt(OS_CFGINFO_OS_IDENTIFIED, 0);
    a_possettings->i32Windows = GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0);
    a_possettings->i32Ordinal = a_possettings->i32Windows;
    return true;
}

// Sync groups keep their files in the root common directory.
static bool SyncGroupFolder(char* a_szFolder, size_t a_sizetFolder) {
    const char* folder = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY) : nullptr;
    if (!folder || !*folder || std::strlen(folder) >= a_sizetFolder) return false;
    std::memcpy(a_szFolder, folder, std::strlen(folder) + 1);
    return true;
}

void OsServicesStart(const char* a_szArguments) {
    g_osservices.szUniqueName[0] = '\0';
    g_osservices.szCallersUniqueName[0] = '\0';
    // Without the program's own document the start has no name and no kind
    // to go by, and no log to say so in: the programmer hears it here.
    if (!g_szOsServicesBuiltinArguments || !*g_szOsServicesBuiltinArguments) {
        std::fputs(kNoBuiltinDocument, stderr);
        std::fflush(stderr);
        return;
    }
    // A library the layer loads finds the family's arguments published.
    OsFileSetLibraryPublishHook(OsArgumentsPublish);
    StartSettings settings;

    char debug[OS_NAME_SIZE];
    if (GetEnv("ZRN_DEBUG", nullptr, sizeof(debug), debug) == EOSSTS_SUCCESS && *debug)
        settings.u32Debug = static_cast<uint32_t>(std::strtol(debug, nullptr, 10));

    OsServicesReadBuiltin(g_szOsServicesBuiltinArguments, &settings);

    switch (settings.eoscfgentity) {
        case EOSCFGENTITY_APPLICATION:
        case EOSCFGENTITY_DRIVER:
        case EOSCFGENTITY_DLL:
            std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
            g_osservices.bEnvironmentOwner = true;
            break;
        case EOSCFGENTITY_UTILITY:
        case EOSCFGENTITY_APPUTILITY:
            if (!JoinUtilityEnvironment(settings)) return;
            break;
        default:
            break;
    }

    CreateSecurityTemplates(g_osservices.szUniqueName);
    LogSetHeaderSource(&CfgLogHeaderSource);
    OsMemSetReportWriter(&CfgMemReportWriter);
    new COsLog(g_osservices.szUniqueName, settings.szLogFile, settings.u32Debug, settings.szLogFilter);
    new COsMem(settings.i32MemoryMethod, 1);
    new COsCfg(g_osservices.szUniqueName, settings.eoscfgentity, a_szArguments, &settings.version,
               settings.bForceSetAccess, OsServicesCfgStartup());
    new COsLocale();
    OsSyncSetGroupFolderHook(SyncGroupFolder);
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);
    OsMemSetMapSettingsHook(MemMapSettings);
    OsLocaleSetForceMeasurementSource(ForceMeasurementFromStore);

    COsCfg* cfg = g_poscfg;
    const char* debugTag = cfg ? cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG) : nullptr;
    if (debugTag && std::strcmp(debugTag, "0") == 0 && settings.u32Debug != 0)
        cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, "1");

    if (OsLogEnabled() && cfg && cfg->m_poscfgimpl) CfgReportWrite(cfg->m_poscfgimpl);
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "ZRN_OSSERVICESARGUMENTS before...<%s>", g_osservices.szArguments);

    if (cfg && cfg->m_poscfgimpl) {
        char level[16];
        SStrCpy(level, sizeof(level), cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG));
        switch (settings.eoscfgentity) {
            case EOSCFGENTITY_APPLICATION:
            case EOSCFGENTITY_DLL:
                OsArgumentsCompose(cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY), nullptr, level, nullptr,
                                   cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH), false,
                                   settings.bForceSetAccess);
                break;
            case EOSCFGENTITY_DRIVER:
                OsArgumentsCompose(cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY),
                                   cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL), level, nullptr,
                                   cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH), false,
                                   settings.bForceSetAccess);
                break;
            default:
                break;
        }
    }
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "ZRN_OSSERVICESARGUMENTS after...<%s>", g_osservices.szArguments);

    const char* affinityText = cfg ? cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCETHREADAFFINITY) : nullptr;
    int32_t affinity = affinityText ? static_cast<int32_t>(std::strtol(affinityText, nullptr, 0)) : 0;
    if (affinity != 0) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "ForceThreadAffinity set to %d...", affinity);
        OsThreadSetAffinity(static_cast<int64_t>(affinity));
    }
    OsThreadSetSpawnHooks(&kSpawnHooks);
}

void OsServicesStop() {
    OsThreadSetSpawnHooks(nullptr);
    COsCfg* cfg = g_poscfg;
    bool storeExisted = cfg != nullptr;
    char logDirectory[OS_PATH_SIZE] = {};
    if (cfg && cfg->m_poscfgimpl)
        SStrNcpy(logDirectory, sizeof(logDirectory), cfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY),
                 UINT32_MAX);

    if (cfg && cfg->m_poscfgimpl) {
        // The list is the store's own copy, so removing variables while walking it is safe.
        for (const OsEnvPair* pair = cfg->GetEnvList(); pair && pair->szName; ++pair)
            if (StrStartsWithNoCase(pair->szName, kArgumentsPrefix)) SetEnv(pair->szName, nullptr);
    } else {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
    }

    OsLocaleSetForceMeasurementSource(nullptr);
    COsLocale* locale = g_poslocale;
    g_poslocale = nullptr;
    delete locale;
    g_poscfg = nullptr;
    delete cfg;
    COsMem* mem = g_posmem;
    g_posmem = nullptr;
    delete mem;

    COsLog* log = g_poslog;
    if (log) {
        if (log->IsEnabled()) {
            LogPrintf(log, OS_LOG_UNIT, __LINE__, OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(log));
            LogPrintf(log, OS_LOG_UNIT, __LINE__, OS_LOG_PROCESS, "### OsServicesStop...");
        }
        g_poslog = nullptr;
        delete log;
    }

    SoundRelease();

    // Through the file service, so a caller watching folders hears of it.
    if (*logDirectory && g_osservices.bEnvironmentOwner) OsFileDelete(logDirectory, EOSFILETYPE_DIRECTORY, false);

    char name[OS_NAME_SIZE];
    OsArgumentsThreadVariable(name, sizeof(name));
    SetEnv(name, nullptr);
    if (g_osservices.bEnvironmentOwner) {
        SetEnv("ZRN_OSSERVICESARGUMENTS", nullptr);
        SetEnv("ZRN_OSSERVICESARGUMENTSUNICODE", nullptr);
    }
    if (storeExisted) SetEnv("ZRN_OVERRIDEINI", nullptr);
    OsFileSetLibraryPublishHook(nullptr);

    FreeSecurityTemplates();

    g_osservices.bEnvironmentOwner = false;
    g_osservices.szUniqueName[0] = '\0';
    g_osservices.szCallersUniqueName[0] = '\0';
    std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
    CfgResetProcessState();
    OsIdentifyReset();
}
