// Binding the calling thread to processors.
#pragma once
#include <cstdint>

#include "os/include/types.h"

EOSSTS OsThreadSetAffinity(int64_t a_i64Mask);
