// Threads of the running process.
#pragma once
#include <cstdint>

namespace osplat {

// Binds the calling thread to the processors in the mask.
bool SetThreadAffinity(uint64_t a_u64Mask);

}  // namespace osplat
