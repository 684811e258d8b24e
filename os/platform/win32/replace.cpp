/*
 * Finishes or drops a write made to a temporary file: ReplaceCommit puts it in the target's place
 * and ReplaceAbandon deletes it. When the commit returns false, the caller still has to deal with
 * the temporary file.
 */
#include "os/platform/replace.h"

#include <windows.h>

#include "os/platform/win32/faulterr.h"
#include "os/platform/win32/wide.h"

namespace osplat {

bool ReplaceCommit(const char* a_szTemp, const char* a_szTarget) {
    if (!a_szTemp || !a_szTarget) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (Faulted(FaultCall::Rename)) return false;
    std::wstring temp = Wide(a_szTemp), target = Wide(a_szTarget);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    // ReplaceFileW needs an existing target, so a first write is a plain move.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // Directories and links are refused rather than replaced.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Keeps the old file's access list, owner and attributes on the new bytes.
    return ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) !=
           0;
}

bool ReplaceAbandon(const char* a_szTemp) {
    if (!a_szTemp || !*a_szTemp) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ::DeleteFileW(Wide(a_szTemp).c_str()) != 0;
}

}  // namespace osplat
