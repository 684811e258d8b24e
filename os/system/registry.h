// Registry reads with the layer's buffer rules and messages.
#pragma once
#include <cstdint>

#include "os/include/types.h"

enum EOSCFGREGISTRY : int32_t { EOSCFGREGISTRY_LOCALMACHINE = 1, EOSCFGREGISTRY_CURRENTUSER = 2 };

// Reads a registry value named by "key\\path\\value" ("/" also separates
// unless a_bKeepSlashes); a text without a separator names a key whose
// default value is read. 0 read, 3 bad argument or not found.
EOSSTS RegistryGetString(EOSCFGREGISTRY a_eoscfgregistry, const char* a_szKey, char* a_szBuffer, uint32_t a_u32Size,
                         bool a_bKeepSlashes);
