// Store services whose full behaviour comes with the configuration report
// and system information; until then they do nothing.
#include "os/cfg/cfg_parts_impl.h"

#include "os/cfg/caller_impl.h"

EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl) { return a_poscfgimpl ? EOSSTS_SUCCESS : EOSSTS_FAILURE; }

void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }

void CfgResetProcessState() {
    ProfileFreeAll();
    CfgResetSaneTwainVersion();
}


