#include "os/platform/seamtrace.h"

namespace osplat {

// The Linux calls show their effect on the files themselves: nothing to record.
void SeamTraceStart() {}
std::vector<std::string> SeamTraceStop() { return {}; }
void SeamTraceOwner(const std::string&) {}

}  // namespace osplat
