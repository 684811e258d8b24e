#include "os/file/os_filepath.h"

// Nothing loads the sound library yet, so there is nothing to unload.
void SoundRelease() {}
