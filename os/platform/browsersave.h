// Saving a file through the browser's save dialog, for a process in the
// browser's low-integrity protected mode that may not write elsewhere.
#pragma once
#include <cstdint>

namespace osplat {

enum class BrowserSaveOutcome {
    Saved,
    NoThread,        // the dialog's thread did not start
    WaitFailed,      // waiting for it failed
    NoFrameModule,   // the browser frame module is not loaded
    NoEntryPoints,   // it lacks the save functions
    Cancelled,       // the dialog failed or the user cancelled it (u32Code)
    SameFile,        // the chosen file is the source
    SaveFailed       // the browser could not save (u32Code)
};

struct BrowserSaveResult {
    BrowserSaveOutcome outcome = BrowserSaveOutcome::NoThread;
    uint32_t u32Code = 0;
};

// Runs the dialog on a thread of its own, with a small window as its owner,
// and waits for it. Linux has no such mode: NoFrameModule.
BrowserSaveResult BrowserSaveFile(const char* a_szSource, const char* a_szDestination);

}  // namespace osplat
