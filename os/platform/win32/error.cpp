/*
 * Passes the calling thread's last error through as a 32-bit number.
 */
#include "os/platform/error.h"

#include <windows.h>

namespace osplat {

uint32_t GetLastError() { return ::GetLastError(); }

void SetLastError(uint32_t a_u32Error) { ::SetLastError(a_u32Error); }

}  // namespace osplat
