// Threads of the running process.
#pragma once
#include <cstdint>

namespace osplat {

// Binds the calling thread to the processors in the mask.
bool SetThreadAffinity(uint64_t a_u64Mask);

// True while a thread with this identifier (as ThreadId gives it) exists; a
// thread that was just joined may still be found for a moment.
bool ThreadExists(uint64_t a_u64ThreadId);

}  // namespace osplat
