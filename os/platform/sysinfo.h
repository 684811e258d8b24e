// The system information record (processors, page size) and the process's
// affinity masks, as the log's header prints them.
#pragma once
#include <cstdint>

namespace osplat {

// Laid out in Windows' numbering: architecture 9 for x86-64, 0 for x86;
// processor type 8664 or 586; level the processor family (with the extended
// family); revision model << 8 | stepping.
struct SystemInfoRecord {
    uint32_t u32Architecture;
    uint32_t u32PageSize;
    uint64_t u64ActiveMask;
    uint32_t u32Processors;
    uint32_t u32ProcessorType;
    uint32_t u32Level;
    uint32_t u32Revision;
};

void GetSystemInfoRecord(SystemInfoRecord* a_precord);

// The processors this process may run on and those of the system; both 0
// when they cannot be read.
bool ProcessAffinityMasks(uint64_t* a_pu64Process, uint64_t* a_pu64System);

}  // namespace osplat
