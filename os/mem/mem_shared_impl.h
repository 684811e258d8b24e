// Pieces shared by the two files of shared and mapped memory.
#pragma once
#include <cstdint>

#include "os/mem/mem_impl.h"

// The name of a shared mode as its log lines show it; null for an unknown one.
const char* OsMemSharedModeName(int32_t a_eossharedmode);

inline uint64_t OsMemRoundUp(uint64_t a_u64Value, uint32_t a_u32Granularity) {
    return (a_u64Value + a_u32Granularity - 1) / a_u32Granularity * a_u32Granularity;
}

inline uint64_t OsMemRoundDown(uint64_t a_u64Value, uint32_t a_u32Granularity) {
    return a_u64Value / a_u32Granularity * a_u32Granularity;
}

// Views that are neither read-only, copy-on-write nor temporary are flushed.
inline bool OsMemFlushes(uint32_t a_u32MapFlags) {
    return (a_u32MapFlags & (OS_MAPFLAG_READONLY | OS_MAPFLAG_COPYONWRITE | OS_MAPFLAG_TEMPORARY)) == 0;
}

// The base of an entry's view: the pointer less the offset when the whole
// section is mapped, else the pointer rounded down to the granularity.
void* OsMemViewBase(const OsMemEntry* a_posmementry, void* a_pv, uint32_t a_u32Granularity);

// The numbers of a link document (a zero-terminated text of at most 255
// characters); false with the failure logged when one is missing or 0.
struct OsMemLinkDocument {
    uint64_t pid = 0;
    uint64_t token = 0;
    uint64_t size = 0;
};
bool OsMemParseLink(const char* a_szName, const char* a_szDocument, OsMemLinkDocument* a_plink);
