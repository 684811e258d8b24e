// The configuration report, the system buffers and the reset between starts.
// No report is written and no system information is kept.
#include "os/cfg/cfg_parts_impl.h"

#include "os/cfg/caller_impl.h"

// Writes nothing, so it cannot report success.
EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl) {
    (void)a_poscfgimpl;
    return EOSSTS_FAILURE;
}

void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }

void CfgResetProcessState() {
    ProfileFreeAll();
    CfgResetSaneTwainVersion();
}


