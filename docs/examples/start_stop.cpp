// A program of the family on the OS services layer, as small as it gets: it
// carries its built-in arguments document, starts the layer, writes a line
// to the layer's log, and stops the layer again.
//
// Build it against the installed package (libbrevane-dev):
//   CMake:      find_package(brevane) and link brevane::osservices
//   pkg-config: g++ start_stop.cpp $(pkg-config --cflags --libs brevane)
// Starting lays the family's folders under the machine's application-data
// folder; try it in a scratch folder, with its log kept in another:
//   ZRN_APPDATADIR=/tmp/appdata ZRN_DEBUG=1 ZRN_DEBUGDIR=/tmp/example-log ./start_stop
#include <cstdio>

#include "os/cfg/cfg.h"
#include "os/log/log.h"
#include "os/services/services.h"
#include "os/services/services_state.h"

// Who the program is: its unique name and what kind of program it is. The
// layer reads it at start; without it the start has nothing to go by.
const char kArguments[] =
    "<arguments>\n"
    "\t<uniquename>example</uniquename>\n"
    "\t<entity>application</entity>\n"
    "</arguments>";

int main() {
    g_szOsServicesBuiltinArguments = kArguments;
    OsServicesStart(nullptr);  // no host document: the built-in one alone
    if (!g_poscfg) {
        std::fprintf(stderr, "example: the layer did not start\n");
        return 1;
    }
    const char* folder = g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORY);
    // Written only when logging is on (ZRN_DEBUG not 0).
    OSLOG(OS_LOG_INFO, "example: started, own folder <%s>", folder ? folder : "");
    std::printf("example: started, own folder %s\n", folder ? folder : "(none)");
    OsServicesStop();
    return 0;
}
