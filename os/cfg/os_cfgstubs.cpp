// Store services whose full behaviour comes with the configuration report
// and system information; until then they do nothing.
#include "os/cfg/os_cfgservices.h"

#include "os/cfg/os_coscaller.h"

EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl) { return a_poscfgimpl ? EOSSTS_SUCCESS : EOSSTS_FAILURE; }

void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }

void CfgResetProcessState() {
    ProfileFreeAll();
    CfgResetSaneTwainVersion();
}


