#include "os/cfg/os_cosidentify.h"

void OsIdentifyReset() {}
