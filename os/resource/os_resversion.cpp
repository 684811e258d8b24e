#include "os/resource/os_resversion.h"

// The utility carries no resources; reading them comes with resource access.
bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low) {
    if (a_pu32High) *a_pu32High = 0;
    if (a_pu32Low) *a_pu32Low = 0;
    return false;
}

bool ResourceLoadLocal(const char* a_szName, void* a_pvBuffer, uint32_t a_u32Capacity, uint32_t* a_pu32Size) {
    (void)a_szName;
    (void)a_pvBuffer;
    (void)a_u32Capacity;
    if (a_pu32Size) *a_pu32Size = 0;
    return false;
}
