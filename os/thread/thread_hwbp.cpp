#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// Hardware breakpoints a program places on a data address of a thread.
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/hwbp.h"
#include "os/thread/thread.h"

namespace {

void LogStep(osplat::HwBpStep a_step) {
    switch (a_step) {
        case osplat::HwBpStep::Suspend: OSLOG(OS_LOG_ERROR, "SuspendThread failed..."); break;
        case osplat::HwBpStep::GetContext: OSLOG(OS_LOG_ERROR, "GetThreadContext failed..."); break;
        case osplat::HwBpStep::SetContext: OSLOG(OS_LOG_ERROR, "SetThreadContext failed..."); break;
        case osplat::HwBpStep::Resume: OSLOG(OS_LOG_ERROR, "ResumeThread failed..."); break;
        default: break;  // every slot taken: no message
    }
}

}  // namespace

OsHwBp* OsHwBpSet(uint64_t a_u64ThreadId, const void* a_pvAddress, int32_t a_i32Condition, int32_t a_i32Length) {
    OsHwBp* bp = OSMEMNEW(OsHwBp);
    if (!bp) return nullptr;
    bp->u64Address = reinterpret_cast<uintptr_t>(a_pvAddress);
    bp->u64ThreadId = a_u64ThreadId;
    bp->i32Condition = a_i32Condition;
    bp->i32Length = a_i32Length;
    osplat::HwBpStep step = osplat::HwBpStep::None;
    bp->bSuccess = osplat::HwBpSet(a_u64ThreadId, bp->u64Address, a_i32Condition, a_i32Length, &bp->i32Slot,
                                   &bp->iHandle, &step);
    if (!bp->bSuccess) {
        // The caller reads why (50: this machine's breakpoints never fire).
        uint32_t error = osplat::GetLastError();
        LogStep(step);
        OSMEMDELETE(bp);
        osplat::SetLastError(error);
        return nullptr;
    }
    bp->bSet = true;
    return bp;
}

void OsHwBpClear(OsHwBp** a_pposhwbp) {
    if (!a_pposhwbp || !*a_pposhwbp) return;
    OsHwBp* bp = *a_pposhwbp;
    osplat::HwBpStep step = osplat::HwBpStep::None;
    if (!osplat::HwBpClear(bp->u64ThreadId, bp->i32Slot, bp->iHandle, &step)) LogStep(step);
    OSMEMDELETE(bp);
    *a_pposhwbp = nullptr;
}
