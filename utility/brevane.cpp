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
#include "os/platform/process.h"
#include "os/services/services.h"
#include "os/services/services_state.h"
#include "os/string/sstr.h"

namespace {

const char kBuiltinArguments[] = "<arguments>\n\t<uniquename>brevane</uniquename>\n\t<entity>application</entity>\n</arguments>";

const char kUsage[] =
    "Usage: brevane [BRAND]\n"
    "Lays down the shared directory tree of the product family under the machine's\n"
    "common application-data folder, named BRAND (default: the built-in brand),\n"
    "with access rights under which every account can work.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = osplat::CommandLineArgs(argc, argv);

    if (args.size() > 1) {
        const std::string& brand = args[1];
        if (brand == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (brand == "--version") {
            std::printf("brevane %s\n", BREVANE_VERSION);
            return 0;
        }
        if (!brand.empty() && brand[0] == '-') {
            std::fprintf(stderr, "brevane: unknown option '%s' (try --help)\n", brand.c_str());
            return 2;
        }
        if (const char* problem = CfgBrandRootProblem(brand.c_str())) {
            std::fprintf(stderr, "brevane: the brand root %s\n", problem);
            return 2;
        }
        SetEnv("ZRN_COMPANYNAMESHORT", brand.c_str());
    } else {
        // Inherited from whoever started us: checked as an argument would be.
        char inherited[1024] = {};
        if (GetEnv("ZRN_COMPANYNAMESHORT", "", sizeof(inherited), inherited) != EOSSTS_SUCCESS) {
            std::fprintf(stderr, "brevane: the brand root in ZRN_COMPANYNAMESHORT is too long\n");
            return 2;
        }
        if (const char* problem = *inherited ? CfgBrandRootProblem(inherited) : nullptr) {
            std::fprintf(stderr, "brevane: the brand root in ZRN_COMPANYNAMESHORT %s\n", problem);
            return 2;
        }
    }
    SetEnv("ZRN_FORCESETACCESS", "1");

    g_szOsServicesBuiltinArguments = kBuiltinArguments;
    OsServicesStart(nullptr);

    char szUserRoot[260] = {};
    const char* userRoot = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORY) : nullptr;
    SStrCpy(szUserRoot, sizeof(szUserRoot), userRoot ? userRoot : "");
    // The tree is the utility's whole job: a root that could not be made or
    // secured (a link or a file planted in its place, say) is a failure.
    char szFailed[260] = {};
    EOSSTS rootStatus = g_poscfg ? g_poscfg->GetRootStatus(szFailed, sizeof(szFailed)) : EOSSTS_FAILURE;

    OsServicesStop();

    EOSSTS deleteStatus = *szUserRoot ? OsFileDelete(szUserRoot, EOSFILETYPE_DIRECTORY, true) : EOSSTS_SUCCESS;
    if (rootStatus != EOSSTS_SUCCESS) {
        std::fprintf(stderr, "brevane: the shared folder %s could not be made or secured (status %d)\n",
                     *szFailed ? szFailed : "(unknown)", static_cast<int>(rootStatus));
        return 1;
    }
    if (deleteStatus != EOSSTS_SUCCESS && deleteStatus != EOSSTS_NOTFOUND) {
        std::fprintf(stderr, "brevane: the program's own folder %s could not be removed (status %d)\n", szUserRoot,
                     static_cast<int>(deleteStatus));
        return 1;
    }
    return 0;
}
