// The seam's injected failures in this back end's terms: the last error set
// as the real call would leave it.
#pragma once
#include <windows.h>

#include "os/platform/fault.h"

namespace osplat {

inline bool Faulted(FaultCall a_call, bool a_bGrows = true) {
    if (!FaultStrikes(a_call, a_bGrows)) return false;
    FaultError error = FaultErrorArmed();
    ::SetLastError(error == FaultError::DiskFull      ? ERROR_DISK_FULL
                   : error == FaultError::OutOfMemory ? ERROR_NOT_ENOUGH_MEMORY
                                                      : ERROR_WRITE_FAULT);
    return true;
}

}  // namespace osplat
