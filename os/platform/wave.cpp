// Every size read from the file is checked against the bytes that are really
// there before anything is taken from it.
#include "os/platform/wave.h"

#include <cstring>

namespace osplat {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint16_t kMaxChannels = 32;
constexpr uint32_t kMaxRate = 768000;

// Putting the values together from single bytes makes the reader independent of the machine's byte
// order and of the chunk's alignment.
uint16_t Le16(const uint8_t* a_p) { return static_cast<uint16_t>(a_p[0] | (a_p[1] << 8)); }
uint32_t Le32(const uint8_t* a_p) {
    // The bytes are widened before the shift, as a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<uint32_t>(a_p[0]) | (static_cast<uint32_t>(a_p[1]) << 8) |
           (static_cast<uint32_t>(a_p[2]) << 16) | (static_cast<uint32_t>(a_p[3]) << 24);
}

// The caller must have checked that a_u32Size bytes are there. The fields are stored only after
// every check has passed.
WaveStatus ReadFormat(const uint8_t* a_p, uint32_t a_u32Size, WaveSound* a_pwave) {
    if (a_u32Size < 16) return WaveStatus::NoFormat;
    uint16_t encoding = Le16(a_p);
    if (encoding == kFormatExtensible) {
        // The sub-format's first two bytes name the encoding.
        if (a_u32Size < 40) return WaveStatus::NoFormat;
        encoding = Le16(a_p + 24);
    }
    if (encoding != kFormatPcm) return WaveStatus::NotPcm;
    uint16_t channels = Le16(a_p + 2);
    uint32_t rate = Le32(a_p + 4);
    uint16_t blockAlign = Le16(a_p + 12);
    uint16_t bits = Le16(a_p + 14);
    if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate) return WaveStatus::BadFormat;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return WaveStatus::BadFormat;
    // Samples must be packed without gaps: 2 channels of 16 bits need a frame of exactly 4 bytes.
    // Since channels and bits are not 0 here, this also keeps the frame size above 0, and
    // WaveParse divides by it.
    if (blockAlign != static_cast<uint32_t>(channels) * (bits / 8)) return WaveStatus::BadFormat;
    a_pwave->u16Channels = channels;
    a_pwave->u16BitsPerSample = bits;
    a_pwave->u32SampleRate = rate;
    a_pwave->u32FrameBytes = blockAlign;
    return WaveStatus::Ok;
}

}  // namespace

// Walks the chunks from byte 12 on, skips those it does not know, and stops at the first data
// chunk, which must come after a format chunk.
WaveStatus WaveParse(const uint8_t* a_pu8File, size_t a_sizetBytes, WaveSound* a_pwave) {
    *a_pwave = WaveSound{};
    if (!a_pu8File || a_sizetBytes < 12 || std::memcmp(a_pu8File, "RIFF", 4) != 0 ||
        std::memcmp(a_pu8File + 8, "WAVE", 4) != 0)
        return WaveStatus::NotWave;
    bool haveFormat = false;
    size_t at = 12;
    // The offset never passes the file's size, so the subtraction cannot wrap; 8 bytes are a
    // chunk's name and size.
    while (a_sizetBytes - at >= 8) {
        const uint8_t* chunk = a_pu8File + at;
        uint32_t size = Le32(chunk + 4);
        size_t body = at + 8;
        size_t available = a_sizetBytes - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size > available) return WaveStatus::NoFormat;
            WaveStatus status = ReadFormat(a_pu8File + body, size, a_pwave);
            if (status != WaveStatus::Ok) return status;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return WaveStatus::NoFormat;
            // A size larger than the file is cut to what is there, then to whole frames: 1003
            // bytes with 4-byte frames give 1000.
            size_t bytes = size < available ? size : available;
            bytes -= bytes % a_pwave->u32FrameBytes;
            if (bytes == 0) return WaveStatus::NoSamples;
            a_pwave->sizetDataOffset = body;
            a_pwave->sizetDataBytes = bytes;
            return WaveStatus::Ok;
        }
        // Chunks are padded to an even size; one that runs past the end ends the search.
        uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        // The sum is taken in 64 bits because a size near 4 GiB would wrap a 32-bit size_t and
        // send the walk backwards. A body at 20 with size 5 has its next chunk at 26.
        if (next > a_sizetBytes) break;
        at = static_cast<size_t>(next);
    }
    return haveFormat ? WaveStatus::NoSamples : WaveStatus::NoFormat;
}

}  // namespace osplat
