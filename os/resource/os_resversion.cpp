#include "os/resource/os_resversion.h"

// The utility carries no version resource; reading one comes with resource
// access.
bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low) {
    if (a_pu32High) *a_pu32High = 0;
    if (a_pu32Low) *a_pu32Low = 0;
    return false;
}
