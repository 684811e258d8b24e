// The kind of program that starts the layer; it decides the directory layout
// and how the arguments document is inherited.
#pragma once
#include <cstdint>

enum EOSCFGENTITY : int32_t {
    EOSCFGENTITY_NONE = 0,
    EOSCFGENTITY_APPLICATION = 1,
    EOSCFGENTITY_DRIVER = 2,
    EOSCFGENTITY_UTILITY = 3,
    EOSCFGENTITY_APPUTILITY = 4,
    EOSCFGENTITY_DLL = 5
};

// Memory methods chosen by the arguments document.
constexpr int32_t OS_MEM_METHOD_MALLOC = 1;
constexpr int32_t OS_MEM_METHOD_GLOBALALLOC = 2;
