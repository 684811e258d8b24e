// The compressed stream's decoder on any bytes, the transform's inverse with
// any index, and round trips of the same bytes through both methods. The
// first byte picks the part; a crash, a leak or an overrun is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "os/format/formats.h"
#include "os/file/file.h"
#include "os/mem/mem.h"

namespace {

void Check(bool a_condition) {
    if (!a_condition) std::abort();
}

std::vector<uint8_t> Exact(const uint8_t* a_p, size_t a_n) { return std::vector<uint8_t>(a_p, a_p + a_n); }

void Decode(const uint8_t* a_p, size_t a_n) {
    // Room for what the header claims, within reason, so its blocks are walked.
    uint64_t total = 0;
    if (a_n >= 24) std::memcpy(&total, a_p + 16, 8);  // the harness runs little-endian
    uint64_t capacity = total <= (1u << 22) ? total : 4096;
    std::vector<uint8_t> stream = Exact(a_p, a_n);
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[OS_COMPRESS_BLOCKSIZE]);
    uint64_t length = 0;
    if (OsFileDecompress(stream.data(), stream.size(), out.get(), capacity, &length, scratch.get(),
                         OS_COMPRESS_BLOCKSIZE) == EOSSTS_SUCCESS)
        Check(length == total);
}

void Untransform(const uint8_t* a_p, size_t a_n) {
    if (a_n < 4) return;
    uint32_t index;
    std::memcpy(&index, a_p, 4);
    std::vector<uint8_t> in = Exact(a_p + 4, a_n - 4);
    std::unique_ptr<uint8_t[]> out(new uint8_t[in.size()]);
    BWTUntransform(out.get(), in.size(), in.data(), in.size(), index % (in.size() + 2));
}

void RoundTrip(const uint8_t* a_p, size_t a_n) {
    if (a_n == 0) return;
    uint64_t blocks = (a_n + OS_COMPRESS_BLOCKSIZE - 1) / OS_COMPRESS_BLOCKSIZE;
    std::vector<uint8_t> stream(a_n + 24 + 16 * blocks), back(a_n), scratch(OS_COMPRESS_BLOCKSIZE);
    for (int32_t method : {OS_COMPRESS_TRANSFORM, OS_COMPRESS_RUNLENGTH}) {
        OsFileTransformArea area{};
        uint64_t length = 0, expanded = 0;
        Check(OsFileCompress(a_p, a_n, method, stream.data(), stream.size(), &length, scratch.data(), scratch.size(),
                             &area) == EOSSTS_SUCCESS);
        OsFileFreeTransformArea(&area);
        Check(OsFileDecompress(stream.data(), length, back.data(), back.size(), &expanded, scratch.data(),
                               scratch.size()) == EOSSTS_SUCCESS);
        Check(expanded == a_n && std::memcmp(back.data(), a_p, a_n) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizeData) {
    static COsMem* s_pmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_pmem;
    if (a_sizeData == 0) return 0;
    switch (a_pData[0] % 3) {
        case 0: Decode(a_pData + 1, a_sizeData - 1); break;
        case 1: Untransform(a_pData + 1, a_sizeData - 1); break;
        default: RoundTrip(a_pData + 1, a_sizeData - 1); break;
    }
    return 0;
}
