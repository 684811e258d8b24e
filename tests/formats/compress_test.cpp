// The compressed stream: the worked examples byte for byte, round trips of
// the inputs that stress each stage, and a row per hostile stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats_test_support.h"
#include "os/format/formats.h"
#include "os/file/file.h"
#include "tests/support/log_capture.h"

using formatstest::Bytes;
using formatstest::Compress;
using formatstest::Decompress;
using formatstest::Le32;
using formatstest::Le64;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

Bytes FromText(const std::string& a_text) { return Bytes(a_text.begin(), a_text.end()); }

// A stream header with the given fields, then the blocks as given.
Bytes Header(uint32_t a_u32Header, uint32_t a_u32Block, uint64_t a_u64Total) {
    Bytes out = FromText("ZRNCMP01");
    Le32(out, a_u32Header);
    Le32(out, a_u32Block);
    Le64(out, a_u64Total);
    out.resize(out.size() + (a_u32Header > 24 ? a_u32Header - 24 : 0), 0xEE);
    return out;
}
Bytes& Block(Bytes& a_out, uint32_t a_u32Method, uint32_t a_u32Index, uint32_t a_u32Size, const Bytes& a_payload,
             uint32_t a_u32HeaderSize = 16) {
    Le32(a_out, a_u32Method);
    Le32(a_out, a_u32Index);
    Le32(a_out, a_u32Size);
    Le32(a_out, static_cast<uint32_t>(a_payload.size()));
    a_out.resize(a_out.size() + (a_u32HeaderSize - 16), 0xEE);
    a_out.insert(a_out.end(), a_payload.begin(), a_payload.end());
    return a_out;
}

}  // namespace

TEST(CompressStages, TransformAndMoveToFrontOfBanana) {
    Bytes banana = FromText("banana"), out(6);
    OsFileTransformArea area{};
    uint32_t index = 99;
    ASSERT_EQ(BWTTransform(out.data(), out.size(), banana.data(), banana.size(), &index, &area), EOSSTS_SUCCESS);
    EXPECT_EQ(out, FromText("nnbaaa"));
    EXPECT_EQ(index, 3u);
    Bytes moved(6);
    ASSERT_EQ(MoveToFront(moved.data(), moved.size(), out.data(), out.size()), EOSSTS_SUCCESS);
    EXPECT_EQ(moved, (Bytes{110, 0, 99, 99, 0, 0}));
    Bytes back(6);
    ASSERT_EQ(UnmoveToFront(back.data(), back.size(), moved.data(), moved.size()), EOSSTS_SUCCESS);
    EXPECT_EQ(back, out);
    ASSERT_EQ(BWTUntransform(back.data(), back.size(), out.data(), out.size(), 3), EOSSTS_SUCCESS);
    EXPECT_EQ(back, banana);
    OsFileFreeTransformArea(&area);
}

TEST(CompressStages, UntransformIndexBeyondTheBlock) {
    Bytes one{0x42}, out(1);
    // One byte comes from the transform with index 1.
    EXPECT_EQ(BWTUntransform(out.data(), 1, one.data(), 1, 1), EOSSTS_SUCCESS);
    EXPECT_EQ(out[0], 0x42);
    EXPECT_EQ(BWTUntransform(out.data(), 1, one.data(), 1, 2), EOSSTS_FAILURE);
    Bytes six = FromText("nnbaaa");
    out.resize(6);
    for (uint32_t index : {6u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(BWTUntransform(out.data(), 6, six.data(), 6, index), EOSSTS_FAILURE);
}

TEST(CompressStages, RunLengthCode) {
    struct Row {
        const char* what;
        Bytes in, code;
    };
    const uint8_t x = 'x', y = 'y';
    Bytes literals(127);
    for (size_t i = 0; i < literals.size(); i++) literals[i] = static_cast<uint8_t>(i);
    Bytes literalCode{127};
    literalCode.insert(literalCode.end(), literals.begin(), literals.end());
    Bytes longRun(300, x);
    const std::vector<Row> rows = {
        {"five equal then another", {x, x, x, x, x, y}, {132, x, 2, x, y}},
        {"four equal at the end", {x, x, x, x}, {131, x, 1, x}},
        {"two equal are literals", {x, x}, {2, x, x}},
        {"a full literal group opens no empty one", literals, literalCode},
        {"runs stop at 127", longRun, {255, x, 255, x, 173, x, 1, x}},
        {"nothing", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes out(row.in.size() + row.in.size() / 127 + 2);
        uint64_t length = 0;
        ASSERT_EQ(PackBits(out.data(), out.size(), row.in.data(), row.in.size(), &length), EOSSTS_SUCCESS);
        out.resize(length);
        EXPECT_EQ(out, row.code);
        // The unpacker wants room for its input at least.
        Bytes back(std::max(row.in.size(), out.size()));
        ASSERT_EQ(UnpackBits(back.data(), back.size(), out.data(), out.size(), &length), EOSSTS_SUCCESS);
        back.resize(length);
        EXPECT_EQ(back, row.in);
    }
}

TEST(CompressStages, RunLengthCodeStaysInItsBuffer) {
    // 127 literals need 128 bytes: room for the input alone must not be overrun.
    Bytes in(127);
    for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i);
    Bytes out(in.size());  // exact size, so a write past it is caught by the sanitizers
    uint64_t length = 7;
    EXPECT_EQ(PackBits(out.data(), out.size(), in.data(), in.size(), &length), EOSSTS_FAILURE);
    EXPECT_EQ(length, 0u);
}

TEST(Compress, TenBytesByRunLength) {
    Bytes stream = Compress(Bytes(10, 0x61), OS_COMPRESS_RUNLENGTH);
    Bytes expected = Header(24, 16, 10);
    Block(expected, 3, 0, 10, {0x89, 0x61, 0x01, 0x61});
    EXPECT_EQ(stream.size(), 44u);
    EXPECT_EQ(stream, expected);
}

TEST(Compress, BlocksAndStoring) {
    std::mt19937 random(7);
    Bytes noise(200000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    // Random data is stored in every block.
    for (int32_t method : {OS_COMPRESS_TRANSFORM, OS_COMPRESS_RUNLENGTH}) {
        Bytes stream = Compress(noise, method);
        EXPECT_EQ(stream.size(), noise.size() + 24 + 16 * 4);
        for (size_t at = 24; at < stream.size(); at += 16 + formatstest::GetLe32(stream, at + 12))
            EXPECT_EQ(formatstest::GetLe32(stream, at), 0u);
    }
    // 65537 bytes: the second block holds one byte, stored.
    Bytes text(65537, 'a');
    Bytes stream = Compress(text, OS_COMPRESS_TRANSFORM);
    size_t second = 24 + 16 + formatstest::GetLe32(stream, 24 + 12);
    ASSERT_EQ(stream.size(), second + 17);
    EXPECT_EQ(formatstest::GetLe32(stream, second), 0u);
    EXPECT_EQ(formatstest::GetLe32(stream, second + 8), 1u);
    // 65536 zeros: every rotation is equal, the code is tiny.
    Bytes zeros(65536, 0);
    stream = Compress(zeros, OS_COMPRESS_TRANSFORM);
    EXPECT_LT(stream.size(), 24u + 16 + 1200);
    EXPECT_EQ(formatstest::GetLe32(stream, 24), 2u);
}

TEST(Compress, RoundTrips) {
    std::mt19937 random(11);
    std::vector<std::pair<const char*, Bytes>> inputs;
    std::string text;
    while (text.size() < 150000) text += "The scanner writes its log here;      spaces       and words.\r\n";
    inputs.push_back({"text", FromText(text)});
    inputs.push_back({"zeros", Bytes(140000, 0)});
    Bytes period2(140000), period1000(140000), noise(70000), one{0x5A}, two{1, 1}, three{9, 9, 9};
    for (size_t i = 0; i < period2.size(); i++) period2[i] = i % 2 ? 0xAB : 0xCD;
    Bytes pattern(1000);
    for (auto& b : pattern) b = static_cast<uint8_t>(random());
    for (size_t i = 0; i < period1000.size(); i++) period1000[i] = pattern[i % 1000];
    for (auto& b : noise) b = static_cast<uint8_t>(random() % 4);
    inputs.push_back({"period 2", period2});
    inputs.push_back({"period 1000", period1000});
    inputs.push_back({"four letters", noise});
    inputs.push_back({"one byte", one});
    inputs.push_back({"two bytes", two});
    inputs.push_back({"three bytes", three});
    inputs.push_back({"exactly a block", Bytes(text.begin(), text.begin() + 65536)});
    for (const auto& [what, input] : inputs) {
        for (int32_t method : {OS_COMPRESS_TRANSFORM, OS_COMPRESS_RUNLENGTH}) {
            SCOPED_TRACE(std::string(what) + " method " + std::to_string(method));
            Bytes stream = Compress(input, method);
            Bytes out;
            ASSERT_EQ(Decompress(stream, input.size(), &out), EOSSTS_SUCCESS);
            EXPECT_EQ(out, input);
        }
    }
    // Text with long runs of spaces: runs of at most 127 under method 3.
    Bytes spaces = FromText(std::string(1000, ' ') + "end");
    Bytes stream = Compress(spaces, OS_COMPRESS_RUNLENGTH);
    EXPECT_EQ(stream[40], 255);
}

// Blocks coded on several threads land in block order, each as it would be
// alone: a stream of many blocks is its header and then, block after
// block, what a stream of that block alone holds past its header. Blocks of
// different kinds, so a block out of place shows; a tail shorter than a
// block; more blocks than the machine has cores.
TEST(Compress, BlocksInOrderWhateverTheThreads) {
    std::mt19937 random(5);
    Bytes input;
    for (int block = 0; block < 9; block++) {
        for (uint32_t i = 0; i < OS_COMPRESS_BLOCKSIZE; i++) {
            switch (block % 3) {
                case 0: input.push_back(static_cast<uint8_t>('a' + (i * (block + 1)) % 7)); break;
                case 1: input.push_back(static_cast<uint8_t>(random())); break;
                default: input.push_back(static_cast<uint8_t>(i / (block + 50) % 5)); break;
            }
        }
    }
    input.resize(input.size() - 1000);
    Bytes stream = Compress(input, OS_COMPRESS_TRANSFORM);
    Bytes expected(stream.begin(), stream.begin() + 24);
    for (size_t offset = 0; offset < input.size(); offset += OS_COMPRESS_BLOCKSIZE) {
        Bytes block(input.begin() + offset, input.begin() + std::min(input.size(), offset + OS_COMPRESS_BLOCKSIZE));
        Bytes alone = Compress(block, OS_COMPRESS_TRANSFORM);
        expected.insert(expected.end(), alone.begin() + 24, alone.end());
    }
    EXPECT_EQ(stream, expected);
    Bytes out;
    ASSERT_EQ(Decompress(stream, input.size(), &out), EOSSTS_SUCCESS);
    EXPECT_EQ(out, input);
}

TEST(Compress, HostileStreams) {
    LogCapture log;
    const Bytes good = Compress(Bytes(100, 'q'), OS_COMPRESS_RUNLENGTH);
    auto rejects = [](Bytes a_stream, uint64_t a_u64Capacity = 100) {
        return [a_stream, a_u64Capacity]() {
            Bytes out;
            EXPECT_EQ(Decompress(a_stream, a_u64Capacity, &out), EOSSTS_FAILURE);
        };
    };
    auto with = [](Bytes a_stream, std::function<void(Bytes&)> a_change) {
        a_change(a_stream);
        return a_stream;
    };
    const Bytes letters = FromText("abcdefghij");
    std::vector<MessageCase> cases = {
        {"nothing", rejects({}), {"A Programmer goofed..."}},
        {"shorter than the tag", rejects(FromText("ZRNCMP0")), {"E Not a compression file..."}},
        {"header cut in the middle", rejects(Bytes(good.begin(), good.begin() + 20)), {"E Corrupt compression file..."}},
        {"header size below 24", rejects(with(good, [](Bytes& s) { s[8] = 20; })), {"E Corrupt compression file..."}},
        {"block header size 0", rejects(with(good, [](Bytes& s) { s[12] = 0; })), {"E Corrupt compression file..."}},
        {"header size past the end", rejects(with(good, [](Bytes& s) { s[9] = 0x10; })), {"E Corrupt compression file..."}},
        {"no blocks for the total", rejects(Header(24, 16, 10)), {"E Corrupt compression file..."}},
        {"block header cut short", rejects(with(Header(24, 16, 10), [](Bytes& s) { s.resize(s.size() + 10); })),
         {"E Corrupt compression file..."}},
        {"payload past the end", rejects(with(good, [](Bytes& s) { s.pop_back(); })), {"E Corrupt compression file..."}},
        {"block larger than 65536", rejects(with(Header(24, 16, 70000), [](Bytes& s) {
             Block(s, 0, 0, 65537, Bytes(65537, 1));
         }), 70000),
         {"E Corrupt compression file..."}},
        {"block past the total", rejects(with(Header(24, 16, 5), [&](Bytes& s) { Block(s, 0, 0, 10, letters); })),
         {"E Corrupt compression file..."}},
        {"total past the output", rejects(with(Header(24, 16, 101), [](Bytes& s) { Block(s, 0, 0, 101, Bytes(101, 1)); })),
         {"E Output buffer is too small..."}},
        {"stored payload not its block size",
         rejects(with(Header(24, 16, 10), [&](Bytes& s) { Block(s, 0, 0, 10, Bytes(letters.begin(), letters.end() - 1)); })),
         {"E Corrupt compression file..."}},
        {"blocks short of the total", rejects(with(Header(24, 16, 20), [&](Bytes& s) { Block(s, 0, 0, 10, letters); })),
         {"E Corrupt compression file..."}},
        {"empty block", rejects(with(Header(24, 16, 10), [](Bytes& s) { Block(s, 0, 0, 0, {}); })),
         {"E Corrupt compression file..."}},
        {"unknown method", rejects(with(Header(24, 16, 10), [&](Bytes& s) { Block(s, 7, 0, 10, {130, 1}); })),
         {"A Looks like we need to add a new decompression handler...7"}},
        {"run-length short of the block", rejects(with(Header(24, 16, 10), [](Bytes& s) { Block(s, 3, 0, 10, {135, 1}); })),
         {"E PackBits failed: error unpacking..."}},
        {"run-length past the block", rejects(with(Header(24, 16, 10), [](Bytes& s) { Block(s, 3, 0, 10, {140, 1}); })),
         {"E PackBits failed..."}},
        {"literals past the payload",
         rejects(with(Header(24, 16, 10), [](Bytes& s) { Block(s, 3, 0, 10, {9, 1, 2}); })), {"E PackBits failed..."}},
        {"run-length payload as long as the block",
         rejects(with(Header(24, 16, 3), [](Bytes& s) { Block(s, 3, 0, 3, {3, 1, 1, 1}); })),
         {"A Output buffer is too small...", "E PackBits failed..."}},
        {"transform index past the block",
         rejects(with(Header(24, 16, 10), [](Bytes& s) { Block(s, 2, 10, 10, {138, 0}); })),
         {"E BWTUntransform failed..."}},
    };
    // Several blocks of the transform, which may be expanded side by side:
    // the first failure in block order is the one said, and only it.
    Bytes text;
    for (uint32_t i = 0; text.size() < 4 * OS_COMPRESS_BLOCKSIZE; i++)
        for (char c : "line " + std::to_string(i * 7919 % 1000) + " of the text\n") text.push_back(static_cast<uint8_t>(c));
    text.resize(4 * OS_COMPRESS_BLOCKSIZE);
    const Bytes blocks = Compress(text, OS_COMPRESS_TRANSFORM);
    std::vector<size_t> starts;
    for (size_t at = 24; at < blocks.size(); at += 16 + formatstest::GetLe32(blocks, at + 12)) starts.push_back(at);
    ASSERT_EQ(starts.size(), 4u);
    auto put = [](Bytes& a_s, size_t a_at, uint32_t a_value) {
        for (int k = 0; k < 4; k++) a_s[a_at + k] = static_cast<uint8_t>(a_value >> (8 * k));
    };
    const uint64_t total = text.size();
    cases.push_back({"second of four blocks with its index past the block",
                     rejects(with(blocks, [&](Bytes& s) { put(s, starts[1] + 4, OS_COMPRESS_BLOCKSIZE); }), total),
                     {"E BWTUntransform failed..."}});
    cases.push_back({"second block's index past it, third block empty",
                     rejects(with(blocks, [&](Bytes& s) {
                                 put(s, starts[1] + 4, OS_COMPRESS_BLOCKSIZE);
                                 put(s, starts[2] + 8, 0);
                             }), total),
                     {"E BWTUntransform failed..."}});
    cases.push_back({"third of four blocks empty", rejects(with(blocks, [&](Bytes& s) { put(s, starts[2] + 8, 0); }), total),
                     {"E Corrupt compression file..."}});
    cases.push_back({"last block's payload short of its bytes",
                     rejects(with(blocks, [&](Bytes& s) { s[starts[3] + 16] = 0; s[starts[3] + 17] = 0; }), total),
                     {"E PackBits failed: error unpacking..."}});
    // Many small blocks, more than are expanded side by side at once.
    Bytes small = Header(24, 16, 0);
    std::vector<size_t> smallStarts;
    uint64_t smallTotal = 0;
    for (uint32_t i = 0; i < 150; i++) {
        Bytes piece = FromText("block " + std::to_string(i) + std::string(60, static_cast<char>('a' + i % 3)) + " of many");
        Bytes alone = Compress(piece, OS_COMPRESS_TRANSFORM);
        ASSERT_EQ(formatstest::GetLe32(alone, 24), 2u);
        smallStarts.push_back(small.size());
        small.insert(small.end(), alone.begin() + 24, alone.end());
        smallTotal += piece.size();
    }
    for (int k = 0; k < 8; k++) small[16 + k] = static_cast<uint8_t>(smallTotal >> (8 * k));
    {
        Bytes out;
        ASSERT_EQ(Decompress(small, smallTotal, &out), EOSSTS_SUCCESS);
        EXPECT_EQ(std::string(out.begin() + out.size() - 77, out.end()), "block 149" + std::string(60, 'c') + " of many");
    }
    cases.push_back({"the 130th of 150 small blocks with its index past it",
                     rejects(with(small, [&](Bytes& s) { put(s, smallStarts[129] + 4, 1000); }), smallTotal),
                     {"E BWTUntransform failed..."}});
    cases.push_back({"the 130th of 150 small blocks empty",
                     rejects(with(small, [&](Bytes& s) { put(s, smallStarts[129] + 8, 0); }), smallTotal),
                     {"E Corrupt compression file..."}});
    for (int i = 0; i < 8; i++) {
        Bytes bad = good;
        bad[i] ^= 0x20;
        cases.push_back({"tag differs", rejects(bad), {"E Not a compression file..."}});
    }
    testsupport::ExpectEachLogs(log, cases, true);
}

TEST(Compress, AcceptedForms) {
    Bytes out;
    // Total 0: nothing, and success.
    EXPECT_EQ(Decompress(Header(24, 16, 0), 0, &out), EOSSTS_SUCCESS);
    EXPECT_TRUE(out.empty());
    // Larger headers of a later version are skipped.
    Bytes later = Header(32, 20, 10);
    Block(later, 3, 0, 10, {0x89, 0x61, 0x01, 0x61}, 20);
    ASSERT_EQ(Decompress(later, 10, &out), EOSSTS_SUCCESS);
    EXPECT_EQ(out, Bytes(10, 0x61));
}

TEST(Compress, CompressorMessages) {
    LogCapture log;
    Bytes in(10, 1), out(100), scratch(100);
    uint64_t length = 0;
    OsFileTransformArea area{};
    testsupport::ExpectEachLogs(log, {
        {"nothing to compress", [&]() { EXPECT_EQ(OsFileCompress(in.data(), 0, 2, out.data(), out.size(), &length, scratch.data(), scratch.size(), &area), EOSSTS_FAILURE); },
         {"A Programmer goofed..."}},
        {"unknown method", [&]() { EXPECT_EQ(OsFileCompress(in.data(), in.size(), 4, out.data(), out.size(), &length, scratch.data(), scratch.size(), &area), EOSSTS_FAILURE); },
         {"A Looks like we need to add a new compression handler..."}},
        {"output without room to store", [&]() { EXPECT_EQ(OsFileCompress(in.data(), in.size(), 3, out.data(), 49, &length, scratch.data(), scratch.size(), &area), EOSSTS_FAILURE); },
         {"A Output buffer is too small..."}},
        {"transform into less", [&]() { uint32_t index; EXPECT_EQ(BWTTransform(out.data(), 9, in.data(), in.size(), &index, &area), EOSSTS_FAILURE); },
         {"A a_szOutput buffer is too small..."}},
        {"move-to-front into less", [&]() { EXPECT_EQ(MoveToFront(out.data(), 9, in.data(), in.size()), EOSSTS_FAILURE); },
         {"A Output buffer is too small..."}},
    }, true);
    OsFileFreeTransformArea(&area);
}

TEST(Compress, CheckedInStreams) {
    // Made once from the format's description by a separate, naive coder:
    // both back ends must read them and write them again byte for byte.
    const Bytes text = formatstest::ReadData("sample.txt");
    ASSERT_FALSE(text.empty());
    for (int32_t method : {OS_COMPRESS_TRANSFORM, OS_COMPRESS_RUNLENGTH}) {
        SCOPED_TRACE(method);
        const Bytes stream = formatstest::ReadData("sample.txt.m" + std::to_string(method));
        ASSERT_FALSE(stream.empty());
        Bytes out;
        ASSERT_EQ(Decompress(stream, text.size(), &out), EOSSTS_SUCCESS);
        EXPECT_EQ(out, text);
        EXPECT_EQ(Compress(text, method), stream);
    }
}
