// Where every program of the family keeps its files, and the creation of the
// shared root with its access rights.
#define OS_LOG_UNIT "os_cosdirectories"  // the unit name its log lines have always carried
#include <cstring>
#include <string>

#include "os/include/strcase.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/system/env.h"
#include "os/system/security.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/folders.h"
#include "os/platform/fs.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#include "os/string/sstr.h"
#include "os/time/time.h"

namespace {

using osplat::IsPathSeparator;

constexpr uint32_t P = OS_PATH_SIZE;

// a_szPath without its drive prefix ("C:" on Windows; nothing on Linux).
const char* WithoutDrive(const char* a_szPath) { return a_szPath + OsPathDriveLength(a_szPath); }

// Copies a joined path: base, then each name.
void Join(char* a_szOut, const char* a_szBase, const char* a_szName1, const char* a_szName2 = nullptr) {
    char work[OS_PATH_SIZE];
    OsFilePathCopy(work, P, a_szBase);
    OsFilePathAppend(work, P, a_szName1);
    if (a_szName2) OsFilePathAppend(work, P, a_szName2);
    SStrCpy(a_szOut, P, work);
}

// Splits off the last component of a directory path (a trailing separator is
// dropped first); false when there is no separator.
bool LastComponent(const char* a_szPath, char* a_szParent, char* a_szLast, uint32_t a_u32LastSize) {
    char work[OS_PATH_SIZE];
    SStrNcpy(work, P, a_szPath, UINT32_MAX);
    size_t length = std::strlen(work);
    while (length > 1 && IsPathSeparator(work[length - 1])) work[--length] = '\0';
    char* slash = nullptr;
    for (char* p = work; *p; ++p)
        if (IsPathSeparator(*p)) slash = p;
    if (!slash) return false;
    SStrNcpy(a_szLast, a_u32LastSize, slash + 1, UINT32_MAX);
    *slash = '\0';
    if (a_szParent) SStrCpy(a_szParent, P, work);
    return true;
}

struct ModuleInfo {
    char szPath[OS_PATH_SIZE];
    char szDirectory[OS_PATH_SIZE];
    const char* szFile;
};

void ResolveModule(ModuleInfo& a_module) {
    std::string path;
    osplat::ModulePath(path);
    char raw[OS_PATH_SIZE];
    SStrNcpy(raw, P, path.c_str(), UINT32_MAX);
    OsFileGetFullPath(a_module.szPath, P, raw);
    if (!*a_module.szPath) OsFilePathCopy(a_module.szPath, P, raw);
    // Windows compares names without case and the family's paths are lower case;
    // a Linux path keeps its letters or it would name another file.
    if (osplat::PathsIgnoreCase())
        for (char* p = a_module.szPath; *p; ++p) *p = StrLowerAscii(*p);
    SStrCpy(a_module.szDirectory, P, a_module.szPath);
    a_module.szFile = a_module.szPath;
    char* slash = nullptr;
    for (char* p = a_module.szDirectory; *p; ++p)
        if (IsPathSeparator(*p)) slash = p;
    if (slash) {
        a_module.szFile = a_module.szPath + (slash - a_module.szDirectory) + 1;
        *slash = '\0';
    }
}

// The common application-data folder: "ZRN_APPDATADIR", else the system's.
bool CommonFolder(char* a_szOut) {
    char value[OS_PATH_SIZE - 1] = {};
    EOSSTS status = GetEnv("ZRN_APPDATADIR", "", sizeof(value), value);
    // A folder named but too long must not turn into the machine's own folder.
    if (status != EOSSTS_SUCCESS) return false;
    if (*value) {
        OsFilePathCopy(a_szOut, P, value);
        return true;
    }
    std::string folder;
    if (!osplat::CommonAppDataFolder(folder)) {
        OSLOG(OS_LOG_ASSERT, "LoadLibrary failed...");
        return false;
    }
    char copy[OS_PATH_SIZE];
    SStrNcpy(copy, P, folder.c_str(), UINT32_MAX);
    OsFilePathCopy(a_szOut, P, copy);
    return true;
}

struct Roots {
    char szOverrideRoot[OS_PATH_SIZE];
    char szWriteableOverride[OS_PATH_SIZE];
    bool bSharedEqualsOwn;
};

// Steps shared by both modes: the writeable root R and the shared root S.
// a_szBase, when given, receives the folder R was named below (empty for an
// inherited root, which is a full path of its own).
bool ResolveRoots(COsCfgImpl* a_p, const Roots& a_roots, char* a_szR, char* a_szS, char* a_szBase = nullptr) {
    a_szR[0] = '\0';
    if (a_szBase) a_szBase[0] = '\0';
    if (!*a_roots.szOverrideRoot && *a_roots.szWriteableOverride && OsFileExists(a_roots.szWriteableOverride))
        SStrCpy(a_szR, P, a_roots.szWriteableOverride);
    else
        SStrCpy(a_szR, P, a_roots.szOverrideRoot);

    char common[OS_PATH_SIZE] = {};
    const char* inherited = a_p->m_szInheritedRootPath;
    if (*inherited) {
        if (!*a_szR)
            OsFilePathCopy(a_szR, P, inherited);
        else
            OsFilePathAppend(a_szR, P, WithoutDrive(inherited));
        if (*a_roots.szOverrideRoot) {
            SStrCpy(a_szS, P, a_szR);
        } else {
            if (!CommonFolder(common)) return false;
            Join(a_szS, common, a_p->m_szRootDirectory);
        }
        return true;
    }
    if (!CommonFolder(common)) return false;
    if (!*a_szR)
        SStrCpy(a_szR, P, common);
    else
        OsFilePathAppend(a_szR, P, WithoutDrive(common));
    if (a_szBase) SStrCpy(a_szBase, P, a_szR);
    OsFilePathAppend(a_szR, P, a_p->m_szRootDirectory);
    Join(a_szS, common, a_p->m_szRootDirectory);
    return true;
}

}  // namespace

EOSSTS CfgQueryFolders(const char* a_szModuleDirectory, char* a_szFolder, uint32_t a_u32FolderSize, char* a_szParent,
                       uint32_t a_u32ParentSize) {
    char above[OS_PATH_SIZE];
    char folder[OS_NAME_SIZE];
    if (!LastComponent(a_szModuleDirectory, above, folder, sizeof(folder))) {
        OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", a_szModuleDirectory);
        return EOSSTS_FAILURE;
    }
    if (StrEqualNoCase(folder, "lib") && !LastComponent(above, above, folder, sizeof(folder))) {
        OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", a_szModuleDirectory);
        return EOSSTS_FAILURE;
    }
    if (a_szFolder && a_u32FolderSize) SStrNcpy(a_szFolder, a_u32FolderSize, folder, UINT32_MAX);
    if (a_szParent && a_u32ParentSize) {
        char parent[OS_NAME_SIZE];
        if (!LastComponent(above, nullptr, parent, sizeof(parent))) {
            OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", above);
            return EOSSTS_FAILURE;
        }
        SStrNcpy(a_szParent, a_u32ParentSize, parent, UINT32_MAX);
    }
    return EOSSTS_SUCCESS;
}

namespace {

EOSSTS Query(COsCfgImpl* a_p, const ModuleInfo& a_module, char* a_szRoot, uint32_t a_u32RootSize, char* a_szFolder,
             uint32_t a_u32FolderSize, char* a_szParent, uint32_t a_u32ParentSize, char* a_szBrand,
             uint32_t a_u32BrandSize) {
    if (CfgQueryFolders(a_module.szDirectory, a_szFolder, a_u32FolderSize, a_szParent, a_u32ParentSize) !=
        EOSSTS_SUCCESS)
        return EOSSTS_FAILURE;
    Roots roots = {};
    char r[OS_PATH_SIZE], s[OS_PATH_SIZE];
    if (!ResolveRoots(a_p, roots, r, s)) return EOSSTS_FAILURE;
    if (a_szBrand && a_u32BrandSize) {
        char brand[OS_PATH_SIZE];
        Join(brand, r, "zrn_tamsa");
        SStrNcpy(a_szBrand, a_u32BrandSize, brand, UINT32_MAX);
    }
    SStrNcpy(a_szRoot, a_u32RootSize, r, UINT32_MAX);
    return EOSSTS_SUCCESS;
}

// Keeps the first failure of the shared root's steps with the system's
// reason for it; a folder that already stands counts as made.
void RootStep(COsCfgImpl* a_p, const char* a_szFolder, EOSSTS a_eossts, uint32_t a_u32Error) {
    if (a_eossts == EOSSTS_SUCCESS || a_eossts == EOSSTS_ALREADYEXISTS || a_p->m_eosstsRootDirectory != EOSSTS_SUCCESS)
        return;
    a_p->m_eosstsRootDirectory = a_eossts;
    a_p->m_u32RootError = a_u32Error;
    SStrCpy(a_p->m_szRootFailure, OS_PATH_SIZE, a_szFolder);
    OSLOG(OS_LOG_ERROR, "shared root not made...%d %u <%s>", static_cast<int>(a_eossts), a_u32Error, a_szFolder);
}

bool IsUtility(EOSCFGENTITY a_e) { return a_e == EOSCFGENTITY_UTILITY || a_e == EOSCFGENTITY_APPUTILITY; }
bool IsKnown(EOSCFGENTITY a_e) { return a_e >= EOSCFGENTITY_APPLICATION && a_e <= EOSCFGENTITY_DLL; }

EOSSTS Unsupported(COsCfgImpl* a_p) {
    OSLOG(OS_LOG_ASSERT, "Unsupported m_eoscfgentity...%d", static_cast<int>(a_p->m_eoscfgentity));
    return EOSSTS_FAILURE;
}

// The override file: the module path with "_override.ini" for its extension.
void ReadOverrides(COsCfgImpl* a_p, const ModuleInfo& a_module, Roots& a_roots) {
    char file[OS_PATH_SIZE];
    SStrCpy(file, P, a_module.szPath);
    char* dot = std::strrchr(file, '.');
    if (dot && dot > file + std::strlen(file) - std::strlen(a_module.szFile)) *dot = '\0';
    SStrCat(file, P, "_override.ini");
    if (!OsFileExists(file)) return;
    if (!g_poscfg || !g_poscfg->m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return;
    }
    (void)a_p;
    char value[OS_PATH_SIZE] = {};
    if (g_poscfg->ProfileGetString(file, "main", "root", value, sizeof(value)) == EOSSTS_SUCCESS && *value) {
        OsFilePathCopy(a_roots.szOverrideRoot, P, value);
        SetEnv("ZRN_OVERRIDEINI", a_roots.szOverrideRoot);
    } else {
        char named[OS_PATH_SIZE] = {};
        if (GetEnv("ZRN_OVERRIDEINI", "", sizeof(named), named) == EOSSTS_SUCCESS && *named &&
            g_poscfg->ProfileGetString(named, "main", "root", value, sizeof(value)) == EOSSTS_SUCCESS && *value)
            OsFilePathCopy(a_roots.szOverrideRoot, P, value);
    }
    if (!*a_roots.szOverrideRoot &&
        g_poscfg->ProfileGetString(file, "main", "writeable", value, sizeof(value)) == EOSSTS_SUCCESS)
        OsFilePathCopy(a_roots.szWriteableOverride, P, value);
}


// What the steps of the layout share.
struct Layout {
    ModuleInfo module;
    Roots roots;
    bool bLowIntegrity;
    char szLogFile[OS_PATH_SIZE];   // the log service's file
    char szInstance[OS_NAME_SIZE];  // the instance name N
    char szR[OS_PATH_SIZE];         // the writeable root
    char szS[OS_PATH_SIZE];         // the shared root
    char szBase[OS_PATH_SIZE];      // the folder R was named below, if any
};

// The override file, else the shell-folder variable, which also makes the
// shared tree the own one.
void ResolveOverrides(COsCfgImpl* a_p, Layout& a_layout) {
    Roots& roots = a_layout.roots;
    ReadOverrides(a_p, a_layout.module, roots);
    if (*roots.szOverrideRoot || *roots.szWriteableOverride) return;
    char value[OS_PATH_SIZE - 1] = {};
    GetEnv("ZRN_SHGETFOLDERPATH", "", sizeof(value), value);
    if (*value) {
        OsFilePathCopy(roots.szWriteableOverride, P, value);
        roots.bSharedEqualsOwn = true;
    }
}

// The local-low and virtualized folders. A low-integrity process without an
// override writes below local-low; the virtualized folder matters only then.
void ResolveLowIntegrity(COsCfgImpl* a_p, Layout& a_layout) {
    std::string folder;
    a_p->m_szVirtualizedDirectory[0] = '\0';
    if (osplat::LocalLowFolder(folder)) {
        char copy[OS_PATH_SIZE];
        SStrNcpy(copy, P, folder.c_str(), UINT32_MAX);
        OsFileCreateDirectory(copy);
        Join(a_p->m_szLocalLowDirectory, copy, a_p->m_szCompanyNameShort);
        if (osplat::InternetCacheFolder(folder)) {
            SStrNcpy(copy, P, folder.c_str(), UINT32_MAX);
            Join(a_p->m_szVirtualizedDirectory, copy, "Virtualized");
        }
    }
    Roots& roots = a_layout.roots;
    a_layout.bLowIntegrity = osplat::IsLowIntegrityProtectedMode();
    if (!*roots.szOverrideRoot && !*roots.szWriteableOverride && a_layout.bLowIntegrity)
        SStrCpy(roots.szWriteableOverride, P, a_p->m_szLocalLowDirectory);
    else
        a_p->m_szVirtualizedDirectory[0] = '\0';
}

// The instance name N: the unique name, the module's folder for a driver, the
// folder four levels above its log file for a utility. False when there is none.
bool NameInstance(COsCfgImpl* a_p, Layout& a_layout) {
    if (g_poslog) g_poslog->GetLogFilename(a_layout.szLogFile, sizeof(a_layout.szLogFile));
    const char* logFile = a_layout.szLogFile;
    char* instance = a_layout.szInstance;
    switch (a_p->m_eoscfgentity) {
        case EOSCFGENTITY_APPLICATION:
        case EOSCFGENTITY_DLL:
            SStrNcpy(instance, OS_NAME_SIZE, a_p->m_szFudge, UINT32_MAX);
            return true;
        case EOSCFGENTITY_DRIVER:
            if (!LastComponent(a_layout.module.szDirectory, nullptr, instance, OS_NAME_SIZE)) {
                OSLOG(OS_LOG_ASSERT, "OsFilePathSplit failed...<%s>", a_layout.module.szDirectory);
                return false;
            }
            return true;
        case EOSCFGENTITY_UTILITY:
        case EOSCFGENTITY_APPUTILITY: {
            char work[OS_PATH_SIZE];
            SStrCpy(work, P, logFile);
            for (int i = 0; i < 4; ++i) {
                char ignored[OS_PATH_SIZE];
                if (!LastComponent(work, work, ignored, sizeof(ignored))) {
                    OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", logFile);
                    return false;
                }
            }
            if (!LastComponent(work, nullptr, instance, OS_NAME_SIZE)) {
                OSLOG(OS_LOG_ASSERT, "slash not found...<%s>", logFile);
                return false;
            }
            return true;
        }
        default:
            Unsupported(a_p);
            return false;
    }
}

// The system directory, the log folder's time stamp, the desktop and the
// program's own place.
void NameSystemFolders(COsCfgImpl* a_p, const Layout& a_layout) {
    std::string systemDirectory;
    osplat::SystemDirectory(systemDirectory);
    char system[OS_PATH_SIZE];
    SStrNcpy(system, P, systemDirectory.c_str(), UINT32_MAX);
    if (*a_layout.roots.szOverrideRoot)
        Join(a_p->m_szSystemDirectory, a_layout.roots.szOverrideRoot, WithoutDrive(system));
    else
        OsFilePathCopy(a_p->m_szSystemDirectory, P, system);
    OsFilePathAppend(a_p->m_szSystemDirectory, P, *a_p->m_szCompanyNameShort ? a_p->m_szCompanyNameShort : "tamsa");

    OsTimeRecord now = {};
    OsTimeLocal(&now, 0);
    OsTimeToString(&now, a_p->m_szLogTimeStamp, static_cast<int32_t>(sizeof(a_p->m_szLogTimeStamp)));

    std::string desktop;
    a_p->m_szDesktopDirectory[0] = a_p->m_szSharedDesktopDirectory[0] = '\0';
    if (osplat::DesktopFolder(desktop)) {
        char copy[OS_PATH_SIZE];
        SStrNcpy(copy, P, desktop.c_str(), UINT32_MAX);
        OsFilePathCopy(a_p->m_szSharedDesktopDirectory, P, copy);
        if (!a_layout.bLowIntegrity) SStrCpy(a_p->m_szDesktopDirectory, P, a_p->m_szSharedDesktopDirectory);
    }
    SStrCpy(a_p->m_szHomeDirectory, P, a_layout.module.szDirectory);
    SStrNcpy(a_p->m_szProgramFileName, P, a_layout.module.szFile, UINT32_MAX);
}

// The model's real name: the instance, the module's folder for a driver, the
// folder above the module's for the others.
void NameRealModel(COsCfgImpl* a_p, const Layout& a_layout) {
    const char* moduleDirectory = a_layout.module.szDirectory;
    switch (a_p->m_eoscfgentity) {
        case EOSCFGENTITY_APPLICATION:
        case EOSCFGENTITY_DLL:
            SStrCpy(a_p->m_szModelDirectoryReal, P, a_layout.szInstance);
            break;
        case EOSCFGENTITY_DRIVER:
            LastComponent(moduleDirectory, nullptr, a_p->m_szModelDirectoryReal, P);
            break;
        default: {
            char parent[OS_PATH_SIZE];
            char folder[OS_NAME_SIZE];
            if (LastComponent(moduleDirectory, parent, folder, sizeof(folder)))
                LastComponent(parent, nullptr, a_p->m_szModelDirectoryReal, P);
            break;
        }
    }
}

// The folders of the tree as the entity places them: common, device, user
// and model folders, with multimedia and the module beside them.
void NameEntityMembers(COsCfgImpl* a_p, const Layout& a_layout) {
    const EOSCFGENTITY entity = a_p->m_eoscfgentity;
    const char* unique = a_p->m_szFudge;
    const char* r = a_layout.szR;
    const char* s = a_layout.szS;
    const char* instance = a_layout.szInstance;
    const ModuleInfo& module = a_layout.module;

    Join(a_p->m_szRootCommonDirectory, r, "common");
    Join(a_p->m_szSharedRootCommonDirectory, s, "common");
    const char* commonName = "common";
    char cut[OS_NAME_SIZE];
    if (IsUtility(entity)) {
        SStrNcpy(cut, sizeof(cut), unique, UINT32_MAX);
        cut[std::strcspn(cut, "_")] = '\0';
        commonName = cut;
    }
    Join(a_p->m_szCommonDirectory, r, instance, commonName);
    Join(a_p->m_szSharedCommonDirectory, s, instance, commonName);
    Join(a_p->m_szSharedDeviceDirectory, s, instance, "device");

    if (IsUtility(entity)) {
        char logDirectory[OS_PATH_SIZE] = {};
        char logName[OS_NAME_SIZE];
        LastComponent(a_layout.szLogFile, logDirectory, logName, sizeof(logName));
        SStrCpy(a_p->m_szUserDirectory, P, logDirectory);
        SStrCpy(a_p->m_szSharedUserDirectory, P, "(not valid)");
    } else {
        const char* user = std::strcmp(unique, "zrn") == 0 ? "twain" : unique;
        Join(a_p->m_szUserDirectory, r, instance, user);
        Join(a_p->m_szSharedUserDirectory, s, instance, user);
    }
    Join(a_p->m_szUserRootDirectory, r, instance);
    Join(a_p->m_szSharedUserRootDirectory, s, instance);
    SStrCpy(a_p->m_szModelDirectory, P, instance);
    if (*a_p->m_szLocalLowDirectory)
        OsFilePathAppend(a_p->m_szLocalLowDirectory, P, WithoutDrive(a_p->m_szSharedUserRootDirectory));

    NameRealModel(a_p, a_layout);

    std::string media;
    osplat::MultimediaDirectory(media);
    SStrNcpy(a_p->m_szMultimediaDirectory, P, media.c_str(), UINT32_MAX);
    SStrCpy(a_p->m_szLibraryPath, P, module.szPath);
    a_p->m_szLibraryName = a_p->m_szLibraryPath + (module.szFile - module.szPath);
}

// The log folder, and the temporary, firmware, nemra and ui folders by it.
void NameLogFolders(COsCfgImpl* a_p) {
    char l[OS_PATH_SIZE] = {};
    if (IsUtility(a_p->m_eoscfgentity)) {
        char cut[OS_NAME_SIZE];
        SStrCpy(a_p->m_szLogDirectory, P, a_p->m_szUserDirectory);
        LastComponent(a_p->m_szLogDirectory, l, cut, sizeof(cut));
    } else {
        char name[OS_PATH_SIZE];
        SStrPrintf(name, P, "log.%s", a_p->m_szLogTimeStamp);
        Join(a_p->m_szLogDirectory, a_p->m_szUserDirectory, name);
        SStrCpy(l, P, a_p->m_szLogDirectory);
    }
    Join(a_p->m_szTmpDirectory, a_p->m_szLogDirectory, "tmp");
    Join(a_p->m_szFwDirectory, l, "firmware");
    Join(a_p->m_szNemraDirectory, l, "nemra");
    Join(a_p->m_szUiDirectory, l, "ui");
    SStrCpy(a_p->m_szDriverDirectory, P, a_p->m_szUserDirectory);
}

// The configuration files, own and shared (const.ini, or its .txt twin, when
// the shared one stands), the log file, the setup file and the simulator file.
void NameFiles(COsCfgImpl* a_p, const Layout& a_layout) {
    const EOSCFGENTITY entity = a_p->m_eoscfgentity;
    const char* unique = a_p->m_szFudge;
    const char* own = IsUtility(entity) ? a_p->m_szCommonDirectory : a_p->m_szUserDirectory;
    const char* shared = IsUtility(entity) ? a_p->m_szSharedCommonDirectory : a_p->m_szSharedUserDirectory;
    if (IsKnown(entity)) {
        char iniName[OS_NAME_SIZE + 4];
        SStrPrintf(iniName, sizeof(iniName), "%s.ini", unique);
        bool zrn = !IsUtility(entity) && std::strcmp(unique, "zrn") == 0;
        Join(a_p->m_szConfigFilenameConstIni, own, "const.ini");
        Join(a_p->m_szSharedConfigFilenameConstIni, shared, "const.ini");
        Join(a_p->m_szConfigFilename, own, zrn ? "const.ini" : iniName);
        Join(a_p->m_szSharedConfigFilename, shared, zrn ? "const.ini" : iniName);
        if (OsFileExists(a_p->m_szSharedConfigFilenameConstIni)) {
            SStrCpy(a_p->m_szConfigFilename, P, a_p->m_szConfigFilenameConstIni);
            SStrCpy(a_p->m_szSharedConfigFilename, P, a_p->m_szSharedConfigFilenameConstIni);
        } else {
            SStrCat(a_p->m_szSharedConfigFilenameConstIni, P, ".txt");
            if (OsFileExists(a_p->m_szSharedConfigFilenameConstIni)) {
                SStrCat(a_p->m_szConfigFilenameConstIni, P, ".txt");
                SStrCpy(a_p->m_szConfigFilename, P, a_p->m_szConfigFilenameConstIni);
                SStrCpy(a_p->m_szSharedConfigFilename, P, a_p->m_szSharedConfigFilenameConstIni);
            }
        }
    } else {
        OSLOG(OS_LOG_ASSERT, "unrecognized m_eoscfgentity...%d", static_cast<int>(entity));
        a_p->m_szConfigFilename[0] = a_p->m_szSharedConfigFilename[0] = '\0';
        a_p->m_szConfigFilenameConstIni[0] = a_p->m_szSharedConfigFilenameConstIni[0] = '\0';
    }

    if (IsUtility(entity)) {
        SStrCpy(a_p->m_szLogFilename, P, a_layout.szLogFile);
    } else {
        char name[OS_NAME_SIZE + 4];
        SStrPrintf(name, sizeof(name), "%s.log", unique);
        Join(a_p->m_szLogFilename, a_p->m_szLogDirectory, name);
    }
    Join(a_p->m_szGuiFilename, a_p->m_szUserDirectory, "setup001.ini");
    Join(a_p->m_szSimulatorFilename, a_p->m_szCommonDirectory, "ramscan.txt");
}

// The shared tree made the own one (the shell-folder variable asks for it).
void ShareOwnTree(COsCfgImpl* a_p) {
    SStrCpy(a_p->m_szSharedRootWriteableDirectory, P, a_p->m_szRootWriteableDirectory);
    SStrCpy(a_p->m_szSharedRootCommonDirectory, P, a_p->m_szRootCommonDirectory);
    SStrCpy(a_p->m_szSharedUserRootDirectory, P, a_p->m_szUserRootDirectory);
    SStrCpy(a_p->m_szSharedCommonDirectory, P, a_p->m_szCommonDirectory);
    SStrCpy(a_p->m_szSharedUserDirectory, P, a_p->m_szUserDirectory);
    SStrCpy(a_p->m_szSharedConfigFilenameConstIni, P, a_p->m_szConfigFilenameConstIni);
    SStrCpy(a_p->m_szSharedConfigFilename, P, a_p->m_szConfigFilename);
    SStrCpy(a_p->m_szSharedDesktopDirectory, P, a_p->m_szDesktopDirectory);
    SStrCpy(a_p->m_szSharedDeviceDirectory, P, a_p->m_szCommonDirectory);
}

// Makes and secures the writeable root and its common folder, keeping the
// first failure, then makes the own folders.
void CreateAndSecure(COsCfgImpl* a_p, const Layout& a_layout) {
    const char* r = a_layout.szR;
    a_p->m_eosstsRootDirectory = EOSSTS_SUCCESS;
    a_p->m_u32RootError = 0;
    uint32_t error = 0;
    // Folders missing above the root (a mistyped machine folder, say) are made
    // as any folder is: only the root and what lies below it are for everyone.
    char parent[OS_PATH_SIZE];
    char last[OS_PATH_SIZE];
    if (LastComponent(r, parent, last, sizeof(last)) && std::strlen(parent) > OsPathDriveLength(parent))
        OsFileCreateDirectory(parent);
    // The root is opened to everyone: it must be a folder of its own below the
    // machine folder as the system reads the name, never that folder itself
    // or one beside it. Nothing is made or secured otherwise.
    // (A machine folder that could not be made fails below, with its own reason.)
    if (*a_layout.szBase && OsFileExists(a_layout.szBase) && !osplat::PathLiesBelow(a_layout.szBase, r)) {
        RootStep(a_p, r, EOSSTS_INVALIDARG, 0);
        return;
    }
    EOSSTS eossts = OsFileCreateDirectory(r, GetDirectorySecurityAttributes(), &error);
    RootStep(a_p, r, eossts, error);
    char force[32] = {};
    GetEnv("ZRN_FORCESETACCESS", "0", sizeof(force), force);
    bool forced = a_p->m_u8ForceSetAccess || force[0] == '1';
    // A root or common folder that stood before may be another account's,
    // planted ahead to keep the power to narrow or empty it: the forced run
    // makes it the machine's before opening it to everyone, or fails.
    if (forced && a_p->m_eosstsRootDirectory == EOSSTS_SUCCESS) {
        eossts = TakeDirectory(r, &error);
        RootStep(a_p, r, eossts, error);
    }
    if (forced && a_p->m_eosstsRootDirectory == EOSSTS_SUCCESS) {
        eossts = OsFileApplyAccessTemplate(r, 3, &error);
        RootStep(a_p, r, eossts, error);
    }
    const char* common = a_p->m_szRootCommonDirectory;
    eossts = OsFileCreateDirectory(common, nullptr, &error);
    RootStep(a_p, common, eossts, error);
    if (forced && a_p->m_eosstsRootDirectory == EOSSTS_SUCCESS) {
        eossts = TakeDirectory(common, &error);
        RootStep(a_p, common, eossts, error);
    }
    // A common folder narrowed by hand is opened again with its root.
    if (forced && a_p->m_eosstsRootDirectory == EOSSTS_SUCCESS) {
        eossts = OsFileApplyAccessTemplate(common, 3, &error);
        RootStep(a_p, common, eossts, error);
    }
    OsFileCreateDirectory(a_p->m_szCommonDirectory);
    OsFileCreateDirectory(a_p->m_szUserDirectory);
    if (*a_layout.roots.szOverrideRoot || !*a_p->m_szDesktopDirectory) {
        Join(a_p->m_szDesktopDirectory, a_p->m_szUserRootDirectory, "userfiles");
        OsFileCreateDirectory(a_p->m_szDesktopDirectory);
    }
}

// The environment owner removes what the system virtualized of the shared
// user tree.
void RemoveVirtualizedCopies(COsCfgImpl* a_p) {
    if (!a_p->m_bEnvironmentOwner || !*a_p->m_szVirtualizedDirectory) return;
    char copy[OS_PATH_SIZE];
    SStrCpy(copy, P, a_p->m_szVirtualizedDirectory);
    OsFilePathAppend(copy, P, a_p->m_szSharedUserRootDirectory);
    char* first = std::strchr(copy, ':');
    char* last = std::strrchr(copy, ':');
    if (first && last != first) *last = OsPathSeparator();
    if (OsFileExists(copy)) {
        OSLOG(OS_LOG_ERROR, "Removing virtualized files...<%s>", copy);
        OsFileDelete(copy, EOSFILETYPE_DIRECTORY, true);
    }
}

}  // namespace

EOSSTS CfgQueryDirectories(const char* a_szUniqueName, const OsCfgStartup& a_startup, char* a_szRoot,
                           uint32_t a_u32RootSize, char* a_szFolder, uint32_t a_u32FolderSize, char* a_szParent,
                           uint32_t a_u32ParentSize, char* a_szBrand, uint32_t a_u32BrandSize) {
    COsCfgImpl* query = new (std::nothrow) COsCfgImpl();
    if (!query) return EOSSTS_FAILURE;
    query->m_eoscfgentity = EOSCFGENTITY_UTILITY;
    SStrNcpy(query->m_szFudge, sizeof(query->m_szFudge), a_szUniqueName, UINT32_MAX);
    query->m_eosstsLogDirectory = EOSSTS_LOGDIRNOTCREATED;
    // No brand step here: the root is the machine folder itself, and each
    // caller names the folder below it (the brand or the module's parent).
    query->SetStartup(a_startup);
    EOSSTS status = SetDirectories(query, a_szRoot, a_u32RootSize, a_szFolder, a_u32FolderSize, a_szParent,
                                   a_u32ParentSize, a_szBrand, a_u32BrandSize);
    delete query;
    return status;
}

EOSSTS SetDirectories(COsCfgImpl* a_p, char* a_szRoot, uint32_t a_u32RootSize, char* a_szFolder,
                      uint32_t a_u32FolderSize, char* a_szParent, uint32_t a_u32ParentSize, char* a_szBrand,
                      uint32_t a_u32BrandSize) {
    if (!a_p) return EOSSTS_FAILURE;
    Layout layout = {};
    ResolveModule(layout.module);
    if (a_szRoot)
        return Query(a_p, layout.module, a_szRoot, a_u32RootSize, a_szFolder, a_u32FolderSize, a_szParent,
                     a_u32ParentSize, a_szBrand, a_u32BrandSize);

    ResolveOverrides(a_p, layout);
    ResolveLowIntegrity(a_p, layout);
    if (!NameInstance(a_p, layout)) return EOSSTS_FAILURE;
    if (!ResolveRoots(a_p, layout.roots, layout.szR, layout.szS, layout.szBase)) return EOSSTS_FAILURE;
    SStrCpy(a_p->m_szRootWriteableDirectory, P, layout.szR);
    SStrCpy(a_p->m_szSharedRootWriteableDirectory, P, layout.szS);

    NameSystemFolders(a_p, layout);
    NameEntityMembers(a_p, layout);
    NameLogFolders(a_p);
    NameFiles(a_p, layout);
    if (layout.roots.bSharedEqualsOwn) ShareOwnTree(a_p);
    CfgBindDirectoryTags(a_p);

    CreateAndSecure(a_p, layout);
    RemoveVirtualizedCopies(a_p);
    if (a_p->m_eosstsLogDirectory == EOSSTS_LOGDIRNOTCREATED) {
        a_p->m_eosstsLogDirectory = OsFileCreateDirectory(a_p->m_szLogDirectory);
        // Its name is known ahead (the start time): one that stood already and
        // is another account's was planted, and nothing of ours goes into it.
        if (a_p->m_eosstsLogDirectory == EOSSTS_ALREADYEXISTS && !osplat::DirectoryIsOurs(a_p->m_szLogDirectory)) {
            OSLOG(OS_LOG_ERROR, "Log directory not ours...<%s>", a_p->m_szLogDirectory);
            a_p->m_eosstsLogDirectory = EOSSTS_ACCESSDENIED;
            for (char* folder : {a_p->m_szLogDirectory, a_p->m_szTmpDirectory, a_p->m_szLogFilename})
                *folder = '\0';
            if (!IsUtility(a_p->m_eoscfgentity))
                for (char* folder : {a_p->m_szFwDirectory, a_p->m_szNemraDirectory, a_p->m_szUiDirectory}) *folder = '\0';
        }
    }

    if (!IsEnvMissing("ZRN_DEBUG")) CfgReportWrite(a_p);
    return EOSSTS_SUCCESS;
}
