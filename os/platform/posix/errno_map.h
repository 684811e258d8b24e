// errno to the Windows-numbered last-error word.
#pragma once
#include <cstdint>

namespace osplat {

uint32_t WinErrorFromErrno(int a_errno);

// Sets the last-error word from errno.
void SetLastErrorFromErrno();

// Success clears the last-error word, failure takes it from errno.
bool Done(bool a_bOk);

}  // namespace osplat
