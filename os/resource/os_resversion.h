// The file version of the application module.
#pragma once
#include <cstdint>

// The two 32-bit file version numbers; false when the module has no version
// information.
bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low);
