/*
 * Reads and writes little-endian fields, runs the compressor and decompressor on byte vectors and
 * loads data files for the format tests. A global test environment brings up the memory service
 * before the first test and takes it down after the last, because the formats need it for their
 * buffers. Compress and Decompress hand the library output and scratch buffers of their own and
 * keep as many bytes as the call reported.
 */
#include "formats_test_support.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "os/format/formats.h"
#include "os/file/file.h"
#include "os/mem/mem.h"
#include "tests/support/test_support.h"

namespace formatstest {
namespace {

// The formats take their buffers from the memory service, as in a program.
class MemoryService : public ::testing::Environment {
public:
    void SetUp() override { m_mem = std::make_unique<COsMem>(OS_MEM_METHOD_MALLOC, 1); }
    void TearDown() override { m_mem.reset(); }

private:
    std::unique_ptr<COsMem> m_mem;
};
// Registered during static initialisation, so it is in place before the test run starts. The
// framework owns the object and deletes it.
const auto* s_memoryService = ::testing::AddGlobalTestEnvironment(new MemoryService);

}  // namespace

void Le32(Bytes& a_out, uint32_t a_u32) {
    for (int i = 0; i < 4; i++) a_out.push_back(static_cast<uint8_t>(a_u32 >> (8 * i)));
}
void Le64(Bytes& a_out, uint64_t a_u64) {
    for (int i = 0; i < 8; i++) a_out.push_back(static_cast<uint8_t>(a_u64 >> (8 * i)));
}
uint32_t GetLe32(const Bytes& a_in, size_t a_at) {
    uint32_t value = 0;
    // Goes from the highest byte down: E8 07 00 00 gives 0x7E8, or 2024. at() throws if the field
    // runs past the end.
    for (int i = 3; i >= 0; i--) value = (value << 8) | a_in.at(a_at + i);
    return value;
}

Bytes Compress(const Bytes& a_in, int32_t a_i32Method) {
    // Rounds up, so one byte over a full block counts as two blocks, and an empty input as none.
    uint64_t blocks = (a_in.size() + OS_COMPRESS_BLOCKSIZE - 1) / OS_COMPRESS_BLOCKSIZE;
    Bytes out(a_in.size() + 24 + 16 * blocks), scratch(OS_COMPRESS_BLOCKSIZE);
    OsFileTransformArea area{};
    uint64_t length = 0;
    EOSSTS sts = OsFileCompress(a_in.data(), a_in.size(), a_i32Method, out.data(), out.size(), &length,
                                scratch.data(), scratch.size(), &area);
    // Freed before the status is looked at, so a failed call releases its area too.
    OsFileFreeTransformArea(&area);
    out.resize(sts == EOSSTS_SUCCESS ? length : 0);
    return out;
}

EOSSTS Decompress(const Bytes& a_stream, uint64_t a_u64Capacity, Bytes* a_pout) {
    // Heap blocks of the exact sizes, so that a read or write past them shows.
    std::unique_ptr<uint8_t[]> stream(new uint8_t[a_stream.size()]);
    std::copy(a_stream.begin(), a_stream.end(), stream.get());
    std::unique_ptr<uint8_t[]> out(new uint8_t[a_u64Capacity]);
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[OS_COMPRESS_BLOCKSIZE]);
    uint64_t length = 0;
    // A zero-length new still returns a non-null pointer, so an empty stream or output is turned
    // into null here.
    EOSSTS sts = OsFileDecompress(a_stream.empty() ? nullptr : stream.get(), a_stream.size(),
                                  a_u64Capacity ? out.get() : nullptr, a_u64Capacity, &length, scratch.get(),
                                  OS_COMPRESS_BLOCKSIZE);
    // Runs whatever the status is; length starts at 0, so a call that never sets it yields an
    // empty vector.
    a_pout->assign(out.get(), out.get() + length);
    return sts;
}

Bytes ReadData(const std::string& a_name) {
    std::ifstream in(testsupport::ProgramPath(std::string(FORMATS_DATA_DIR) + "/" + a_name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace formatstest
