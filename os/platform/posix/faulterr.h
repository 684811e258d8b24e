// The seam's injected failures in this back end's terms: errno and the
// last-error word set as the real call would leave them.
#pragma once
#include <cerrno>

#include "os/platform/fault.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

inline bool Faulted(FaultCall a_call, bool a_bGrows = true) {
    if (!FaultStrikes(a_call, a_bGrows)) return false;
    FaultError error = FaultErrorArmed();
    errno = error == FaultError::DiskFull ? ENOSPC : error == FaultError::OutOfMemory ? ENOMEM : EIO;
    SetLastErrorFromErrno();
    return true;
}

}  // namespace osplat
