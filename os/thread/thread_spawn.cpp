#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// Starting other programs from the thread object.
#include "os/log/log.h"
#include "os/thread/thread.h"
#include "os/thread/thread_impl.h"

void OsThreadReleaseSpawn(COsThreadImpl*) {}
