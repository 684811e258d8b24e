#include "os/platform/dllsearch.h"

namespace osplat {

// The dynamic loader searches no folder of the program's unless the program
// carries a run path saying so.
bool LibrarySearchRestrict() { return true; }

}  // namespace osplat
