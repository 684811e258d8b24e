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
