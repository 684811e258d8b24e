#include "os/platform/hwbp.h"

#include <fcntl.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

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

std::atomic<HwBpDelivery> s_delivery{HwBpDelivery::Auto};

long PerfEventOpen(perf_event_attr* a_pattr, pid_t a_tid) {
    return ::syscall(SYS_perf_event_open, a_pattr, a_tid, -1, -1, static_cast<unsigned long>(PERF_FLAG_FD_CLOEXEC));
}

void BreakpointAttr(perf_event_attr* a_pattr, uint64_t a_u64Address, int32_t a_i32Condition, int32_t a_i32Length) {
    std::memset(a_pattr, 0, sizeof(*a_pattr));
    a_pattr->type = PERF_TYPE_BREAKPOINT;
    a_pattr->size = sizeof(*a_pattr);
    a_pattr->bp_type =
        a_i32Condition == 0 ? HW_BREAKPOINT_X : a_i32Condition == 1 ? HW_BREAKPOINT_RW : HW_BREAKPOINT_W;
    a_pattr->bp_addr = a_u64Address;
    static const uint64_t lengths[] = {HW_BREAKPOINT_LEN_1, HW_BREAKPOINT_LEN_2, HW_BREAKPOINT_LEN_4,
                                       HW_BREAKPOINT_LEN_8};
    a_pattr->bp_len = a_i32Condition == 0 ? sizeof(long) : lengths[a_i32Length & 3];
    a_pattr->exclude_kernel = 1;
    a_pattr->exclude_hv = 1;
}

// Whether the machine's breakpoints ever fire: a kernel may accept them
// while the (virtual) processor never hits them, and a breakpoint that
// cannot trap must not be reported as placed. Asked once, on a thread of
// its own so that its slots are free: a counting breakpoint on a word, one
// write, and the count read back.
bool MachineHitsBreakpoints() {
    static const bool s_bHits = [] {
        bool hits = false;
        std::thread probe([&hits] {
            static volatile uint64_t s_word = 0;
            perf_event_attr attr;
            BreakpointAttr(&attr, reinterpret_cast<uintptr_t>(&s_word), 2, 3);
            long fd = PerfEventOpen(&attr, 0);
            if (fd < 0) return;
            s_word = s_word + 1;
            uint64_t count = 0;
            hits = ::read(static_cast<int>(fd), &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count)) &&
                   count > 0;
            ::close(static_cast<int>(fd));
        });
        probe.join();
        return hits;
    }();
    return s_bHits;
}

// Every hit is a signal to the thread, as a hit is an exception there on
// Windows: SIGTRAP from the kernel at the instruction (sigtrap, si_code
// TRAP_PERF, si_addr the watched address), or, on a kernel without it, the
// event's own SIGTRAP to that thread (O_ASYNC with F_SETSIG and
// F_SETOWN_EX; si_code POLL_IN, si_fd the event) just after it.
long OpenDelivering(perf_event_attr* a_pattr, pid_t a_tid) {
    a_pattr->sample_period = 1;
    if (s_delivery.load() != HwBpDelivery::AsyncSignal) {
        a_pattr->sigtrap = 1;
        a_pattr->remove_on_exec = 1;  // the kernel asks it of sigtrap events
        a_pattr->sig_data = a_pattr->bp_addr;
        long fd = PerfEventOpen(a_pattr, a_tid);
        if (fd >= 0 || errno != EINVAL) return fd;
        a_pattr->sigtrap = 0;  // a kernel before sigtrap
        a_pattr->remove_on_exec = 0;
        a_pattr->sig_data = 0;
    }
    a_pattr->wakeup_events = 1;
    long fd = PerfEventOpen(a_pattr, a_tid);
    if (fd < 0) return fd;
    f_owner_ex owner = {F_OWNER_TID, a_tid};
    if (::fcntl(static_cast<int>(fd), F_SETSIG, SIGTRAP) != 0 ||
        ::fcntl(static_cast<int>(fd), F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(static_cast<int>(fd), F_SETFL, O_ASYNC) != 0) {
        int error = errno;
        ::close(static_cast<int>(fd));
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

void HwBpSetDeliveryOverride(HwBpDelivery a_delivery) { s_delivery.store(a_delivery); }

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
    if (s_delivery.load() == HwBpDelivery::Unsupported || !MachineHitsBreakpoints()) {
        *a_pstep = HwBpStep::SetContext;
        SetLastError(ERR_NOT_SUPPORTED);
        return false;
    }
    perf_event_attr attr;
    BreakpointAttr(&attr, a_u64Address, a_i32Condition, a_i32Length);
    long fd = OpenDelivering(&attr, static_cast<pid_t>(a_u64ThreadId));
    if (fd < 0) {
        // The hardware's slots may be taken by others too.
        *a_pstep = errno == ENOSPC ? HwBpStep::Full : HwBpStep::SetContext;
        if (errno == ENOENT || errno == EOPNOTSUPP || errno == ENOSYS)
            SetLastError(ERR_NOT_SUPPORTED);
        else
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
