// Little-endian fields of the stored formats, read and written byte by byte
// so that neither the machine's order nor a struct's padding reaches a file.
#pragma once
#include <cstdint>

namespace osfile {

inline void PutU32(uint8_t* a_pu8, uint32_t a_u32) {
    for (int i = 0; i < 4; i++) a_pu8[i] = static_cast<uint8_t>(a_u32 >> (8 * i));
}
inline void PutU64(uint8_t* a_pu8, uint64_t a_u64) {
    for (int i = 0; i < 8; i++) a_pu8[i] = static_cast<uint8_t>(a_u64 >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* a_pu8) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = (value << 8) | a_pu8[i];
    return value;
}
inline uint64_t GetU64(const uint8_t* a_pu8) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--) value = (value << 8) | a_pu8[i];
    return value;
}

}  // namespace osfile
