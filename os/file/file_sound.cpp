#include "os/file/file_path.h"

// Nothing loads the sound library, so there is nothing to unload.
void SoundRelease() {}
