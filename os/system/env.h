// Environment access with the layer's buffer rules and messages.
#pragma once
#include <cstdint>

#include "os/include/types.h"

// 0 with the value (or the default, or empty); 2 buffer too small; 3 bad
// argument. a_bWide reads through the wide environment.
EOSSTS GetEnv(const char* a_szName, const char* a_szDefault, uint32_t a_u32Size, char* a_szValue, bool a_bWide = false);
int GetEnvBool(const char* a_szName, int a_iDefault);
int32_t GetEnvInt(const char* a_szName, int32_t a_i32Default);
int IsEnvMissing(const char* a_szName);
// A null value removes the variable.
EOSSTS SetEnv(const char* a_szName, const char* a_szValue);
EOSSTS SetEnvWide(const char* a_szName, const char* a_szValue);

enum EOSCFGREGISTRY : int32_t { EOSCFGREGISTRY_LOCALMACHINE = 1, EOSCFGREGISTRY_CURRENTUSER = 2 };

// Reads a registry value named by "key\\path\\value" ("/" also separates
// unless a_bKeepSlashes); a text without a separator names a key whose
// default value is read. 0 read, 3 bad argument or not found.
EOSSTS RegistryGetString(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szKey, char* a_szBuffer, uint32_t a_u32Size,
                         bool a_bKeepSlashes);
