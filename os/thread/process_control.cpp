#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// Finding a process, the still-image service, suspending the machine and
// the integrity class.
#include <cstring>

#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/process.h"
#include "os/platform/spawn.h"
#include "os/thread/thread.h"

EOSSTS OsFindProcess(const char* a_szName, bool a_bService, uint64_t* a_pu64Pid) {
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szName is null...");
        return EOSSTS_FAILURE;
    }
    uint64_t pid = 0;
    if (a_pu64Pid) *a_pu64Pid = 0;
    bool found = false;
    if (a_bService) {
        osplat::ServiceStep step = osplat::ServiceStep::None;
        found = osplat::StillImageServiceProcess(&pid, &step);
        switch (step) {
            case osplat::ServiceStep::OpenManager: OSLOG(OS_LOG_ASSERT, "OpenSCManager failed..."); break;
            case osplat::ServiceStep::OpenStillImage:
                if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "OpenService failed...");
                break;
            case osplat::ServiceStep::QueryStatus:
                if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "QueryServiceStatusEx failed...");
                break;
            default: break;
        }
    } else {
        char name[128] = {};
        std::strncpy(name, a_szName, sizeof(name) - 1);
        for (char* c = name; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        bool failed = false;
        found = osplat::FindProcessByName(name, &pid, &failed);
        // The list could not be had: the message the fixed block's failure
        // always logged.
        if (failed) OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    }
    if (found && a_pu64Pid) *a_pu64Pid = pid;
    return found ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS OsPowerSuspend(bool a_bHibernate, int32_t a_i32Seconds) {
    osplat::PowerStep step = osplat::PowerStep::None;
    if (osplat::PowerSuspend(a_bHibernate, a_i32Seconds, &step)) return EOSSTS_SUCCESS;
    static const char* const s_steps[] = {"",
                                          "OpenProcessToken",
                                          "LookupPrivilegeValue",
                                          "AdjustTokenPrivileges",
                                          "CreateWaitableTimer",
                                          "SetWaitableTimer",
                                          "SetSystemPowerState"};
    int index = static_cast<int>(step);
    if (index > 0 && index < 7)
        OSLOG(OS_LOG_ERROR, "%s failed...%d", s_steps[index], static_cast<int>(osplat::GetLastError()));
    return EOSSTS_FAILURE;
}

int32_t OsIntegrityClass() { return osplat::IntegrityClass(); }
