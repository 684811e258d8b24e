// A lookup in a cached profile: one file-status call, no re-read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "os/cfg/cfg.h"
#include "os/mem/mem.h"

namespace {

void BM_ProfileGetStringCached(benchmark::State& a_state) {
    char appdata[] = "/tmp/zrnbench_XXXXXX";
    if (!mkdtemp(appdata)) {
        a_state.SkipWithError("no temporary folder");
        return;
    }
    setenv("ZRN_APPDATADIR", appdata, 1);
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsCfg cfg("bench", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    std::string file = std::string(appdata) + "/bench.ini";
    {
        std::ofstream out(file);
        for (int s = 0; s < 20; ++s) {
            out << "[section" << s << "]\n";
            for (int k = 0; k < 20; ++k) out << "key" << k << "=value" << s << "_" << k << "\n";
        }
    }
    char value[64];
    cfg.ProfileGetString(file.c_str(), "section0", "key0", value, sizeof(value));  // loads it
    for (auto _ : a_state) {
        cfg.ProfileGetString(file.c_str(), "section10", "key10", value, sizeof(value));
        benchmark::DoNotOptimize(value);
    }
    std::string cleanup = std::string("rm -rf ") + appdata;
    if (std::system(cleanup.c_str()) != 0) a_state.SkipWithError("cleanup failed");
}
BENCHMARK(BM_ProfileGetStringCached);

}  // namespace

BENCHMARK_MAIN();
