/*
 * Fills a processor and memory description of the machine and reports which processors the process
 * may run on. Both queries take the system mask from one helper, so they agree on which bits stand
 * for online processors.
 */
#include "os/platform/sysinfo.h"

#include <sched.h>
#include <unistd.h>

#include "os/platform/cpu.h"

namespace osplat {

namespace {

uint64_t OnlineMask() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0) count = 1;
    // Shifting a 64-bit value by 64 is undefined, so 64 or more processors take the all-ones
    // branch; 4 processors give 0xF.
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

void GetSystemInfoRecord(SystemInfoRecord* a_precord) {
    if (!a_precord) return;
    *a_precord = SystemInfoRecord{};
#if defined(__x86_64__)
    a_precord->u32Architecture = 9;
    a_precord->u32ProcessorType = 8664;
#elif defined(__i386__)
    a_precord->u32Architecture = 0;
    a_precord->u32ProcessorType = 586;
#elif defined(__aarch64__)
    a_precord->u32Architecture = 12;
#endif
    long page = ::sysconf(_SC_PAGESIZE);
    a_precord->u32PageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
    a_precord->u64ActiveMask = OnlineMask();
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    a_precord->u32Processors = count > 0 ? static_cast<uint32_t>(count) : 1;
    CpuIdRegisters regs;
    if (CpuId(1, 0, &regs)) {
        uint32_t family = (regs.eax >> 8) & 0xF;
        uint32_t model = (regs.eax >> 4) & 0xF;
        if (family == 0xF) family += (regs.eax >> 20) & 0xFF;
        // The extended model counts only for family 6 and from 15 up. For eax 0x906EA the family
        // is 6, the model 0x9E and the revision 0x9EA.
        if (family == 0x6 || family >= 0xF) model |= ((regs.eax >> 16) & 0xF) << 4;
        a_precord->u32Level = family;
        a_precord->u32Revision = (model << 8) | (regs.eax & 0xF);
    }
}

bool ProcessAffinityMasks(uint64_t* a_pu64Process, uint64_t* a_pu64System) {
    uint64_t process = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    bool ok = ::sched_getaffinity(0, sizeof(set), &set) == 0;
    if (ok)
        for (int i = 0; i < 64 && i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) process |= uint64_t{1} << i;
    if (a_pu64Process) *a_pu64Process = process;
    // A failed query reports zero for both masks.
    if (a_pu64System) *a_pu64System = ok ? OnlineMask() : 0;
    return ok;
}

}  // namespace osplat
