#include "os/cfg/os_cosfileread.h"

#include "os/platform/fs.h"

EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead) {
    *a_psizeRead = 0;
    if (!a_szPath || !*a_szPath) return EOSSTS_NOTFOUND;
    switch (osplat::ReadFilePrefix(a_szPath, a_szBuffer, a_sizeMax, a_psizeRead)) {
        case osplat::ReadResult::Ok: return EOSSTS_SUCCESS;
        case osplat::ReadResult::CannotOpen: return EOSSTS_NOTFOUND;
        default: return EOSSTS_FAILURE;
    }
}
