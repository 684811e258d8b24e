// Bit copies, sets and dumps at positions the input chooses, and packing and
// unpacking of the string list within a capacity: nothing may be read or
// written outside the buffers, and a packed list must unpack to itself.
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/mem/mem.h"

namespace {

uint64_t Take(const uint8_t*& a_pu8, size_t& a_sizet) {
    uint64_t value = 0;
    for (int i = 0; i < 8 && a_sizet > 0; ++i, ++a_pu8, --a_sizet) value = (value << 8) | *a_pu8;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetSize) {
    const uint8_t* p = a_pu8Data;
    size_t left = a_sizetSize;
    uint64_t dstFirst = Take(p, left), srcFirst = Take(p, left), count = Take(p, left);
    // Small positions most of the time, so copies succeed and are checked.
    if (!(count & 1)) {
        dstFirst %= 1024;
        srcFirst %= 1024;
        count %= 1024;
    }
    std::vector<uint8_t> src(p, p + left), dst(left + 16, 0xA5);
    if (!src.empty()) {
        OsMemCpyBits(dst.data(), dst.size(), dstFirst, src.data(), src.size(), srcFirst, count);
        OsMemCpyBits(dst.data(), dst.size(), dstFirst, dst.data(), dst.size(), srcFirst, count);
        OsMemSetBits(dst.data(), dst.size(), dstFirst, count, static_cast<int>(srcFirst & 1));
        OsMemDumpBits(src.data(), src.size(), srcFirst, count & 4095, (count & 2) != 0);
    }

    std::vector<uint8_t> list(p, p + left);
    std::vector<uint8_t> original = list;
    if (OsMemPackMultiString(list.data(), list.size()) == EOSSTS_SUCCESS) {
        size_t end = OsMemUnpackMultiString(list.data(), list.size());
        if (end < 2) __builtin_trap();
        // The list up to its double zero comes back unchanged.
        if (std::memcmp(list.data(), original.data(), end - 1) != 0) __builtin_trap();
    } else if (list != original) {
        __builtin_trap();
    }
    std::vector<uint8_t> packed(p, p + left);
    OsMemUnpackMultiString(packed.data(), packed.size());
    return 0;
}
