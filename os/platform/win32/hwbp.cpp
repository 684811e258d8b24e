/*
 * Sets and clears hardware breakpoints in the debug registers of one thread. HwBpSet and HwBpClear
 * describe the job in a Work record, and Run opens the thread and lets a short-lived worker carry
 * it out through Apply. The same record brings back the slot, the step that failed and the error
 * code. Nothing is remembered between calls: free slots are read from the thread's own registers,
 * and the caller keeps the slot number for clearing.
 */
#include "os/platform/hwbp.h"

#include <windows.h>

#include <thread>

namespace osplat {

namespace {

// A thread cannot read its own registers while it runs: a worker suspends
// the target, changes its debug registers and resumes it.
struct Work {
    HANDLE thread;
    bool set;
    uint64_t address;
    DWORD condition;  // the register's field: execution 0, write 1, read or write 3
    DWORD length;     // one byte 0, two 1, four 3, eight 2
    int32_t slot;
    HwBpStep step;
    DWORD error;
};

void Apply(Work& a_work) {
    if (::SuspendThread(a_work.thread) == static_cast<DWORD>(-1)) {
        a_work.step = HwBpStep::Suspend;
        a_work.error = ::GetLastError();
        return;
    }
    CONTEXT context{};
    // Only the debug registers are read and written back; the rest of the thread's state is left
    // alone.
    context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
    bool ok = false;
    if (!::GetThreadContext(a_work.thread, &context)) {
        a_work.step = HwBpStep::GetContext;
    } else {
        if (a_work.set) {
            a_work.slot = -1;
            // Bit slot * 2 of Dr7 is the slot's local enable bit. With Dr7 at 0x5, slots 0 and 1
            // are taken and slot 2 is chosen.
            for (int slot = 0; slot < 4 && a_work.slot < 0; ++slot)
                if (!(context.Dr7 & (static_cast<decltype(context.Dr7)>(1) << (slot * 2)))) a_work.slot = slot;
        }
        // Catches a set that found no free slot and a clear whose slot number is out of range,
        // before the number is used as an index.
        if (a_work.slot < 0 || a_work.slot > 3) {
            a_work.step = HwBpStep::Full;
        } else {
            // 32 bits wide in a 32-bit process, 64 in a 64-bit one.
            using Reg = decltype(context.Dr0);
            Reg address = a_work.set ? static_cast<Reg>(a_work.address) : 0;
            Reg* registers[] = {&context.Dr0, &context.Dr1, &context.Dr2, &context.Dr3};
            *registers[a_work.slot] = address;
            // Each slot has four bits from bit 16 up, condition below length. Slot 2 with
            // condition 1 and length 3 shifts by 24 and adds 0x0D000000, plus enable bit 0x10. Old
            // bits are cleared first because OR cannot remove them.
            int shift = 16 + a_work.slot * 4;
            context.Dr7 &= ~(static_cast<Reg>(0xF) << shift);
            context.Dr7 &= ~(static_cast<Reg>(1) << (a_work.slot * 2));
            if (a_work.set) {
                context.Dr7 |= static_cast<Reg>(a_work.condition) << shift;
                context.Dr7 |= static_cast<Reg>(a_work.length) << (shift + 2);
                context.Dr7 |= static_cast<Reg>(1) << (a_work.slot * 2);
            }
            if (::SetThreadContext(a_work.thread, &context))
                ok = true;
            else
                a_work.step = HwBpStep::SetContext;
        }
    }
    if (!ok) a_work.error = ::GetLastError();
    // Reached on every path after a successful suspend, or the thread would stay stopped. A failed
    // resume is reported only if all went well before, so the first failure is kept.
    if (::ResumeThread(a_work.thread) == static_cast<DWORD>(-1) && ok) {
        a_work.step = HwBpStep::Resume;
        a_work.error = ::GetLastError();
        ok = false;
    }
    if (ok) a_work.step = HwBpStep::None;
}

bool Run(uint64_t a_u64ThreadId, Work& a_work) {
    a_work.thread = ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT |
                                     THREAD_QUERY_INFORMATION,
                                 FALSE, static_cast<DWORD>(a_u64ThreadId));
    if (!a_work.thread) {
        a_work.step = HwBpStep::Suspend;
        return false;
    }
    std::thread worker([&a_work] { Apply(a_work); });
    // The worker uses a_work by reference and the thread handle, so both must last until it has
    // finished. If the caller is the target, it is suspended while waiting here and resumed by the
    // worker.
    worker.join();
    ::CloseHandle(a_work.thread);
    ::SetLastError(a_work.step == HwBpStep::None ? ERROR_SUCCESS : a_work.error);
    return a_work.step == HwBpStep::None;
}

}  // namespace

bool HwBpSet(uint64_t a_u64ThreadId, uint64_t a_u64Address, int32_t a_i32Condition, int32_t a_i32Length,
             int32_t* a_pi32Slot, intptr_t* a_piHandle, HwBpStep* a_pstep) {
    // Indexed by the caller's condition: 0 execution, 1 read or write, 2 write. The lengths below
    // run 0 to 3 for one, two, four and eight bytes.
    static const DWORD conditions[] = {0, 3, 1};
    static const DWORD lengths[] = {0, 1, 3, 2};
    Work work{};
    work.set = true;
    work.address = a_u64Address;
    work.condition = conditions[a_i32Condition >= 0 && a_i32Condition < 3 ? a_i32Condition : 0];
    // The processor requires length field 0 for execution breakpoints, so the caller's length is
    // ignored for condition 0.
    work.length = a_i32Condition == 0 ? 0 : lengths[a_i32Length & 3];
    work.step = HwBpStep::None;
    bool ok = Run(a_u64ThreadId, work);
    *a_pstep = work.step;
    *a_pi32Slot = work.slot;
    *a_piHandle = 0;
    return ok;
}

bool HwBpClear(uint64_t a_u64ThreadId, int32_t a_i32Slot, intptr_t, HwBpStep* a_pstep) {
    Work work{};
    work.set = false;
    work.slot = a_i32Slot;
    bool ok = Run(a_u64ThreadId, work);
    *a_pstep = work.step;
    return ok;
}

void HwBpSetDeliveryOverride(HwBpDelivery) {}

}  // namespace osplat
