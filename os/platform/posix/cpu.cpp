#include "os/platform/cpu.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace osplat {

bool CpuId(uint32_t a_u32Leaf, uint32_t a_u32Subleaf, CpuIdRegisters* a_pregs) {
    *a_pregs = CpuIdRegisters{};
#if defined(__i386__) || defined(__x86_64__)
    __cpuid_count(a_u32Leaf, a_u32Subleaf, a_pregs->eax, a_pregs->ebx, a_pregs->ecx, a_pregs->edx);
    return true;
#else
    (void)a_u32Leaf;
    (void)a_u32Subleaf;
    return false;
#endif
}

int32_t ProcessorCount() {
    long count = ::sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

uint32_t MachineBits() {
    struct utsname name;
    if (::uname(&name) != 0) return sizeof(void*) * 8;
    return (std::strstr(name.machine, "64") != nullptr) ? 64 : 32;
}

void ProcessorsMhz(int32_t* a_pi32Mhz, int32_t a_i32Count) {
    // The highest speed where the frequency driver gives it, else what the
    // processor list says it runs at now: read once for all of them.
    bool listNeeded = false;
    for (int32_t i = 0; i < a_i32Count; ++i) {
        a_pi32Mhz[i] = -1;
        char path[128];
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_max_freq", i);
        if (FILE* pfile = std::fopen(path, "r")) {
            long khz = 0;
            bool ok = std::fscanf(pfile, "%ld", &khz) == 1;
            std::fclose(pfile);
            if (ok && khz > 0) {
                a_pi32Mhz[i] = static_cast<int32_t>(khz / 1000);
                continue;
            }
        }
        listNeeded = true;
    }
    if (!listNeeded) return;
    FILE* pfile = std::fopen("/proc/cpuinfo", "r");
    if (!pfile) return;
    std::vector<bool> fromList(static_cast<size_t>(a_i32Count));
    for (int32_t i = 0; i < a_i32Count; ++i) fromList[static_cast<size_t>(i)] = a_pi32Mhz[i] < 0;
    char line[512];
    int32_t processor = -1;
    // Most lines are neither: a prefix test spares scanning each of them.
    while (std::fgets(line, sizeof(line), pfile)) {
        int value = 0;
        double speed = 0;
        if (line[0] == 'p' && std::sscanf(line, "processor : %d", &value) == 1) {
            processor = value;
        } else if (processor >= 0 && processor < a_i32Count && fromList[static_cast<size_t>(processor)] &&
                   std::strncmp(line, "cpu MHz", 7) == 0 && std::sscanf(line, "cpu MHz : %lf", &speed) == 1) {
            a_pi32Mhz[processor] = static_cast<int32_t>(speed + 0.5);
            fromList[static_cast<size_t>(processor)] = false;
        }
    }
    std::fclose(pfile);
}

bool GetMemoryStatus(MemoryStatus* a_pstatus) {
    *a_pstatus = MemoryStatus{};
    struct sysinfo info;
    if (::sysinfo(&info) != 0) return false;
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    a_pstatus->u64TotalPhysical = info.totalram * unit;
    a_pstatus->u64AvailablePhysical = info.freeram * unit;
    if (FILE* pfile = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof(line), pfile))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) a_pstatus->u64AvailablePhysical = kib * 1024ULL;
        std::fclose(pfile);
    }
    a_pstatus->u64TotalPageFile = (info.totalram + info.totalswap) * unit;
    a_pstatus->u64AvailablePageFile = a_pstatus->u64AvailablePhysical + info.freeswap * unit;
    // The address space of this process.
    a_pstatus->u64TotalVirtual = sizeof(void*) == 8 ? (1ULL << 47) : (3ULL << 30);
    a_pstatus->u64AvailableVirtual = a_pstatus->u64TotalVirtual;
    if (a_pstatus->u64TotalPhysical)
        a_pstatus->u32Load = static_cast<uint32_t>(100 - (a_pstatus->u64AvailablePhysical * 100) / a_pstatus->u64TotalPhysical);
    return true;
}

}  // namespace osplat
