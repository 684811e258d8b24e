// Bits at any position, reserved address space, bit fields, byte swapping,
// the checksum and the packed string list.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

using Bytes = std::vector<uint8_t>;

bool Bit(const Bytes& a_bytes, uint64_t a_u64Bit) { return (a_bytes[a_u64Bit / 8] >> (7 - a_u64Bit % 8)) & 1; }

void SetBit(Bytes& a_bytes, uint64_t a_u64Bit, bool a_bSet) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (a_u64Bit % 8));
    a_bytes[a_u64Bit / 8] = a_bSet ? (a_bytes[a_u64Bit / 8] | mask) : (a_bytes[a_u64Bit / 8] & ~mask);
}

Bytes Random(size_t a_sizet, std::mt19937& a_rng) {
    Bytes bytes(a_sizet);
    for (auto& b : bytes) b = static_cast<uint8_t>(a_rng());
    return bytes;
}

// The lines since the mark without their "E " letter.
std::vector<std::string> DumpLines(const LogCapture& a_log, size_t a_sizetMark) {
    std::vector<std::string> lines;
    for (const std::string& line : a_log.Since(a_sizetMark)) lines.push_back(line.substr(2));
    return lines;
}

}  // namespace

TEST(MemBits, SetBitsTable) {
    struct Case {
        Bytes before;
        uint64_t first, count;
        int value;
        Bytes after;
    };
    const Case cases[] = {
        {{0x00, 0x00}, 4, 8, 1, {0x0F, 0xF0}},
        {{0xFF, 0xFF}, 4, 8, 0, {0xF0, 0x0F}},
        {{0x00, 0x00, 0x00}, 8, 8, 7, {0x00, 0xFF, 0x00}},
        {{0xFF, 0xFF, 0xFF}, 0, 24, 0, {0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x00, 0x00}, 3, 26, 1, {0x1F, 0xFF, 0xFF, 0xF8}},
        {{0x00}, 7, 1, 1, {0x01}},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.before;
        EXPECT_EQ(OsMemSetBits(bytes.data(), bytes.size(), c.first, c.count, c.value), EOSSTS_SUCCESS);
        EXPECT_EQ(bytes, c.after) << c.first << " " << c.count;
    }
}

TEST(MemBits, CopyOfThreeBitsLandsAtTheTop) {
    uint8_t src = 0x07, dst = 0x00;
    EXPECT_EQ(OsMemCpyBits(&dst, 1, 0, &src, 1, 5, 3), EOSSTS_SUCCESS);
    EXPECT_EQ(dst, 0xE0);
}

// Every path (aligned, short, long with a shift) gives the bytes of a bit loop.
TEST(MemBits, CopyMatchesABitLoop) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        Bytes src = Random(40, rng), dst = Random(40, rng);
        uint64_t count = 1 + rng() % 300;
        uint64_t srcFirst = rng() % (320 - count + 1), dstFirst = rng() % (320 - count + 1);
        if (round % 4 == 0) {  // the byte path
            count = (count + 7) / 8 * 8;
            srcFirst = (rng() % (40 - count / 8 + 1)) * 8;
            dstFirst = (rng() % (40 - count / 8 + 1)) * 8;
        }
        Bytes expected = dst;
        for (uint64_t i = 0; i < count; ++i) SetBit(expected, dstFirst + i, Bit(src, srcFirst + i));
        ASSERT_EQ(OsMemCpyBits(dst.data(), dst.size(), dstFirst, src.data(), src.size(), srcFirst, count),
                  EOSSTS_SUCCESS);
        ASSERT_EQ(dst, expected) << dstFirst << " " << srcFirst << " " << count;
    }
}

// Within one buffer the result is that of a copy through a temporary, in
// both directions and across the pieces the copy works in.
TEST(MemBits, OverlappingCopyActsThroughATemporary) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        size_t size = round % 10 == 0 ? 12000 : 64;
        Bytes buffer = Random(size, rng);
        uint64_t bits = size * 8;
        uint64_t count = 1 + rng() % (bits / 2);
        uint64_t srcFirst = rng() % (bits - count + 1);
        uint64_t shift = rng() % 40;
        uint64_t dstFirst = (round % 2 && srcFirst + shift + count <= bits) ? srcFirst + shift
                            : srcFirst >= shift                             ? srcFirst - shift
                                                                            : 0;
        Bytes expected = buffer;
        for (uint64_t i = 0; i < count; ++i) SetBit(expected, dstFirst + i, Bit(buffer, srcFirst + i));
        ASSERT_EQ(OsMemCpyBits(buffer.data(), size, dstFirst, buffer.data(), size, srcFirst, count), EOSSTS_SUCCESS);
        ASSERT_EQ(buffer, expected) << dstFirst << " " << srcFirst << " " << count;
    }
}

// Ranges that pass a sum that wraps, or a size whose bits cannot be counted,
// are refused before anything is written.
TEST(MemBits, HugePositionsAndSizesAreRefused) {
    LogCapture log;
    Bytes buffer(16, 0x5A), source(16, 0xFF);
    const uint64_t nearTop = UINT64_MAX - 3;
    const uint64_t big = uint64_t{1} << 60, tooBig = uint64_t{1} << 61;
    EXPECT_EQ(OsMemSetBits(buffer.data(), big, nearTop, 8, 1), EOSSTS_FAILURE);
    EXPECT_EQ(OsMemSetBits(buffer.data(), tooBig, 0, 8, 1), EOSSTS_FAILURE);
    EXPECT_EQ(OsMemCpyBits(buffer.data(), big, nearTop, source.data(), 16, 0, 8), EOSSTS_FAILURE);
    EXPECT_EQ(OsMemCpyBits(buffer.data(), 16, 0, source.data(), tooBig, 8, 8), EOSSTS_FAILURE);
    EXPECT_EQ(OsMemDumpBits(buffer.data(), big, nearTop, 8, false), EOSSTS_FAILURE);
    EXPECT_EQ(buffer, Bytes(16, 0x5A));
    // The last bit of a buffer is in range, one more is not.
    EXPECT_EQ(OsMemSetBits(buffer.data(), 16, 127, 1, 0), EOSSTS_SUCCESS);
    EXPECT_EQ(OsMemSetBits(buffer.data(), 16, 127, 2, 0), EOSSTS_FAILURE);
    EXPECT_EQ(buffer[15], 0x5A);
}

TEST(MemBits, DumpWithRulerShowsUnitsTildesAndBits) {
    LogCapture log;
    uint8_t byte = 0xA5;
    size_t mark = log.Mark();
    ASSERT_EQ(OsMemDumpBits(&byte, 1, 0, 8, true), EOSSTS_SUCCESS);
    EXPECT_EQ(DumpLines(log, mark),
              (std::vector<std::string>{"dspbits>>> 01234567 ", "dspbits>>> ~~~~~~~~ ", "dspbits>>> 10100101 "}));
    mark = log.Mark();
    // A count of 0 runs to the end of the buffer.
    ASSERT_EQ(OsMemDumpBits(&byte, 1, 3, 0, false), EOSSTS_SUCCESS);
    EXPECT_EQ(DumpLines(log, mark), (std::vector<std::string>{"dspbits>>> 00101"}));
    uint8_t two[2] = {0xFF, 0x00};
    mark = log.Mark();
    ASSERT_EQ(OsMemDumpBits(two, 2, 4, 12, true), EOSSTS_SUCCESS);
    EXPECT_EQ(DumpLines(log, mark),
              (std::vector<std::string>{"dspbits>>> 00000000 0011", "dspbits>>> 01234567 8901",
                                        "dspbits>>> ~~~~~~~~ ~~~~", "dspbits>>> 11110000 0000"}));
}

// Long ranges come in groups of 800 bits whose ruler goes on counting,
// instead of lines the log cannot hold.
TEST(MemBits, LongDumpsComeInGroups) {
    LogCapture log;
    Bytes buffer(128, 0x0F);
    size_t mark = log.Mark();
    ASSERT_EQ(OsMemDumpBits(buffer.data(), buffer.size(), 0, 1000, true), EOSSTS_SUCCESS);
    std::vector<std::string> lines = DumpLines(log, mark);
    ASSERT_EQ(lines.size(), 10u);
    const std::string prefix = "dspbits>>> ";
    EXPECT_EQ(lines[0].size(), prefix.size() + 900);
    EXPECT_EQ(lines[5].substr(0, prefix.size() + 9), prefix + "88888888 ");
    EXPECT_EQ(lines[6].substr(0, prefix.size() + 9), prefix + "00000000 ");
    EXPECT_EQ(lines[7].substr(0, prefix.size() + 9), prefix + "01234567 ");
    EXPECT_EQ(lines[9], prefix + [] {
        std::string bits;
        for (int i = 0; i < 200; ++i) bits += (i % 8 < 4 ? '0' : '1') + std::string(i % 8 == 7 ? " " : "");
        return bits;
    }());
}

TEST(MemBits, ReserveAndRelease) {
    void* region = OsMemReserve(1 << 20);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(OsMemRelease(region), EOSSTS_SUCCESS);
    // Only what was reserved is ever released: a second release or a foreign
    // address is refused, and a null one does nothing.
    EXPECT_EQ(OsMemRelease(region), EOSSTS_FAILURE);
    int local = 1;
    EXPECT_EQ(OsMemRelease(&local), EOSSTS_FAILURE);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(OsMemRelease(nullptr), EOSSTS_SUCCESS);
}

TEST(MemBits, SetBitFieldTable) {
    struct Case {
        uint32_t word, shift, width, value, after;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 4, 8, 0x00, 0xFFFFF00F}, {0x00000000, 28, 4, 0xA, 0xA0000000},
        {0x12345678, 0, 16, 0xBEEF, 0x1234BEEF}, {0x80000000, 36, 4, 0x3, 0x80000030},  // shift modulo 32
        {0x0000FF00, 8, 32, 0x1, 0x0000FF00 | 0x100},                                     // width 0: nothing cleared
        {0xFFFFFFFF, 31, 1, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        uint32_t word = c.word;
        EXPECT_EQ(OsMemSetBitField(&word, c.shift, c.width, c.value), &word);
        EXPECT_EQ(word, c.after) << c.shift << " " << c.width;
    }
    EXPECT_EQ(OsMemSetBitField(nullptr, 0, 1, 1), nullptr);
}

TEST(MemBits, SwapBytesInPlaceAndBetweenBuffers) {
    uint8_t data[5] = {1, 2, 3, 4, 5};
    OsMemSwapBytes(data, data, 5);
    EXPECT_EQ(Bytes(data, data + 5), (Bytes{2, 1, 4, 3, 5}));
    uint8_t out[4] = {9, 9, 9, 9};
    OsMemSwapBytes(out, data, 3);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 9, 9}));
    OsMemSwapBytes(out, data, 0);
    OsMemSwapBytes(out, data, -4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 9, 9}));
}

TEST(MemBits, ChecksumFoldsTwice) {
    const uint8_t data[] = {0xFF, 0xFF, 0x02};
    uint32_t accumulator = 0;
    EXPECT_EQ(OsMemChecksum(data, 3, &accumulator), 0x200u);
    EXPECT_EQ(accumulator, 0x200u);
    accumulator = 0xFFFFFFFF;
    EXPECT_EQ(OsMemChecksum(data, 0, &accumulator), 0xFFFFu);  // 0x1FFFE, then 0xFFFF
    accumulator = 0x0001FFFF;
    EXPECT_EQ(OsMemChecksum(nullptr, 0, &accumulator), 0x1u);  // 0x10000, then 1
}

TEST(MemBits, PackAndUnpackTheList) {
    Bytes buffer = {0x41, 0x00, 0x42, 0x00, 0x00, 0xEE, 0xEE};
    ASSERT_EQ(OsMemPackMultiString(buffer.data(), 6), EOSSTS_SUCCESS);
    // One byte more than the list, and the byte after it untouched.
    EXPECT_EQ(buffer, (Bytes{0x01, 0x40, 0x01, 0x43, 0x01, 0x00, 0xEE}));
    EXPECT_EQ(OsMemUnpackMultiString(buffer.data(), 6), 5u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0x41, 0x00, 0x42, 0x00, 0x00}));
    EXPECT_EQ(buffer[6], 0xEE);

    // The key avoids every byte of the list.
    Bytes keyed = {0x01, 0x02, 0x00, 0x00, 0x00};
    ASSERT_EQ(OsMemPackMultiString(keyed.data(), keyed.size()), EOSSTS_SUCCESS);
    EXPECT_EQ(keyed, (Bytes{0x03, 0x02, 0x01, 0x03, 0x00}));
    EXPECT_EQ(OsMemUnpackMultiString(keyed.data(), keyed.size()), 4u);
    EXPECT_EQ(Bytes(keyed.begin(), keyed.begin() + 4), (Bytes{0x01, 0x02, 0x00, 0x00}));

    Bytes empty = {0x00, 0x00, 0xEE};
    ASSERT_EQ(OsMemPackMultiString(empty.data(), 3), EOSSTS_SUCCESS);
    EXPECT_EQ(empty, (Bytes{0x01, 0x01, 0x00}));
    Bytes onlyKey = {0x07, 0x00};
    EXPECT_EQ(OsMemUnpackMultiString(onlyKey.data(), 2), 1u);
    EXPECT_EQ(onlyKey, (Bytes{0x00, 0x00}));
}

// Lists that do not fit, or cannot be given a key, are left as they were.
TEST(MemBits, PackAndUnpackRefuseWhatDoesNotFit) {
    Bytes list = {0x41, 0x00, 0x42, 0x00, 0x00};
    EXPECT_EQ(OsMemPackMultiString(list.data(), 5), EOSSTS_FAILURE);  // no room for the packed form
    Bytes unended = {0x41, 0x00, 0x42, 0x00, 0x43};
    EXPECT_EQ(OsMemPackMultiString(unended.data(), unended.size()), EOSSTS_FAILURE);
    EXPECT_EQ(list, (Bytes{0x41, 0x00, 0x42, 0x00, 0x00}));
    EXPECT_EQ(unended, (Bytes{0x41, 0x00, 0x42, 0x00, 0x43}));
    Bytes every(258, 0);
    for (int i = 1; i < 256; ++i) every[i - 1] = static_cast<uint8_t>(i);
    every.push_back(0);
    Bytes before = every;
    EXPECT_EQ(OsMemPackMultiString(every.data(), every.size()), EOSSTS_FAILURE);
    EXPECT_EQ(every, before);
    Bytes packed = {0x01, 0x40, 0x41};
    EXPECT_EQ(OsMemUnpackMultiString(packed.data(), packed.size()), 0u);
    EXPECT_EQ(packed, (Bytes{0x01, 0x40, 0x41}));
    EXPECT_EQ(OsMemPackMultiString(nullptr, 10), EOSSTS_FAILURE);
    EXPECT_EQ(OsMemUnpackMultiString(nullptr, 10), 0u);
}

TEST(MemBitsMessages, EachFailureLogsItsOwnText) {
    uint8_t two[2] = {};
    const std::vector<MessageCase> cases = {
        {"set into nothing", [] { EXPECT_EQ(OsMemSetBits(nullptr, 2, 0, 1, 1), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 0 1 1"}},
        {"set past the end", [&] { EXPECT_EQ(OsMemSetBits(two, 2, 9, 8, 0), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 9 8 0"}},
        {"copy past the end", [&] { EXPECT_EQ(OsMemCpyBits(two, 2, 9, two, 2, 0, 8), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 9 %p 2 0 8 17 8"}},
        {"copy of nothing", [&] { EXPECT_EQ(OsMemCpyBits(two, 2, 0, two, 2, 0, 0), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 0 %p 2 0 0 0 0"}},
        {"copy with huge values", [&] { EXPECT_EQ(OsMemCpyBits(two, 2, 0, two, 1ull << 40, 1ull << 45, 8), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 0 %p 1099511627776 35184372088832 8 8 35184372088840"}},
        {"dump past the end", [&] { EXPECT_EQ(OsMemDumpBits(two, 2, 10, 7, true), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 10 7 true 7"}},
        {"dump from the end", [&] { EXPECT_EQ(OsMemDumpBits(two, 2, 16, 0, false), EOSSTS_FAILURE); },
         {"A OsMemCpyBits failed...%p 2 16 0 false 0"}},
        {"reserve nothing", [] { EXPECT_EQ(OsMemReserve(0), nullptr); }, {"A a_u64Size is 0..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases);
}
