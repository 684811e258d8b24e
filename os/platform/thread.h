// Threads of the running process.
#pragma once
#include <cstdint>

namespace osplat {

// Binds the calling thread to the processors in the mask.
bool SetThreadAffinity(uint64_t a_u64Mask);

// True while the thread of this process with that id (as ThreadId gives it)
// is still running.
bool ThreadExists(uint64_t a_u64ThreadId);

}  // namespace osplat
