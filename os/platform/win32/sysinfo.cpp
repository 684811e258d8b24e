/*
 * Copies the processor details and affinity masks that Windows reports into fixed-width integers;
 * both functions accept null outputs, and neither keeps any state.
 */
#include "os/platform/sysinfo.h"

#include <windows.h>

namespace osplat {

void GetSystemInfoRecord(SystemInfoRecord* a_precord) {
    if (!a_precord) return;
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    a_precord->u32Architecture = info.wProcessorArchitecture;
    a_precord->u32PageSize = info.dwPageSize;
    a_precord->u64ActiveMask = static_cast<uint64_t>(info.dwActiveProcessorMask);
    a_precord->u32Processors = info.dwNumberOfProcessors;
    a_precord->u32ProcessorType = info.dwProcessorType;
    a_precord->u32Level = info.wProcessorLevel;
    a_precord->u32Revision = info.wProcessorRevision;
}

bool ProcessAffinityMasks(uint64_t* a_pu64Process, uint64_t* a_pu64System) {
    DWORD_PTR process = 0, system = 0;
    bool ok = ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0;
    // A failed query writes 0 to each output given, so the caller finds a defined mask even if it
    // ignores the result.
    if (a_pu64Process) *a_pu64Process = ok ? static_cast<uint64_t>(process) : 0;
    if (a_pu64System) *a_pu64System = ok ? static_cast<uint64_t>(system) : 0;
    return ok;
}

}  // namespace osplat
