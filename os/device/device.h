// The devices beside the file object: sound, keys and the protected-mode
// copy as free functions. The console and raw printing are members of
// COsFile (os/file/file.h) whose bodies live in this folder.
#pragma once
#include "os/file/file.h"

// Stops a sound still playing, then unloads the sound library if it was
// loaded.
void SoundRelease();

// The key SendKey injects; no other value is accepted.
enum EOSFILEKEY : int32_t { EOSFILEKEY_F11 = 1 };
// Presses and releases the key with the modifiers asked for; 0 or 1 (last
// error 50 where keys cannot be injected). No modifier stays down.
EOSSTS SendKey(EOSFILEKEY a_eosFileKey, bool a_bShift, bool a_bCtrl, bool a_bMenu);

// Copies a file; a process in the browser's low-integrity protected mode
// saves it through the browser's save dialog instead.
EOSSTS OsFileProtectedModeCopy(const char* a_szFilename, const char* a_szNewFilename);
