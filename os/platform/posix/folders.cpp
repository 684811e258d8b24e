#include "os/platform/folders.h"

#include "os/platform/error.h"

namespace osplat {

bool CommonAppDataFolder(std::string& a_path) {
    a_path = "/var/lib";
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
