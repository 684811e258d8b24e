#define OS_LOG_UNIT "os_cosfile"
// Raw printing.
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/error.h"

EOSSTS COsFile::PrintRaw(const char*, const void*, uint32_t) {
    OSLOG(OS_LOG_ERROR, "raw printing is not built yet...");
    osplat::SetLastError(osplat::ERR_NOT_SUPPORTED);
    return EOSSTS_FAILURE;
}
