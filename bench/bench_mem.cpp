// Cost of one tracked allocation and release with a number of blocks held,
// beside the C library's malloc and free.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "os/mem/mem.h"

namespace {

void BM_OsMemAllocFree(benchmark::State& a_state, int32_t a_i32Method) {
    COsMem mem(a_i32Method, 1);
    std::vector<void*> live;
    for (int64_t i = 0; i < a_state.range(0); ++i) live.push_back(OsMemAlloc(64, __FILE__, __LINE__));
    for (auto _ : a_state) {
        void* block = OsMemAlloc(64, __FILE__, __LINE__);
        benchmark::DoNotOptimize(block);
        OsMemFree(block, __FILE__, __LINE__);
    }
    for (void* block : live) OsMemFree(block, __FILE__, __LINE__);
    a_state.SetItemsProcessed(a_state.iterations());
}

void BM_MallocFree(benchmark::State& a_state) {
    std::vector<void*> live;
    for (int64_t i = 0; i < a_state.range(0); ++i) live.push_back(std::calloc(1, 128));
    for (auto _ : a_state) {
        void* block = std::calloc(1, 128);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    for (void* block : live) std::free(block);
    a_state.SetItemsProcessed(a_state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_OsMemAllocFree, malloc, OS_MEM_METHOD_MALLOC)->Arg(10)->Arg(500)->Arg(1000)->UseRealTime();
BENCHMARK_CAPTURE(BM_OsMemAllocFree, globalalloc, OS_MEM_METHOD_GLOBALALLOC)->Arg(10)->Arg(500)->Arg(1000)->UseRealTime();
BENCHMARK(BM_MallocFree)->Arg(10)->Arg(500)->Arg(1000)->UseRealTime();

BENCHMARK_MAIN();
