// The parts of the store that its construction and destruction call: the
// defaults, the directory layout, profiles, the companion library and the
// system buffers.
#pragma once
#include "os/cfg/cfg_impl.h"

// Fills every tag with its default, resolves the directories, loads the
// configuration file and reconfigures the log.
EOSSTS CfgSetDefaults(COsCfgImpl* a_poscfgimpl);

// Resolves and creates the directory layout. With a_szRoot it only answers
// the query: the writeable root, the name of the folder that holds the
// program's module, the one above it and the root joined with "zrn_tamsa".
EOSSTS SetDirectories(COsCfgImpl* a_poscfgimpl, char* a_szRoot = nullptr, uint32_t a_u32RootSize = 0,
                      char* a_szFolder = nullptr, uint32_t a_u32FolderSize = 0, char* a_szParent = nullptr,
                      uint32_t a_u32ParentSize = 0, char* a_szBrand = nullptr, uint32_t a_u32BrandSize = 0);

// The name of the folder that holds the module (skipping a "lib" folder)
// and the one above it.
EOSSTS CfgQueryFolders(const char* a_szModuleDirectory, char* a_szFolder, uint32_t a_u32FolderSize, char* a_szParent,
                       uint32_t a_u32ParentSize);

// Frees every cached profile of the process.
void ProfileFreeAll();

// Closes and unloads the companion library, frees its reply block.
void CfgInterfaceClose(COsCfgImpl* a_poscfgimpl);

// Releases the tables of system information.
void CfgFreeSystemBuffers(COsCfgImpl* a_poscfgimpl);
// Frees the two blocks of the environment list.
void CfgFreeEnvList(COsCfgImpl* a_poscfgimpl);

// Closes and frees the log-lock file held for the store's life.
void CfgCloseLogLock(COsCfgImpl* a_poscfgimpl);

