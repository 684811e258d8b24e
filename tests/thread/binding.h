// What the system itself says about a thread, to check the thread object's
// word against.
#pragma once
#include <cstdint>

namespace threadtest {

// The processors the system lets the thread (by its id) run on; 0 when it
// cannot be read.
uint64_t SystemBinding(uint64_t a_u64ThreadId);

}  // namespace threadtest
