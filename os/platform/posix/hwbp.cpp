#include "os/platform/hwbp.h"

#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

// Which of the four slots of each thread this process uses: the kernel
// gives out its breakpoints without numbering them.
struct SlotUse {
    uint64_t tid;
    bool used[4];
};
std::mutex s_slotLock;
SlotUse s_slots[64];

SlotUse* SlotsOf(uint64_t a_u64Tid, bool a_bCreate) {
    SlotUse* empty = nullptr;
    for (auto& entry : s_slots) {
        if (entry.tid == a_u64Tid) return &entry;
        bool unused = !entry.used[0] && !entry.used[1] && !entry.used[2] && !entry.used[3];
        if (!empty && unused) empty = &entry;
    }
    if (a_bCreate && empty) {
        empty->tid = a_u64Tid;
        std::memset(empty->used, 0, sizeof(empty->used));
    }
    return a_bCreate ? empty : nullptr;
}

}  // namespace

bool HwBpSet(uint64_t a_u64ThreadId, uint64_t a_u64Address, int32_t a_i32Condition, int32_t a_i32Length,
             int32_t* a_pi32Slot, intptr_t* a_piHandle, HwBpStep* a_pstep) {
    std::lock_guard<std::mutex> guard(s_slotLock);
    SlotUse* slots = SlotsOf(a_u64ThreadId, true);
    int slot = 0;
    while (slots && slot < 4 && slots->used[slot]) ++slot;
    if (!slots || slot == 4) {
        *a_pstep = HwBpStep::Full;
        SetLastError(ERR_BUSY);
        return false;
    }
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof(attr);
    attr.bp_type = a_i32Condition == 0 ? HW_BREAKPOINT_X : a_i32Condition == 1 ? HW_BREAKPOINT_RW : HW_BREAKPOINT_W;
    attr.bp_addr = a_u64Address;
    static const uint64_t lengths[] = {HW_BREAKPOINT_LEN_1, HW_BREAKPOINT_LEN_2, HW_BREAKPOINT_LEN_4,
                                       HW_BREAKPOINT_LEN_8};
    attr.bp_len = a_i32Condition == 0 ? sizeof(long) : lengths[a_i32Length & 3];
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    long fd = ::syscall(SYS_perf_event_open, &attr, static_cast<pid_t>(a_u64ThreadId), -1, -1,
                        static_cast<unsigned long>(PERF_FLAG_FD_CLOEXEC));
    if (fd < 0) {
        // The hardware's slots may be taken by others too.
        *a_pstep = errno == ENOSPC ? HwBpStep::Full : HwBpStep::SetContext;
        SetLastErrorFromErrno();
        return false;
    }
    slots->used[slot] = true;
    *a_pi32Slot = slot;
    *a_piHandle = static_cast<intptr_t>(fd);
    *a_pstep = HwBpStep::None;
    SetLastError(ERR_SUCCESS);
    return true;
}

bool HwBpClear(uint64_t a_u64ThreadId, int32_t a_i32Slot, intptr_t a_iHandle, HwBpStep* a_pstep) {
    std::lock_guard<std::mutex> guard(s_slotLock);
    if (SlotUse* slots = SlotsOf(a_u64ThreadId, false); slots && a_i32Slot >= 0 && a_i32Slot < 4)
        slots->used[a_i32Slot] = false;
    *a_pstep = HwBpStep::None;
    return Done(::close(static_cast<int>(a_iHandle)) == 0);
}

}  // namespace osplat
