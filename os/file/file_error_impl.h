// The layer's status for the system's reason a file or directory call
// failed, one table for every call of the file service.
#pragma once
#include <cstdint>

#include "os/include/types.h"
#include "os/platform/error.h"

namespace osfile {

constexpr uint32_t kErrCannotMake = 82;  // ERROR_CANNOT_MAKE

inline EOSSTS StatusFromError(uint32_t a_u32Error) {
    switch (a_u32Error) {
        case osplat::ERR_FILE_NOT_FOUND:  // a missing drive says one on some systems,
        case osplat::ERR_PATH_NOT_FOUND: return EOSSTS_NOTFOUND;  // the other elsewhere
        case osplat::ERR_ACCESS_DENIED: return EOSSTS_ACCESSDENIED;
        case osplat::ERR_SHARING_VIOLATION: return EOSSTS_SHARINGVIOLATION;
        case kErrCannotMake: return EOSSTS_CANNOTCREATE;
        default: return EOSSTS_FAILURE;
    }
}

}  // namespace osfile
