// The WAVE reader on arbitrary bytes: what it reports must lie inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "os/platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizetSize) {
    osplat::WaveSound wave;
    if (osplat::WaveParse(a_pData, a_sizetSize, &wave) == osplat::WaveStatus::Ok) {
        if (wave.sizetDataOffset > a_sizetSize || wave.sizetDataBytes > a_sizetSize - wave.sizetDataOffset ||
            wave.sizetDataBytes == 0 || wave.sizetDataBytes % wave.u32FrameBytes != 0)
            std::abort();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < wave.sizetDataBytes; ++i) sum = static_cast<uint8_t>(sum + a_pData[wave.sizetDataOffset + i]);
    }
    return 0;
}
