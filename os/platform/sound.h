// Playing a sound file in the background through the system's sound library,
// which is loaded on first use.
#pragma once
#include <string>

namespace osplat {

// Loads the library once and keeps it. False when it cannot be loaded, with
// the name tried in a_pName.
bool SoundLoad(std::string* a_pName);

enum class SoundStart {
    Started,
    Unusable,   // the file does not open (Linux: or is no PCM WAVE file)
    NoDevice,   // no device to play on (last error 50); its name in a_pDevice
    Failed      // the system refused it
};

// Stops a sound still playing, then starts this one and returns at once.
SoundStart SoundPlay(const char* a_szPath, std::string* a_pDevice);

// Stops a sound still playing and waits until it has stopped.
void SoundStop();

// Waits until a sound that is playing has ended by itself.
void SoundWait();

// Stops any sound first, then unloads the library.
void SoundUnload();

}  // namespace osplat
