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
// Megahertz of processor a_i32Index, -1 when unknown.
int32_t ProcessorMhz(int32_t a_i32Index);

struct MemoryStatus {
    uint64_t u64TotalPhysical, u64AvailablePhysical;
    uint64_t u64TotalVirtual, u64AvailableVirtual;
    uint64_t u64TotalPageFile, u64AvailablePageFile;
    uint32_t u32Load;
};
bool GetMemoryStatus(MemoryStatus* a_pstatus);

}  // namespace osplat
