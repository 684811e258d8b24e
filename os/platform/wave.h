// A bounded reader of RIFF/WAVE files holding integer PCM samples.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

struct WaveSound {
    uint16_t u16Channels = 0;
    uint16_t u16BitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    uint32_t u32SampleRate = 0;
    uint32_t u32FrameBytes = 0;     // one sample of every channel
    size_t sizetDataOffset = 0;     // where the samples start in the file
    size_t sizetDataBytes = 0;      // whole frames only, never past the end of the file
};

enum class WaveStatus {
    Ok,
    NotWave,         // no RIFF/WAVE header
    NoFormat,        // no format chunk before the samples, or a short one
    NotPcm,          // compressed, floating point or an unknown encoding
    BadFormat,       // channels, rate, sample size or frame size out of bounds
    NoSamples        // no data chunk, or not one whole frame in it
};

// Reads the header of a whole file held in memory. A data chunk cut short by
// the end of the file gives the whole frames that are there.
WaveStatus WaveParse(const uint8_t* a_pu8File, size_t a_sizetBytes, WaveSound* a_pwave);

}  // namespace osplat
