#include "os/thread/thread.h"

#include "os/platform/thread.h"

EOSSTS OsThreadSetAffinity(int64_t a_i64Mask) {
    return osplat::SetThreadAffinity(static_cast<uint64_t>(a_i64Mask)) ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}
