#define OS_LOG_UNIT "os_cosfile"
// Playing a sound file in the background, and letting go of the sound
// library at stop.
#include <string>

#include "os/device/device.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/sound.h"

EOSSTS COsFile::PlaySoundFile(const char* a_szSoundName) {
    if (!m_posfileimpl) {
        OSLOG(OS_LOG_ASSERT, "m_posfileimpl is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_szSoundName) {
        OSLOG(OS_LOG_ERROR, "a_szSoundName is NULL...");
        return EOSSTS_INVALIDARG;
    }
    std::string name;
    if (!osplat::SoundLoad(&name)) {
        OSLOG(OS_LOG_ERROR, "LoadLibrary failed...<%s>", name.c_str());
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    // A missing or unplayable file is a failure here, not a silent success.
    std::string device;
    switch (osplat::SoundPlay(a_szSoundName, &device)) {
        case osplat::SoundStart::Started: osplat::SetLastError(0); return EOSSTS_SUCCESS;
        case osplat::SoundStart::Unusable:
            OSLOG(OS_LOG_ERROR, "Can't play the sound file...<%s>", a_szSoundName);
            break;
        case osplat::SoundStart::NoDevice:
            OSLOG(OS_LOG_ERROR, "no sound device...<%s>", device.c_str());
            osplat::SetLastError(osplat::ERR_NOT_SUPPORTED);
            return EOSSTS_FAILURE;
        case osplat::SoundStart::Failed:
            OSLOG(OS_LOG_ERROR, "PlaySound failed...<%s>", a_szSoundName);
            break;
    }
    osplat::SetLastError(0);
    return EOSSTS_FAILURE;
}

void SoundRelease() { osplat::SoundUnload(); }
