// Bits and raw memory: runs of bits at any position, reserved address space,
// bit fields, byte swapping, the byte checksum and the packed string list.
#define OS_LOG_UNIT "os_cosmem"  // the unit name its log lines have always carried
#include <bit>
#include <cinttypes>
#include <cstring>

#include "os/mem/mem.h"
#include "os/platform/memory.h"

namespace {

constexpr uint8_t kMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Sizes from 2^61 bytes on have more bits than 64 bits can count.
constexpr uint64_t kMaxSize = uint64_t{1} << 61;

// Checked without forming first + count, which wraps for huge values.
bool RangeFits(uint64_t a_u64Size, uint64_t a_u64First, uint64_t a_u64Count) {
    if (a_u64Size >= kMaxSize) return false;
    uint64_t bits = a_u64Size * 8;
    return a_u64Count <= bits && a_u64First <= bits - a_u64Count;
}

bool GetBit(const uint8_t* a_pu8, uint64_t a_u64Bit) { return (a_pu8[a_u64Bit >> 3] & kMask[a_u64Bit & 7]) != 0; }

void PutBit(uint8_t* a_pu8, uint64_t a_u64Bit, bool a_bSet) {
    if (a_bSet)
        a_pu8[a_u64Bit >> 3] |= kMask[a_u64Bit & 7];
    else
        a_pu8[a_u64Bit >> 3] &= static_cast<uint8_t>(~kMask[a_u64Bit & 7]);
}

// Eight bytes as one big-endian word: bit 0 of the run is the word's top bit.
uint64_t LoadBigEndian64(const uint8_t* a_pu8) {
    uint64_t value;
    std::memcpy(&value, a_pu8, sizeof(value));
    return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

void StoreBigEndian64(uint8_t* a_pu8, uint64_t a_u64) {
    if (std::endian::native == std::endian::little) a_u64 = __builtin_bswap64(a_u64);
    std::memcpy(a_pu8, &a_u64, sizeof(a_u64));
}

// Copies bits between ranges that do not overlap: bit by bit up to the
// destination's next byte, then whole destination bytes made of two source
// bytes each (eight at a time), then the last bits. Same bytes as a bit loop.
void CopyDisjoint(uint8_t* a_pu8Dst, uint64_t a_u64DstFirst, const uint8_t* a_pu8Src, uint64_t a_u64SrcFirst,
                  uint64_t a_u64Count) {
    while (a_u64Count > 0 && (a_u64DstFirst & 7) != 0) {
        PutBit(a_pu8Dst, a_u64DstFirst++, GetBit(a_pu8Src, a_u64SrcFirst++));
        --a_u64Count;
    }
    uint64_t bytes = a_u64Count >> 3;
    uint8_t* dst = a_pu8Dst + (a_u64DstFirst >> 3);
    const uint8_t* src = a_pu8Src + (a_u64SrcFirst >> 3);
    unsigned shift = static_cast<unsigned>(a_u64SrcFirst & 7);
    if (shift == 0) {
        std::memcpy(dst, src, bytes);
    } else {
        // Destination byte i takes source bytes i and i + 1, both inside the range.
        uint64_t i = 0;
        for (; i + 8 < bytes; i += 8)
            StoreBigEndian64(dst + i, (LoadBigEndian64(src + i) << shift) | (src[i + 8] >> (8 - shift)));
        for (; i < bytes; ++i) dst[i] = static_cast<uint8_t>((src[i] << shift) | (src[i + 1] >> (8 - shift)));
    }
    a_u64DstFirst += bytes * 8;
    a_u64SrcFirst += bytes * 8;
    for (a_u64Count &= 7; a_u64Count > 0; --a_u64Count)
        PutBit(a_pu8Dst, a_u64DstFirst++, GetBit(a_pu8Src, a_u64SrcFirst++));
}

// Overlapping ranges go through a small buffer in pieces, from the end that
// the destination cannot yet have overwritten.
void CopyOverlapping(uint8_t* a_pu8Dst, uint64_t a_u64DstFirst, const uint8_t* a_pu8Src, uint64_t a_u64SrcFirst,
                     uint64_t a_u64Count, bool a_bBackward) {
    constexpr uint64_t kPieceBits = 4096 * 8;
    uint8_t piece[4096];
    uint64_t done = 0;
    while (done < a_u64Count) {
        uint64_t bits = a_u64Count - done < kPieceBits ? a_u64Count - done : kPieceBits;
        uint64_t offset = a_bBackward ? a_u64Count - done - bits : done;
        CopyDisjoint(piece, 0, a_pu8Src, a_u64SrcFirst + offset, bits);
        CopyDisjoint(a_pu8Dst, a_u64DstFirst + offset, piece, 0, bits);
        done += bits;
    }
}

void FailCopy(const void* a_pvDst, uint64_t a_u64DstSize, uint64_t a_u64DstFirst, const void* a_pvSrc,
              uint64_t a_u64SrcSize, uint64_t a_u64SrcFirst, uint64_t a_u64Count) {
    OSLOG(OS_LOG_ASSERT,
          "OsMemCpyBits failed...%p %" PRIu64 " %" PRIu64 " %p %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
          " %" PRIu64,
          a_pvDst, a_u64DstSize, a_u64DstFirst, a_pvSrc, a_u64SrcSize, a_u64SrcFirst, a_u64Count,
          a_u64DstFirst + a_u64Count, a_u64SrcFirst + a_u64Count);
}

// One line of the dump: the prefix, then the characters with a blank after
// every eighth. 800 characters make 900 plus the prefix, well inside a line.
constexpr uint64_t kDumpGroup = 800;
constexpr size_t kDumpLine = 1024;

class DumpLine {
public:
    DumpLine() { Clear(); }
    void Clear() {
        std::memcpy(m_sz, kPrefix, sizeof(kPrefix));
        m_sizet = sizeof(kPrefix) - 1;
        m_count = 0;
    }
    void Add(char a_c) {
        m_sz[m_sizet++] = a_c;
        if (++m_count % 8 == 0) m_sz[m_sizet++] = ' ';
        m_sz[m_sizet] = '\0';
    }
    void Write() {
        OSLOG(OS_LOG_ERROR, "%s", m_sz);
        Clear();
    }

private:
    static constexpr char kPrefix[] = "dspbits>>> ";
    char m_sz[kDumpLine];
    size_t m_sizet = 0;
    uint64_t m_count = 0;
};

}  // namespace

EOSSTS OsMemSetBits(void* a_pvBuffer, uint64_t a_u64Size, uint64_t a_u64First, uint64_t a_u64Count, int a_iValue) {
    if (!a_pvBuffer || a_u64Size == 0 || a_u64Count == 0 || !RangeFits(a_u64Size, a_u64First, a_u64Count)) {
        OSLOG(OS_LOG_ASSERT, "OsMemCpyBits failed...%p %" PRIu64 " %" PRIu64 " %" PRIu64 " %d", a_pvBuffer, a_u64Size,
              a_u64First, a_u64Count, a_iValue);
        return EOSSTS_FAILURE;
    }
    auto* buffer = static_cast<uint8_t*>(a_pvBuffer);
    bool set = a_iValue != 0;
    while (a_u64Count > 0 && (a_u64First & 7) != 0) {
        PutBit(buffer, a_u64First++, set);
        --a_u64Count;
    }
    std::memset(buffer + (a_u64First >> 3), set ? 0xFF : 0x00, a_u64Count >> 3);
    a_u64First += a_u64Count & ~uint64_t{7};
    for (a_u64Count &= 7; a_u64Count > 0; --a_u64Count) PutBit(buffer, a_u64First++, set);
    return EOSSTS_SUCCESS;
}

EOSSTS OsMemCpyBits(void* a_pvDst, uint64_t a_u64DstSize, uint64_t a_u64DstFirst, const void* a_pvSrc,
                    uint64_t a_u64SrcSize, uint64_t a_u64SrcFirst, uint64_t a_u64Count) {
    if (!a_pvDst || !a_pvSrc || a_u64DstSize == 0 || a_u64SrcSize == 0 || a_u64Count == 0 ||
        !RangeFits(a_u64DstSize, a_u64DstFirst, a_u64Count) || !RangeFits(a_u64SrcSize, a_u64SrcFirst, a_u64Count)) {
        FailCopy(a_pvDst, a_u64DstSize, a_u64DstFirst, a_pvSrc, a_u64SrcSize, a_u64SrcFirst, a_u64Count);
        return EOSSTS_FAILURE;
    }
    auto* dst = static_cast<uint8_t*>(a_pvDst);
    auto* src = static_cast<const uint8_t*>(a_pvSrc);
    if (((a_u64DstFirst | a_u64SrcFirst | a_u64Count) & 7) == 0) {
        std::memmove(dst + (a_u64DstFirst >> 3), src + (a_u64SrcFirst >> 3), a_u64Count >> 3);
        return EOSSTS_SUCCESS;
    }
    // The bytes each range touches; apart, a plain copy will do.
    auto dstLow = reinterpret_cast<uintptr_t>(dst) + (a_u64DstFirst >> 3);
    auto dstHigh = reinterpret_cast<uintptr_t>(dst) + ((a_u64DstFirst + a_u64Count - 1) >> 3);
    auto srcLow = reinterpret_cast<uintptr_t>(src) + (a_u64SrcFirst >> 3);
    auto srcHigh = reinterpret_cast<uintptr_t>(src) + ((a_u64SrcFirst + a_u64Count - 1) >> 3);
    if (dstHigh < srcLow || srcHigh < dstLow) {
        CopyDisjoint(dst, a_u64DstFirst, src, a_u64SrcFirst, a_u64Count);
        return EOSSTS_SUCCESS;
    }
    bool backward = dstLow > srcLow || (dstLow == srcLow && (a_u64DstFirst & 7) > (a_u64SrcFirst & 7));
    CopyOverlapping(dst, a_u64DstFirst, src, a_u64SrcFirst, a_u64Count, backward);
    return EOSSTS_SUCCESS;
}

EOSSTS OsMemDumpBits(const void* a_pvBuffer, uint64_t a_u64Size, uint64_t a_u64First, uint64_t a_u64Count,
                     bool a_bRuler) {
    uint64_t count = a_u64Count;
    if (count == 0 && a_u64Size < kMaxSize && a_u64First < a_u64Size * 8) count = a_u64Size * 8 - a_u64First;
    if (!a_pvBuffer || a_u64Size == 0 || count == 0 || !RangeFits(a_u64Size, a_u64First, count)) {
        OSLOG(OS_LOG_ASSERT, "OsMemCpyBits failed...%p %" PRIu64 " %" PRIu64 " %" PRIu64 " %s %" PRIu64, a_pvBuffer,
              a_u64Size, a_u64First, a_u64Count, a_bRuler ? "true" : "false", count);
        return EOSSTS_FAILURE;
    }
    auto* buffer = static_cast<const uint8_t*>(a_pvBuffer);
    DumpLine line;
    for (uint64_t start = 0; start < count; start += kDumpGroup) {
        uint64_t end = count - start < kDumpGroup ? count : start + kDumpGroup;
        if (a_bRuler) {
            // Hundreds, tens, units of the index, each only when the count reaches it.
            for (uint64_t divisor : {uint64_t{100}, uint64_t{10}, uint64_t{1}}) {
                if (count < divisor) continue;
                for (uint64_t i = start; i < end; ++i) line.Add(static_cast<char>('0' + (i / divisor) % 10));
                line.Write();
            }
            for (uint64_t i = start; i < end; ++i) line.Add('~');
            line.Write();
        }
        for (uint64_t i = start; i < end; ++i) line.Add(GetBit(buffer, a_u64First + i) ? '1' : '0');
        line.Write();
    }
    return EOSSTS_SUCCESS;
}

void* OsMemReserve(uint64_t a_u64Size) {
    if (a_u64Size == 0) {
        OSLOG(OS_LOG_ASSERT, "a_u64Size is 0...");
        return nullptr;
    }
    return osplat::ReserveRegion(a_u64Size);
}

EOSSTS OsMemRelease(void* a_pvAddress) {
    if (!a_pvAddress) return EOSSTS_SUCCESS;
    return osplat::VirtualFreeBlock(a_pvAddress) ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

uint32_t* OsMemSetBitField(uint32_t* a_pu32Word, uint32_t a_u32Shift, uint32_t a_u32Width, uint32_t a_u32Value) {
    if (!a_pu32Word) return nullptr;
    a_u32Shift %= 32;
    a_u32Width %= 32;
    uint32_t mask = ((uint32_t{1} << a_u32Width) - 1) << a_u32Shift;
    *a_pu32Word = (a_u32Value << a_u32Shift) | (*a_pu32Word & ~mask);
    return a_pu32Word;
}

void OsMemSwapBytes(void* a_pvDst, const void* a_pvSrc, int64_t a_i64Length) {
    if (!a_pvDst || !a_pvSrc || a_i64Length <= 0) return;
    auto* dst = static_cast<uint8_t*>(a_pvDst);
    auto* src = static_cast<const uint8_t*>(a_pvSrc);
    for (int64_t i = 0; i + 1 < a_i64Length; i += 2) {
        uint8_t first = src[i];
        uint8_t second = src[i + 1];
        dst[i] = second;
        dst[i + 1] = first;
    }
}

uint32_t OsMemChecksum(const void* a_pvData, uint64_t a_u64Length, uint32_t* a_pu32Accumulator) {
    uint32_t accumulator = a_pu32Accumulator ? *a_pu32Accumulator : 0;
    auto* data = static_cast<const uint8_t*>(a_pvData);
    if (data)
        for (uint64_t i = 0; i < a_u64Length; ++i) accumulator += data[i];
    if (a_pu32Accumulator) *a_pu32Accumulator = accumulator;
    uint32_t folded = (accumulator & 0xFFFF) + (accumulator >> 16);
    return (folded & 0xFFFF) + (folded >> 16);
}

EOSSTS OsMemPackMultiString(uint8_t* a_pu8Buffer, size_t a_sizetCapacity) {
    if (!a_pu8Buffer) return EOSSTS_FAILURE;
    // m: the index of the second zero of the first pair; the packed form
    // needs m + 2 bytes (key, m encoded bytes, terminator).
    size_t m = 1;
    while (m < a_sizetCapacity && !(a_pu8Buffer[m - 1] == 0 && a_pu8Buffer[m] == 0)) ++m;
    if (m >= a_sizetCapacity || m + 2 > a_sizetCapacity) return EOSSTS_FAILURE;
    bool seen[256] = {};
    for (size_t i = 0; i < m; ++i) seen[a_pu8Buffer[i]] = true;
    unsigned key = 1;
    while (key < 256 && seen[key]) ++key;
    if (key == 256) return EOSSTS_FAILURE;
    // From the end down, so each input byte is read before its place is taken.
    a_pu8Buffer[m + 1] = 0;
    for (size_t i = m; i >= 1; --i) a_pu8Buffer[i] = static_cast<uint8_t>(key ^ a_pu8Buffer[i - 1]);
    a_pu8Buffer[0] = static_cast<uint8_t>(key);
    return EOSSTS_SUCCESS;
}

size_t OsMemUnpackMultiString(uint8_t* a_pu8Buffer, size_t a_sizetCapacity) {
    if (!a_pu8Buffer || a_sizetCapacity < 2 || a_pu8Buffer[0] == 0) return 0;
    size_t end = 1;
    while (end < a_sizetCapacity && a_pu8Buffer[end] != 0) ++end;
    if (end >= a_sizetCapacity) return 0;
    uint8_t key = a_pu8Buffer[0];
    for (size_t i = 1; i < end; ++i) a_pu8Buffer[i - 1] = static_cast<uint8_t>(key ^ a_pu8Buffer[i]);
    a_pu8Buffer[end - 1] = 0;
    a_pu8Buffer[end] = 0;
    return end;
}
