// The memory report after a failed allocation, written by whoever registers
// a writer; without one the table listing in the log is all there is.
#include <atomic>

#include "os/mem/mem_impl.h"

namespace {
std::atomic<PFNOSMEMREPORTWRITER> s_pfnReportWriter{nullptr};
}

void OsMemSetReportWriter(PFNOSMEMREPORTWRITER a_pfnwriter) { s_pfnReportWriter.store(a_pfnwriter); }

void OsMemReportWrite(const char* a_szName) {
    if (PFNOSMEMREPORTWRITER writer = s_pfnReportWriter.load()) writer(a_szName);
}
