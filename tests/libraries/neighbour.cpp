// A dependency that stands beside the library needing it, for loads that
// search the library's own folder first.
#include "os/platform/export.h"

extern "C" OS_EXPORT_SYMBOL int NeighbourValue() { return 7; }
