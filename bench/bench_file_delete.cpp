// Recursive deletion and directory enumeration of 1,000 to 100,000 entries,
// each beside the system tool doing the same job as a whole process. The
// tools run in another process, so every figure is wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/file/file.h"
#include "os/platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILES_PER_DIRECTORY = 1000;

std::string Numbered(const char* a_szPrefix, int a_i, const char* a_szSuffix) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%d%s", a_szPrefix, a_i, a_szSuffix);
    return name;
}

std::string Root() {
    static const std::string root =
        (fs::temp_directory_path() / Numbered("zrnbench_", static_cast<int>(osplat::ProcessId()), "")).string();
    return root;
}

void Touch(const fs::path& a_path) { std::ofstream(a_path).put('x'); }

// a_iEntries small files in folders of 1,000.
std::string BuildTree(int a_iEntries) {
    fs::path tree = fs::path(Root()) / "tree";
    fs::remove_all(tree);
    for (int d = 0; d < a_iEntries / FILES_PER_DIRECTORY; ++d) {
        fs::path dir = tree / Numbered("d", d, "");
        fs::create_directories(dir);
        for (int f = 0; f < FILES_PER_DIRECTORY; ++f) Touch(dir / Numbered("f", f, ".dat"));
    }
    return tree.string();
}

// One folder of a_iEntries small files, made once per size.
std::string BuildFlat(int a_iEntries) {
    fs::path flat = fs::path(Root()) / Numbered("flat", a_iEntries, "");
    if (fs::exists(flat)) return flat.string();
    fs::create_directories(flat);
    for (int f = 0; f < a_iEntries; ++f) Touch(flat / Numbered("e", f, ".dat"));
    return flat.string();
}

bool RunQuiet(const std::vector<std::string>& a_args) {
    int exitCode = -1;
    return osplat::SpawnAndWait(a_args, "/dev/null", "/dev/null", &exitCode) && exitCode == 0;
}

void BM_OsFileDeleteTree(benchmark::State& a_state) {
    for (auto _ : a_state) {
        a_state.PauseTiming();
        std::string tree = BuildTree(static_cast<int>(a_state.range(0)));
        a_state.ResumeTiming();
        if (OsFileDelete(tree.c_str(), EOSFILETYPE_DIRECTORY, true) != EOSSTS_SUCCESS) a_state.SkipWithError("delete failed");
    }
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

void BM_RmRfTree(benchmark::State& a_state) {
    for (auto _ : a_state) {
        a_state.PauseTiming();
        std::string tree = BuildTree(static_cast<int>(a_state.range(0)));
        a_state.ResumeTiming();
        if (!RunQuiet({"/bin/rm", "-rf", tree})) a_state.SkipWithError("rm failed");
    }
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

void BM_OsFileFindAll(benchmark::State& a_state) {
    std::string pattern = BuildFlat(static_cast<int>(a_state.range(0))) + "/*";
    for (auto _ : a_state) {
        OsFileInfo info{};
        int64_t count = 0;
        for (EOSSTS s = OsFileFindFirst(pattern.c_str(), &info); s == EOSSTS_SUCCESS; s = OsFileFindNext(&info)) ++count;
        OsFileFindClose(&info);
        if (count != a_state.range(0) + 2) a_state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

// The same search for names and types alone, the job find does below.
void BM_OsFileFindNames(benchmark::State& a_state) {
    std::string pattern = BuildFlat(static_cast<int>(a_state.range(0))) + "/*";
    for (auto _ : a_state) {
        OsFileInfo info{};
        int64_t count = 0;
        for (EOSSTS s = OsFileFindFirstNames(pattern.c_str(), &info); s == EOSSTS_SUCCESS; s = OsFileFindNext(&info))
            ++count;
        OsFileFindClose(&info);
        if (count != a_state.range(0) + 2) a_state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

// find prints every name; its output goes to /dev/null as ours goes nowhere.
void BM_FindAll(benchmark::State& a_state) {
    std::string flat = BuildFlat(static_cast<int>(a_state.range(0)));
    for (auto _ : a_state)
        if (!RunQuiet({"/usr/bin/find", flat})) a_state.SkipWithError("find failed");
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

// find with -ls reads each entry's attributes, as the search record does.
void BM_FindAllLs(benchmark::State& a_state) {
    std::string flat = BuildFlat(static_cast<int>(a_state.range(0)));
    for (auto _ : a_state)
        if (!RunQuiet({"/usr/bin/find", flat, "-ls"})) a_state.SkipWithError("find failed");
    a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
}

}  // namespace

// Wall time throughout: the tools' work is not the benchmark's own CPU time.
// Making 100,000 files takes most of a run, so the largest size runs once.
void Sizes(benchmark::internal::Benchmark* a_pbench, int a_iIterations) {
    a_pbench->Unit(benchmark::kMillisecond)->UseRealTime();
    a_pbench->Arg(1000)->Arg(10000)->Iterations(a_iIterations);
}
void Largest(benchmark::internal::Benchmark* a_pbench) {
    a_pbench->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(1);
}
BENCHMARK(BM_OsFileDeleteTree)->Apply([](auto* b) { Sizes(b, 3); });
BENCHMARK(BM_RmRfTree)->Apply([](auto* b) { Sizes(b, 3); });
BENCHMARK(BM_OsFileDeleteTree)->Apply(Largest);
BENCHMARK(BM_RmRfTree)->Apply(Largest);
BENCHMARK(BM_OsFileFindAll)->Apply([](auto* b) { Sizes(b, 5); });
BENCHMARK(BM_OsFileFindNames)->Apply([](auto* b) { Sizes(b, 5); });
BENCHMARK(BM_FindAll)->Apply([](auto* b) { Sizes(b, 5); });
BENCHMARK(BM_FindAllLs)->Apply([](auto* b) { Sizes(b, 5); });
BENCHMARK(BM_OsFileFindAll)->Apply(Largest);
BENCHMARK(BM_OsFileFindNames)->Apply(Largest);
BENCHMARK(BM_FindAll)->Apply(Largest);
BENCHMARK(BM_FindAllLs)->Apply(Largest);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Root(), ec);
    return 0;
}
