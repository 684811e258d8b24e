#define OS_LOG_UNIT "os_cosfile"
// Raw printing: the bytes go to the printer as they are.
#include <string>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/printer.h"

EOSSTS COsFile::PrintRaw(const char* a_szPrinter, const void* a_pData, uint32_t a_u32Bytes) {
    if (!m_posfileimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posfileimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_szPrinter) {
        OSLOG(OS_LOG_ERROR, "a_szPrinter is null...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_pData && a_u32Bytes) {
        OSLOG(OS_LOG_ERROR, "a_pData is null...");
        return EOSSTS_INVALIDARG;
    }
    static const char s_empty[1] = {};
    std::string library;
    osplat::PrintResult result = osplat::PrintRawJob(a_szPrinter, a_pData ? a_pData : s_empty, a_u32Bytes, &library);
    osplat::SetLastError(0);
    if (result == osplat::PrintResult::NoLibrary) OSLOG(OS_LOG_ERROR, "LoadLibrary failed...<%s>", library.c_str());
    // An unknown printer or a job that failed part way says nothing more.
    return result == osplat::PrintResult::Printed ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}
