// Reaches into the layer through its public headers without starting it:
// starting it would lay folders on the machine.
#include <cstdio>
#include <cstring>

#include "os/cfg/cfg.h"
#include "os/file/file.h"
#include "os/include/status.h"
#include "os/log/log.h"
#include "os/services/services.h"

int main() {
    char path[OS_PATH_SIZE] = "top";
    if (OsFilePathAppend(path, sizeof(path), "below") != EOSSTS_SUCCESS) return 1;
    if (CfgBrandRootProblem("Acme") != nullptr || CfgBrandRootProblem("../x") == nullptr) return 1;
    std::printf("consumer: %s\n", path);
    return 0;
}
