// Bit copies of 1 MiB beside memcpy and a naive bit loop, and pass-phrase
// encryption of 64 bytes beside a bare MD5 + ARCFOUR loop with nettle.
#include <benchmark/benchmark.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstring>
#include <vector>

#include "os/mem/mem.h"
#include "os/string/strcrypt.h"

namespace {

constexpr size_t kBytes = 1 << 20;

void BM_CpyBitsAligned(benchmark::State& a_state) {
    std::vector<uint8_t> src(kBytes, 0x5A), dst(kBytes);
    for (auto _ : a_state) {
        OsMemCpyBits(dst.data(), kBytes, 0, src.data(), kBytes, 0, kBytes * 8);
        benchmark::DoNotOptimize(dst.data());
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(a_state.iterations() * kBytes));
}

void BM_Memcpy(benchmark::State& a_state) {
    std::vector<uint8_t> src(kBytes, 0x5A), dst(kBytes);
    for (auto _ : a_state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(a_state.iterations() * kBytes));
}

// Source bit 3 to destination bit 5, the bits of (nearly) 1 MiB.
void BM_CpyBitsMisaligned(benchmark::State& a_state) {
    std::vector<uint8_t> src(kBytes, 0x5A), dst(kBytes);
    const uint64_t count = kBytes * 8 - 8;
    for (auto _ : a_state) {
        OsMemCpyBits(dst.data(), kBytes, 5, src.data(), kBytes, 3, count);
        benchmark::DoNotOptimize(dst.data());
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(a_state.iterations() * (count / 8)));
}

void BM_NaiveBitLoop(benchmark::State& a_state) {
    std::vector<uint8_t> src(kBytes, 0x5A), dst(kBytes);
    const uint64_t count = kBytes * 8 - 8;
    for (auto _ : a_state) {
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t s = 3 + i, d = 5 + i;
            uint8_t mask = static_cast<uint8_t>(0x80 >> (d & 7));
            dst[d >> 3] &= static_cast<uint8_t>(~mask);
            if (src[s >> 3] & (0x80 >> (s & 7))) dst[d >> 3] |= mask;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(a_state.iterations() * (count / 8)));
}

const char kText[] = "0123456789abcdef0123456789abcdef0123456789abcdef012345678901234";  // 63 + terminator

void BM_StrEncrypt(benchmark::State& a_state) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    for (auto _ : a_state) {
        uint8_t* block = nullptr;
        uint32_t length = 0;
        StrEncrypt(&block, &length, kText, "pass phrase");
        benchmark::DoNotOptimize(block);
        OsMemFree(block, __FILE__, __LINE__);
    }
    a_state.SetItemsProcessed(a_state.iterations());
}

void BM_NettleMd5Arcfour(benchmark::State& a_state) {
    const char passPhrase[] = "pass phrase";
    for (auto _ : a_state) {
        md5_ctx md5;
        md5_init(&md5);
        md5_update(&md5, sizeof(passPhrase) - 1, reinterpret_cast<const uint8_t*>(passPhrase));
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&md5, sizeof(digest), digest);
        arcfour_ctx rc4;
        arcfour_set_key(&rc4, sizeof(digest), digest);
        uint8_t block[72] = {};
        std::memcpy(block, kText, sizeof(kText));
        arcfour_crypt(&rc4, sizeof(kText), block, block);
        benchmark::DoNotOptimize(block);
    }
    a_state.SetItemsProcessed(a_state.iterations());
}

}  // namespace

BENCHMARK(BM_CpyBitsAligned);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_CpyBitsMisaligned);
BENCHMARK(BM_NaiveBitLoop);
BENCHMARK(BM_StrEncrypt);
BENCHMARK(BM_NettleMd5Arcfour);
BENCHMARK_MAIN();
