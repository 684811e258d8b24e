// Copies directly in an ordinary process and through the browser's save in a low-integrity one.
// The outcome of the save decides what follows: a save, a cancel, an identical target or a failed
// save is final, while the outcomes that mean the browser could not help lead on to the plain
// copy.
#define OS_LOG_UNIT "os_cosfile"
// The copy for a process in the browser's protected mode.
#include "os/device/device.h"
#include "os/log/log.h"
#include "os/platform/browsersave.h"
#include "os/platform/error.h"
#include "os/platform/process.h"

EOSSTS OsFileProtectedModeCopy(const char* a_szFilename, const char* a_szNewFilename) {
    if (!a_szFilename) {
        OSLOG(OS_LOG_ASSERT, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szNewFilename) {
        OSLOG(OS_LOG_ASSERT, "a_szNewFilename is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!osplat::IsLowIntegrityProtectedMode()) return OsFileCopy(a_szFilename, a_szNewFilename);

    // The save's own status, not merely that the dialog's thread ended.
    osplat::BrowserSaveResult result = osplat::BrowserSaveFile(a_szFilename, a_szNewFilename);
    // Clearing the error here loses nothing, since the code that is logged below travels in the
    // result.
    osplat::SetLastError(0);
    // There is no default, so an outcome not listed would also end in the plain copy.
    switch (result.outcome) {
        case osplat::BrowserSaveOutcome::Saved: return EOSSTS_SUCCESS;
        // This outcome and the next three log and break, which takes them to the copy at the end.
        case osplat::BrowserSaveOutcome::NoThread:
            OSLOG(OS_LOG_ERROR, "Start failed...<%s> <%s>", a_szFilename, a_szNewFilename);
            break;
        case osplat::BrowserSaveOutcome::WaitFailed:
            OSLOG(OS_LOG_ERROR, "ThreadWait failed...<%s> <%s>", a_szFilename, a_szNewFilename);
            break;
        case osplat::BrowserSaveOutcome::NoFrameModule:
            OSLOG(OS_LOG_ERROR, "GetModuleHandle failed...<%s> <%s>", a_szFilename, a_szNewFilename);
            break;
        case osplat::BrowserSaveOutcome::NoEntryPoints:
            OSLOG(OS_LOG_ERROR, "GetProcAddress failed...<%s> <%s>", a_szFilename, a_szNewFilename);
            break;
        // A cancel returns at once; falling through would write the file against the user's
        // choice.
        case osplat::BrowserSaveOutcome::Cancelled:
            OSLOG(OS_LOG_ERROR, "user cancelled IEShowSaveFileDialog...0x%x <%s> <%s>", result.u32Code, a_szFilename,
                  a_szNewFilename);
            return EOSSTS_FAILURE;
        // This has its own status, so a caller can tell it from a save that failed.
        case osplat::BrowserSaveOutcome::SameFile:
            OSLOG(OS_LOG_ERROR, "Source and destination are the same...<%s> <%s>", a_szFilename, a_szNewFilename);
            return EOSSTS_ALREADYEXISTS;
        case osplat::BrowserSaveOutcome::SaveFailed:
            OSLOG(OS_LOG_ERROR, "IESaveFile failed...0x%x <%s> <%s>", result.u32Code, a_szFilename, a_szNewFilename);
            return EOSSTS_FAILURE;
    }
    // Without the browser's help the plain copy is the best there is.
    return OsFileCopy(a_szFilename, a_szNewFilename);
}
