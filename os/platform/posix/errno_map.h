// errno to the Windows-numbered last-error word.
#pragma once
#include <cstdint>

namespace osplat {

uint32_t WinErrorFromErrno(int a_errno);

// Sets the last-error word from errno.
void SetLastErrorFromErrno();

}  // namespace osplat
