// Ending the layer's threads, which happens only in the layer's waits.
#pragma once
#include <cstdint>

namespace osplat {

// Sleeps on the calling layer thread's own gate, so that a request to end it
// cuts the sleep short and unwinds the thread; false (nothing done) on a
// thread the layer did not start.
bool LayerThreadSleep(uint32_t a_u32Milliseconds);

}  // namespace osplat
