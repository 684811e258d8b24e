// The release of mapped views: the table holds them, and the service that
// maps them registers how they are released.
#include <atomic>

#include "os/mem/mem_impl.h"

namespace {
std::atomic<PFNOSMEMVIEWRELEASE> s_pfnViewRelease{nullptr};
}

void OsMemSetViewReleaseHook(PFNOSMEMVIEWRELEASE a_pfnrelease) { s_pfnViewRelease.store(a_pfnrelease); }

bool OsMemViewRelease(void* a_pvView, const OsMemEntry* a_posmementry) {
    PFNOSMEMVIEWRELEASE release = s_pfnViewRelease.load();
    return release && release(a_pvView, a_posmementry);
}
