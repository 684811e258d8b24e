// Minimal path services for the start-up path; the file service replaces
// them with the full behaviour.
#include <cstring>

#include "os/file/os_filepath.h"
#include "os/platform/fs.h"
#include "os/platform/path.h"
#include "os/string/os_sstr.h"

EOSSTS OsFilePathAppend(char* a_szPath, uint32_t a_u32Size, const char* a_szAppend) {
    if (!a_szPath || !a_szAppend || a_u32Size == 0) return EOSSTS_INVALIDARG;
    size_t length = strnlen(a_szPath, a_u32Size);
    char separator[2] = {OsPathSeparator(), '\0'};
    if (length && a_szPath[length - 1] != '/' && a_szPath[length - 1] != '\\' && *a_szAppend != '/' &&
        *a_szAppend != '\\')
        SStrCat(a_szPath, a_u32Size, separator);
    SStrCat(a_szPath, a_u32Size, a_szAppend);
    return *a_szPath ? EOSSTS_SUCCESS : EOSSTS_BUFFERTOOSMALL;
}

EOSSTS OsFilePathCopy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || !a_szSrc || a_u32Size == 0) return EOSSTS_INVALIDARG;
    SStrCpy(a_szDst, a_u32Size, a_szSrc);
    for (char* p = a_szDst; *p; ++p)
        if (*p == '/' || *p == '\\') *p = OsPathSeparator();
    return *a_szDst || !*a_szSrc ? EOSSTS_SUCCESS : EOSSTS_BUFFERTOOSMALL;
}

bool OsFileExists(const char* a_szPath) { return a_szPath && *a_szPath && false; }

EOSSTS OsFileCreateDirectory(const char* a_szPath) {
    return (a_szPath && *a_szPath) ? EOSSTS_FAILURE : EOSSTS_INVALIDARG;
}

EOSSTS OsFileDelete(const char* a_szPath, EOSFILETYPE a_eosfiletype, bool a_bRecurse) {
    (void)a_eosfiletype;
    (void)a_bRecurse;
    if (!a_szPath || !*a_szPath) return EOSSTS_SUCCESS;
    return EOSSTS_FAILURE;
}

void SoundRelease() {}
