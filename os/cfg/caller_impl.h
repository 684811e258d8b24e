// Which program runs the layer, and what the store must know about it.
#pragma once
#include <cstddef>

#include "os/cfg/cfg_impl.h"

// Records the program's path and raises the flag of a known calling program.
void CfgIdentifyCaller(COsCfgImpl* a_poscfgimpl);

// Reads the configuration file over the defaults: 0 applied, 257 no file,
// 1 the read failed.
EOSSTS CfgLoadFile(COsCfgImpl* a_poscfgimpl, char* a_szBuffer, size_t a_sizeBuffer);

// Applies the text of a configuration file held in a_szText (changed in
// place: the store keeps pointers into it).
void CfgApplyFileText(COsCfgImpl* a_poscfgimpl, char* a_szText);

// Cleans older log directories of this program; the environment owner's job.
void CfgCleanOldLogDirectories(COsCfgImpl* a_poscfgimpl);

// Forgets the process-wide text of the SaneTwainVersion default.
void CfgResetSaneTwainVersion();

// The directory and file tags point at their members again.
void CfgBindDirectoryTags(COsCfgImpl* a_poscfgimpl);

struct OsCallerProgram {
    const char* szFileName;  // compared ignoring case, with or without ".exe"
    uint32_t u32Tag;         // the caller flag it raises
    bool bUnitsBehavior;     // also sets ForceUnitsBehavior to 1
};
// The known calling programs, ended by a null name.
extern const OsCallerProgram g_aoscallerprogram[];
