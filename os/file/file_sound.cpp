#include "os/file/file.h"

// Nothing loads the sound library, so there is nothing to unload.
void SoundRelease() {}
