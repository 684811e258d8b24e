#include "os/cfg/os_cosidentify.h"

void OsIdentify() {}

const char* OsIdentifyGetOsName() { return ""; }

void OsIdentifyReset() {}
