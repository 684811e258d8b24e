// Hardware data and execution breakpoints on a thread of this process.
#pragma once
#include <cstdint>

namespace osplat {

// The step that failed, for the caller's message; Full when every slot of
// the thread is taken (no message).
enum class HwBpStep : int32_t { None = 0, Full, Suspend, GetContext, SetContext, Resume };

// a_i32Condition: 0 execution, 1 read or write, 2 write; a_i32Length: 0 one
// byte, 1 two, 2 four, 3 eight. Places the breakpoint in the thread's first
// free slot (0 to 3) and gives the slot and what clearing needs.
bool HwBpSet(uint64_t a_u64ThreadId, uint64_t a_u64Address, int32_t a_i32Condition, int32_t a_i32Length,
             int32_t* a_pi32Slot, intptr_t* a_piHandle, HwBpStep* a_pstep);
bool HwBpClear(uint64_t a_u64ThreadId, int32_t a_i32Slot, intptr_t a_iHandle, HwBpStep* a_pstep);

// How a hit reaches the thread. Windows: the debug registers raise a
// single-step exception in it. Linux: SIGTRAP to it, from the kernel at the
// instruction where the kernel can (si_code TRAP_PERF, si_addr the watched
// address), else from the event just after (si_code POLL_IN, si_fd the
// event); a machine whose breakpoints never fire refuses them with last
// error 50 (SetContext). Tests may force the kernel's older way or a
// machine without breakpoints; Windows ignores this.
enum class HwBpDelivery { Auto, AsyncSignal, Unsupported };
void HwBpSetDeliveryOverride(HwBpDelivery a_delivery);

}  // namespace osplat
