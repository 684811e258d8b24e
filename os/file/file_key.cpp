#define OS_LOG_UNIT "os_cosfile"
// Key injection.
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/error.h"

EOSSTS SendKey(EOSFILEKEY, bool, bool, bool) {
    OSLOG(OS_LOG_ERROR, "key injection is not built yet...");
    osplat::SetLastError(osplat::ERR_NOT_SUPPORTED);
    return EOSSTS_FAILURE;
}
