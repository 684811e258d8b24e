// No browser sandbox on Linux: the caller copies.
#include "os/platform/browsersave.h"

namespace osplat {

BrowserSaveResult BrowserSaveFile(const char*, const char*) {
    return BrowserSaveResult{BrowserSaveOutcome::NoFrameModule, 0};
}

}  // namespace osplat
