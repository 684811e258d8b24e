// brevane: lays down the family's machine-wide directory tree by starting and
// stopping the layer once, then removes the tree it made for itself.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brevane_version.h"
#include "os/cfg/cfg.h"
#include "os/system/env.h"
#include "os/file/file.h"
#include "os/platform/dir.h"
#include "os/platform/dllsearch.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/services/services.h"
#include "os/services/services_state.h"
#include "os/string/sstr.h"
#include "os/time/time.h"

namespace {

const char kBuiltinArguments[] = "<arguments>\n\t<uniquename>brevane</uniquename>\n\t<entity>application</entity>\n</arguments>";

const char kUsage[] =
    "Usage: brevane [OPTION]... [BRAND]\n"
    "Lays down the shared directory tree of the product family, BRAND and\n"
    "BRAND/common under the machine's common application-data folder, open to\n"
    "every account: anyone may create, change and delete files there, also\n"
    "another account's. BRAND defaults to the built-in brand, zrn_tamsa.\n"
    "\n"
    "  -v, --verbose  print a line for every folder created, secured or removed\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --         end of options: what follows is the BRAND\n"
    "\n"
    "Environment:\n"
    "  ZRN_APPDATADIR  the machine's common application-data folder\n"
    "                  (default /var/lib on Linux, C:\\ProgramData on Windows)\n"
    "  ZRN_DEBUG       the layer's debug level; not 0: write a diagnostic log.\n"
    "                  Alone, it goes to BRAND/brevane/brevane/log.TIME/brevane.log\n"
    "                  inside the utility's own folder, which the run removes with\n"
    "                  it: set ZRN_DEBUGDIR (or ZRN_LOGDIR) to keep the log\n"
    "  ZRN_DEBUGDIR    write the diagnostic log to this folder as TIME.log\n"
    "                  (the folder is made when missing)\n"
    "  ZRN_LOGDIR      write the log to this folder as zrn_TIME.log\n"
    "                  (the folder is made when missing)\n"
    "\n"
    "Exit status: 0 done, 1 the tree could not be laid, 2 bad usage.\n";

// Why a folder could not be laid, from the system's error word (numbered as
// on Windows on every back end), else from the layer's status.
std::string Reason(uint32_t a_u32Error, EOSSTS a_eossts) {
    switch (a_u32Error) {
        case 0: break;
        case osplat::ERR_FILE_NOT_FOUND:
        case osplat::ERR_PATH_NOT_FOUND: return "a folder on its path is missing or is not a folder";
        case osplat::ERR_ACCESS_DENIED: return "access denied";
        case osplat::ERR_SHARING_VIOLATION: return "in use by another process";
        case osplat::ERR_FILE_EXISTS:
        case osplat::ERR_ALREADY_EXISTS: return "a file stands in its place or on its path";
        case osplat::ERR_DISK_FULL: return "the disk is full";
        case osplat::ERR_FILENAME_EXCED_RANGE: return "the name is too long";
        case osplat::ERR_NOT_SUPPORTED: return "not supported here";
        default: return "system error " + std::to_string(a_u32Error);
    }
    switch (a_eossts) {
        case EOSSTS_NOTFOUND: return "not found";
        case EOSSTS_ACCESSDENIED: return "access denied";
        case EOSSTS_CANNOTCREATE: return "cannot create";
        case EOSSTS_ALREADYEXISTS: return "a file stands in its place";
        case EOSSTS_INVALIDARG: return "the system reads the name as no folder of its own below the machine folder";
        default: return "failed (status " + std::to_string(static_cast<int>(a_eossts)) + ")";
    }
}

// A name or path in quotes, its control characters written out, so that
// an error stays one line and cannot steer the terminal.
std::string Quote(const std::string& a_str) {
    std::string out = "'";
    for (unsigned char c : a_str) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out + "'";
}

bool g_bVerbose = false;
std::vector<std::string> g_madeFolders;  // what the run created, for the own folder's failure line

// -v: one line per folder, as mkdir -v and rm -v say it.
void TellFolder(EOSFOLDEREVENT a_eosfolderevent, const char* a_szPath) {
    if (a_eosfolderevent == EOSFOLDEREVENT_CREATED) g_madeFolders.emplace_back(a_szPath);
    if (!g_bVerbose) return;
    const char* what = a_eosfolderevent == EOSFOLDEREVENT_CREATED   ? "created"
                       : a_eosfolderevent == EOSFOLDEREVENT_SECURED ? "secured"
                                                                    : "removed";
    std::printf("brevane: %s directory '%s'\n", what, a_szPath);
}

// What stands at a path itself, never followed; false with the last error.
bool LookAt(const char* a_szPath, osplat::DirEntry* a_pentry) {
    osplat::DirSearch* psearch = osplat::DirSearchOpen(a_szPath, a_pentry);
    if (!psearch) return false;
    osplat::DirSearchClose(psearch);
    return true;
}

// A link or a file where the own folder goes: runs only ever make folders
// there, so it was planted and stays.
bool StandsInPlace(const osplat::DirEntry& a_entry) { return a_entry.bLink || !a_entry.bDirectory; }

bool SamePath(std::string a_a, std::string a_b) {
    for (std::string* s : {&a_a, &a_b})
        while (s->size() > 1 && (s->back() == '/' || s->back() == '\\')) s->pop_back();
    return a_a == a_b;
}

// Why the own folder is still there after every try: what stands in its
// place, else one more removal that keeps the system's reason (the layer's
// delete clears it). Empty when that try removed it after all.
std::string OwnFolderFailure(const std::string& a_strPath) {
    bool made = false;
    for (const std::string& folder : g_madeFolders) made = made || SamePath(folder, a_strPath);
    osplat::DirEntry entry;
    if (!LookAt(a_strPath.c_str(), &entry)) {
        uint32_t u32Error = osplat::GetLastError();
        if (u32Error == osplat::ERR_FILE_NOT_FOUND) return "";
        return std::string(made ? "could not be removed: " : "could not be made or removed: ") +
               Reason(u32Error, EOSSTS_FAILURE);
    }
    // A link or a file is never taken for the folder, so nothing was made.
    if (StandsInPlace(entry))
        return std::string(made ? "could not be removed" : "could not be made") +
               ": a link or a file stands in its place";
    std::string strFailed;
    osplat::TreeFailure failure = osplat::TreeFailure::None;
    if (osplat::RemoveTree(a_strPath.c_str(), nullptr, nullptr, &strFailed, &failure)) return "";
    std::string text = "could not be removed: " + Reason(osplat::GetLastError(), EOSSTS_FAILURE);
    if (!strFailed.empty() && !SamePath(strFailed, a_strPath)) text += " at " + Quote(strFailed);
    return text;
}

int Usage(const char* a_szProblem, const std::string& a_strArgument) {
    std::fprintf(stderr, "brevane: %s %s (try --help)\n", a_szProblem, Quote(a_strArgument).c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Libraries loaded by name come from the system, never from beside the
    // program or the current folder.
    osplat::LibrarySearchRestrict();
    std::vector<std::string> args = osplat::CommandLineArgs(argc, argv);

    bool verbose = false;
    bool options = true;
    std::vector<std::string> operands;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && arg == "--version") {
            std::printf("brevane %s\n", BREVANE_VERSION);
            return 0;
        } else if (options && (arg == "-v" || arg == "--verbose")) {
            verbose = true;
        } else if (options && !arg.empty() && arg[0] == '-') {
            return Usage("unknown option", arg);
        } else if (!operands.empty()) {
            return Usage("unexpected argument", arg);
        } else {
            operands.push_back(arg);
        }
    }

    if (!operands.empty()) {
        const std::string& brand = operands[0];
        if (const char* problem = CfgBrandRootProblem(brand.c_str())) {
            std::fprintf(stderr, "brevane: the brand root %s %s\n", Quote(brand).c_str(), problem);
            return 2;
        }
        SetEnv("ZRN_COMPANYNAMESHORT", brand.c_str());
    } else {
        // Inherited from whoever started us: checked as an argument would be.
        char inherited[1024] = {};
        if (GetEnv("ZRN_COMPANYNAMESHORT", "", sizeof(inherited), inherited) != EOSSTS_SUCCESS) {
            std::fprintf(stderr, "brevane: the brand root in ZRN_COMPANYNAMESHORT is longer than 63 bytes\n");
            return 2;
        }
        if (const char* problem = *inherited ? CfgBrandRootProblem(inherited) : nullptr) {
            std::fprintf(stderr, "brevane: the brand root %s in ZRN_COMPANYNAMESHORT %s\n", Quote(inherited).c_str(),
                         problem);
            return 2;
        }
    }
    SetEnv("ZRN_FORCESETACCESS", "1");
    g_bVerbose = verbose;
    OsFileSetFolderHook(TellFolder);

    // The layer writes its log only into a folder that exists: make the one
    // the user named, as it makes ZRN_DEBUGDIR's, else say why there is none.
    char szLogDir[1024] = {};
    if (GetEnv("ZRN_LOGDIR", "", sizeof(szLogDir), szLogDir) == EOSSTS_SUCCESS && *szLogDir) {
        uint32_t u32LogError = 0;
        EOSSTS logStatus = OsFileCreateDirectory(szLogDir, nullptr, &u32LogError);
        if (logStatus != EOSSTS_SUCCESS && logStatus != EOSSTS_ALREADYEXISTS) {
            std::fflush(stdout);
            std::fprintf(stderr, "brevane: no log is written: the folder %s in ZRN_LOGDIR cannot be made: %s\n",
                         Quote(szLogDir).c_str(), Reason(u32LogError, logStatus).c_str());
        }
    }

    g_szOsServicesBuiltinArguments = kBuiltinArguments;
    OsServicesStart(nullptr);

    char szUserRoot[260] = {};
    const char* userRoot = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORY) : nullptr;
    SStrCpy(szUserRoot, sizeof(szUserRoot), userRoot ? userRoot : "");
    // The tree is the utility's whole job: a root that could not be made or
    // secured (a link or a file planted in its place, say) is a failure.
    char szFailed[260] = {};
    uint32_t u32Error = 0;
    EOSSTS rootStatus = g_poscfg ? g_poscfg->GetRootStatus(szFailed, sizeof(szFailed), &u32Error) : EOSSTS_FAILURE;

    OsServicesStop();

    EOSSTS deleteStatus = *szUserRoot ? OsFileDelete(szUserRoot, EOSFILETYPE_DIRECTORY, true) : EOSSTS_SUCCESS;
    // Runs started together share this folder: another run may have removed
    // it first, or be filling it again while we empty it (it removes it when
    // it ends). Neither is a failure of ours; a few more tries settle it.
    // On Windows a folder another run is deleting stays pending (and refuses
    // us) until its last handle closes, so the tries are spaced, 5 s at most.
    int32_t i32WaitMs = 5;
    for (int retry = 0; retry < 24 && deleteStatus != EOSSTS_SUCCESS && deleteStatus != EOSSTS_NOTFOUND; ++retry) {
        if (retry > 0) {
            OsSleep(i32WaitMs);
            i32WaitMs = i32WaitMs < 320 ? i32WaitMs * 2 : 320;
        }
        osplat::DirEntry entry;
        if (!LookAt(szUserRoot, &entry)) deleteStatus = EOSSTS_NOTFOUND;
        else if (StandsInPlace(entry)) break;  // a link or a file: no try changes that
        else deleteStatus = OsFileDelete(szUserRoot, EOSFILETYPE_DIRECTORY, true);
    }
    std::string ownFailure;
    if (rootStatus == EOSSTS_SUCCESS && deleteStatus != EOSSTS_SUCCESS && deleteStatus != EOSSTS_NOTFOUND)
        ownFailure = OwnFolderFailure(szUserRoot);
    std::fflush(stdout);  // the -v lines come before a failure's
    if (rootStatus != EOSSTS_SUCCESS) {
        std::fprintf(stderr, "brevane: cannot lay the shared folder %s: %s\n",
                     *szFailed ? Quote(szFailed).c_str() : "(unknown)", Reason(u32Error, rootStatus).c_str());
        return 1;
    }
    if (!ownFailure.empty()) {
        std::fprintf(stderr, "brevane: the program's own folder %s %s\n", Quote(szUserRoot).c_str(),
                     ownFailure.c_str());
        return 1;
    }
    return 0;
}
