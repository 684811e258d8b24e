// A library that needs "neighbour" and carries no search path of its own:
// it loads only where its loader finds the dependency beside it.
#include "os/platform/export.h"

extern "C" int NeighbourValue();

extern "C" OS_EXPORT_SYMBOL int NeedsNeighbour() { return NeighbourValue() + 1; }
