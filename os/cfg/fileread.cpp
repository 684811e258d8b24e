#include "os/cfg/fileread_impl.h"

#include "os/cfg/cfg.h"
#include "os/file/file.h"

EOSSTS CfgReadOpenFile(COsFile& a_osfile, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead) {
    size_t total = 0;
    while (total < a_sizeMax) {
        size_t left = a_sizeMax - total;
        uint32_t chunk = left > 0x10000000 ? 0x10000000u : static_cast<uint32_t>(left);
        uint32_t read = 0;
        if (a_osfile.Read(a_szBuffer + total, chunk, &read) != EOSSTS_SUCCESS) {
            *a_psizeRead = total;
            return EOSSTS_FAILURE;
        }
        if (read == 0) break;
        total += read;
    }
    *a_psizeRead = total;
    return EOSSTS_SUCCESS;
}

EOSSTS CfgReadWholeFile(const char* a_szPath, char* a_szBuffer, size_t a_sizeMax, size_t* a_psizeRead) {
    *a_psizeRead = 0;
    if (!a_szPath || !*a_szPath) return EOSSTS_NOTFOUND;
    COsFile file;
    if (file.Open(a_szPath, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ) != EOSSTS_SUCCESS)
        return EOSSTS_NOTFOUND;
    return CfgReadOpenFile(file, a_szBuffer, a_sizeMax, a_psizeRead);
}
