#include "os/platform/path.h"

namespace osplat {

char OsPathSeparator() { return '/'; }

size_t OsPathDriveLength(const char*) { return 0; }

}  // namespace osplat
