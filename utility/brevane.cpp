// brevane: lays down the family's machine-wide directory tree by starting and
// stopping the layer once, then removes the tree it made for itself.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brevane_version.h"
#include "os/cfg/os_coscfg.h"
#include "os/cfg/os_cosenv.h"
#include "os/file/os_filepath.h"
#include "os/platform/process.h"
#include "os/services/os_services.h"
#include "os/services/os_servicesstate.h"
#include "os/string/os_sstr.h"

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

constexpr size_t kMaxBrandLength = 63;

// The brand root names one folder under the machine-wide folder, and the
// installer runs with full rights: refuse anything that would make it more
// than one plain name. Returns null when the name is acceptable.
const char* BrandRootProblem(const std::string& a_brand) {
    if (a_brand.empty()) return "is empty";
    if (a_brand == "." || a_brand == "..") return "must not be \".\" or \"..\"";
    if (a_brand.size() > kMaxBrandLength) return "is longer than 63 characters";
    for (unsigned char c : a_brand) {
        if (c == '/' || c == '\\' || c == ':') return "must not contain '/', '\\' or ':'";
        if (c < 0x20 || c == 0x7F) return "must not contain control characters";
        if (c == '*' || c == '?') return "must not contain the wildcards '*' or '?'";
    }
    return nullptr;
}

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
        if (const char* problem = BrandRootProblem(brand)) {
            std::fprintf(stderr, "brevane: the brand root %s\n", problem);
            return 2;
        }
        SetEnv("ZRN_COMPANYNAMESHORT", brand.c_str());
    }
    SetEnv("ZRN_FORCESETACCESS", "1");

    g_szOsServicesBuiltinArguments = kBuiltinArguments;
    OsServicesStart(nullptr);

    char szUserRoot[260] = {};
    const char* userRoot = g_poscfg ? g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORY) : nullptr;
    SStrCpy(szUserRoot, sizeof(szUserRoot), userRoot ? userRoot : "");

    OsServicesStop();

    OsFileDelete(szUserRoot, EOSFILETYPE_DIRECTORY, true);
    return 0;
}
