/*
 * Rewrites a file from a buffer in memory by filling a temporary one, flushing and closing it, and
 * only then committing it over the target. The first step that fails decides the reported error,
 * and the temporary is abandoned.
 */
#include "os/platform/replace.h"

#include <cstdint>

#include "os/platform/error.h"
#include "os/platform/file.h"

namespace osplat {

bool ReplaceWhole(const char* a_szTarget, const void* a_pvData, size_t a_cbData) {
    std::string temp;
    FileObject* pfile = ReplaceBegin(a_szTarget, &temp);
    if (!pfile) return false;
    bool ok = true;
    const auto* p = static_cast<const uint8_t*>(a_pvData);
    size_t left = a_cbData;
    while (ok && left > 0) {
        // FileWrite counts in 32 bits, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
        uint32_t chunk = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
        uint32_t done = 0;
        ok = FileWrite(pfile, p, chunk, &done) && done == chunk;
        p += chunk;
        left -= chunk;
    }
    ok = ok && FileFlush(pfile);
    uint32_t error = ok ? 0 : GetLastError();
    // The close runs even after a failed write, but its error counts only when nothing failed
    // earlier.
    if (!FileClose(pfile) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok && !ReplaceCommit(temp.c_str(), a_szTarget)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        ReplaceAbandon(temp.c_str());
        // Set after the abandon, which may change the last error; a short write can leave it 0,
        // hence the fallback.
        SetLastError(error ? error : ERR_DISK_FULL);
        return false;
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
