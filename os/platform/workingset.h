// The process's resident pages and loaded modules, for the memory reports.
// Nothing here allocates through the C library, so the allocator's failure
// path can ask.
#pragma once
#include <cstdint>

namespace osplat {

// One page of the working set: its address, the protection code as Windows
// numbers it in working-set entries (bits 0 to 4: 1 read-only, 2 execute,
// 4 read/write, 5 copy-on-write, ...) and whether it is shared.
struct WorkingSetPage {
    uint64_t u64Address;
    uint8_t u8Protection;
    bool bShared;
};

// Calls a_pfnVisit for every page of the working set in ascending address
// order until it returns false. False when the working set cannot be read
// (last error set). Linux: the present pages of /proc/self/pagemap over the
// mappings of /proc/self/maps, skipping mappings with nothing resident and
// those over 4 GiB (reserved address space, never worth a page-by-page look).
using WorkingSetVisit = bool (*)(const WorkingSetPage& a_page, void* a_pvContext);

// Which step of the walk failed; with Overflow the walk went on with the
// first u32Capacity of the u32Count entries.
enum class WorkingSetStep { None, Library, Lookup, Query, Alloc, Overflow };
struct WorkingSetOutcome {
    WorkingSetStep step;
    uint32_t u32Count;
    uint32_t u32Capacity;
};
bool WorkingSetWalk(WorkingSetVisit a_pfnVisit, void* a_pvContext, WorkingSetOutcome* a_poutcome);

// A loaded module: its load address, image size and path.
struct ModuleRecord {
    uint64_t u64Base;
    uint64_t u64Size;
    char szPath[260];
};

// Fills at most a_u32Max records in ascending order of address; *a_pu32Total
// is how many modules the process has (more than a_u32Max: the list is
// cut). False when they cannot be listed, *a_pstep saying where.
// Linux: the file mappings, one record per path.
enum class ModuleStep { None, Library, LookupEnum, LookupInfo, Enum };
bool ModuleList(ModuleRecord* a_precords, uint32_t a_u32Max, uint32_t* a_pu32Count, uint32_t* a_pu32Total,
                ModuleStep* a_pstep);

// The running program's executable path, into a fixed buffer; false when it
// cannot be read or does not fit.
bool ExecutablePathInto(char* a_szPath, uint32_t a_u32Size);

// The highest address an application can use.
uint64_t HighestApplicationAddress();

// Flushes the buffers of every volume that can be opened, then gives the
// process's unused memory back to the system.
void FlushVolumesAndTrim();

}  // namespace osplat
