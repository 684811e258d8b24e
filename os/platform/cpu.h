// Processor identification, processor count, speed and memory status.
#pragma once
#include <cstdint>

namespace osplat {

struct CpuIdRegisters {
    uint32_t eax, ebx, ecx, edx;
};

// false on processors without the identification instruction.
bool CpuId(uint32_t a_u32Leaf, uint32_t a_u32Subleaf, CpuIdRegisters* a_pregs);
int32_t ProcessorCount();
// 64 when the system is 64-bit (also for a 32-bit process on it), else 32.
uint32_t MachineBits();
// Megahertz of processors 0 to a_i32Count - 1, -1 each when unknown; one
// call, so a system that lists them all in one text reads it once.
void ProcessorsMhz(int32_t* a_pi32Mhz, int32_t a_i32Count);

struct MemoryStatus {
    uint64_t u64TotalPhysical, u64AvailablePhysical;
    uint64_t u64TotalVirtual, u64AvailableVirtual;
    uint64_t u64TotalPageFile, u64AvailablePageFile;
    uint32_t u32Load;
};
bool GetMemoryStatus(MemoryStatus* a_pstatus);

}  // namespace osplat
