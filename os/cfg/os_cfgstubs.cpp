// Store services whose full behaviour comes with the directory layout, the
// defaults, profiles, the report and the companion library. Until then they
// keep the store consistent and do nothing on disk.
#include "os/cfg/os_cfgservices.h"

#include "os/cfg/os_coscaller.h"
#include "os/log/os_coslog.h"

EOSSTS CfgReportWrite(COsCfgImpl* a_poscfgimpl) { return a_poscfgimpl ? EOSSTS_SUCCESS : EOSSTS_FAILURE; }

void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }

void CfgCloseLogLock(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }

void CfgResetProcessState() {
    ProfileFreeAll();
    CfgResetSaneTwainVersion();
}

void CfgCleanOldLogDirectories(COsCfgImpl* a_poscfgimpl) { (void)a_poscfgimpl; }
