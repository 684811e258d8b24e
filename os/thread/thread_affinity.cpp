// Binds a thread to a set of processors given as a bit mask, bit n standing for processor n. Both
// the method for one object's thread and the function for the calling thread replace a zero mask
// by a usable one, then hand it to OsThreadApplyAffinity. The default mask is a separate
// process-wide value kept in an atomic; setting it alone rebinds no thread.
#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// Binding threads to processors: the object's own mask and the default mask
// every thread of the layer gets.
#include <atomic>

#include "os/log/log.h"
#include "os/platform/cpu.h"
#include "os/platform/error.h"
#include "os/platform/thread.h"
#include "os/thread/thread.h"
#include "os/thread/thread_impl.h"

namespace {

std::atomic<uint64_t> s_u64DefaultAffinity{0};

// Index of the lowest set bit: 0x0C gives 2. The bound of 63 keeps the shift inside the 64-bit
// type and ends the loop for an empty mask, which gives 63, so callers replace zero first.
uint32_t LowestProcessor(uint64_t a_u64Mask) {
    uint32_t cpu = 0;
    while (cpu < 63 && !(a_u64Mask & (uint64_t{1} << cpu))) ++cpu;
    return cpu;
}

}  // namespace

EOSSTS OsThreadApplyAffinity(osplat::NativeThread* a_pnative, uint64_t a_u64Mask) {
    // The preferred processor must lie inside the mask: its lowest one.
    if (!osplat::ThreadSetIdealProcessor(a_pnative, LowestProcessor(a_u64Mask))) {
        OSLOG(OS_LOG_ASSERT, "SetThreadIdealProcessor failed...%d", static_cast<int>(osplat::GetLastError()));
        return EOSSTS_FAILURE;
    }
    if (!osplat::ThreadSetAffinityOf(a_pnative, a_u64Mask)) {
        OSLOG(OS_LOG_ASSERT, "SetThreadAffinityMask failed...%d", static_cast<int>(osplat::GetLastError()));
        return EOSSTS_FAILURE;
    }
    // Clears the error code so that a caller reading it after success finds no leftover from an
    // earlier call.
    osplat::SetLastError(osplat::ERR_SUCCESS);
    return EOSSTS_SUCCESS;
}

uint64_t COsThread::GetAffinity() {
    if (!m_posthreadimpl) return 0;
    if (osplat::ProcessorCount() <= 1) return 1;
    uint64_t mask = m_posthreadimpl->m_u64AffinityMask.load();
    // Zero means no mask was chosen yet; the process's mask is then remembered, so later calls
    // return the same value.
    if (mask == 0) {
        mask = osplat::ProcessAffinityMask();
        m_posthreadimpl->m_u64AffinityMask.store(mask);
    }
    return mask;
}

EOSSTS COsThread::SetAffinity(uint64_t a_u64Mask) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posthreadimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (osplat::ProcessorCount() <= 1) return EOSSTS_SUCCESS;
    uint64_t mask = a_u64Mask ? a_u64Mask : GetAffinity();
    // The reference keeps the run and its native handle alive if another thread stops the object
    // during the binding.
    OsThreadRun* run = m_posthreadimpl->AcquireRun();
    if (!run) return EOSSTS_FAILURE;  // no thread to bind
    EOSSTS status = OsThreadApplyAffinity(run->native, mask);
    run->Release();
    if (status != EOSSTS_SUCCESS) return status;
    // Stored only once the binding has succeeded, so a refused mask never replaces the one
    // GetAffinity reports.
    m_posthreadimpl->m_u64AffinityMask.store(mask);
    osplat::ThreadYield();
    return EOSSTS_SUCCESS;
}

void OsThreadSetDefaultAffinity(int64_t a_i64Mask) { s_u64DefaultAffinity.store(static_cast<uint64_t>(a_i64Mask)); }

int64_t OsThreadGetDefaultAffinity() { return static_cast<int64_t>(s_u64DefaultAffinity.load()); }

EOSSTS OsThreadSetAffinity(int64_t a_i64Mask) {
    // The default changes first and stays changed even if binding the caller fails. A zero is
    // stored as zero; only the caller's own binding uses the process's mask instead.
    OsThreadSetDefaultAffinity(a_i64Mask);
    if (osplat::ProcessorCount() <= 1) return EOSSTS_SUCCESS;
    uint64_t mask = a_i64Mask ? static_cast<uint64_t>(a_i64Mask) : osplat::ProcessAffinityMask();
    EOSSTS status = OsThreadApplyAffinity(nullptr, mask);
    if (status != EOSSTS_SUCCESS) return status;
    osplat::ThreadYield();
    return EOSSTS_SUCCESS;
}
