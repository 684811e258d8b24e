// Reads of the running program's own resources that start-up needs.
#pragma once
#include <cstdint>

// The two 32-bit file version numbers; false when the module has no version
// information.
bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low);

// Copies a raw-data resource of the local module into a_pvBuffer, at most
// a_u32Capacity bytes; *a_pu32Size receives the resource's real size. False
// when the module has no such resource.
bool ResourceLoadLocal(const char* a_szName, void* a_pvBuffer, uint32_t a_u32Capacity, uint32_t* a_pu32Size);
