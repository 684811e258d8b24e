#include "os/mem/mem_impl.h"

// Mapped views enter the table with the shared-memory service, which owns
// their release; until it exists no memorymap entry can be made.
bool OsMemViewRelease(COsMemImpl* a_posmemimpl, OsMemEntry* a_posmementry) {
    (void)a_posmemimpl;
    (void)a_posmementry;
    return true;
}
