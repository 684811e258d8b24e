// Recursive deletion and directory enumeration of 100,000 entries, each
// beside the system tool doing the same job as a whole process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/file/file.h"
#include "os/platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int DIRECTORIES = 100;
constexpr int FILES_PER_DIRECTORY = 1000;
constexpr int FLAT_ENTRIES = 100000;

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

// 100 folders of 1,000 small files.
std::string BuildTree() {
    fs::path tree = fs::path(Root()) / "tree";
    fs::remove_all(tree);
    for (int d = 0; d < DIRECTORIES; ++d) {
        fs::path dir = tree / Numbered("d", d, "");
        fs::create_directories(dir);
        for (int f = 0; f < FILES_PER_DIRECTORY; ++f) Touch(dir / Numbered("f", f, ".dat"));
    }
    return tree.string();
}

std::string BuildFlat() {
    fs::path flat = fs::path(Root()) / "flat";
    if (fs::exists(flat)) return flat.string();
    fs::create_directories(flat);
    for (int f = 0; f < FLAT_ENTRIES; ++f) Touch(flat / Numbered("e", f, ".dat"));
    return flat.string();
}

bool RunQuiet(const std::vector<std::string>& a_args) {
    int exitCode = -1;
    return osplat::SpawnAndWait(a_args, "/dev/null", "/dev/null", &exitCode) && exitCode == 0;
}

void BM_OsFileDeleteTree(benchmark::State& a_state) {
    for (auto _ : a_state) {
        a_state.PauseTiming();
        std::string tree = BuildTree();
        a_state.ResumeTiming();
        if (OsFileDelete(tree.c_str(), EOSFILETYPE_DIRECTORY, true) != EOSSTS_SUCCESS) a_state.SkipWithError("delete failed");
    }
    a_state.SetItemsProcessed(a_state.iterations() * DIRECTORIES * FILES_PER_DIRECTORY);
}

void BM_RmRfTree(benchmark::State& a_state) {
    for (auto _ : a_state) {
        a_state.PauseTiming();
        std::string tree = BuildTree();
        a_state.ResumeTiming();
        if (!RunQuiet({"/bin/rm", "-rf", tree})) a_state.SkipWithError("rm failed");
    }
    a_state.SetItemsProcessed(a_state.iterations() * DIRECTORIES * FILES_PER_DIRECTORY);
}

void BM_OsFileFindAll(benchmark::State& a_state) {
    std::string pattern = BuildFlat() + "/*";
    for (auto _ : a_state) {
        OsFileInfo info{};
        int64_t count = 0;
        for (EOSSTS s = OsFileFindFirst(pattern.c_str(), &info); s == EOSSTS_SUCCESS; s = OsFileFindNext(&info)) ++count;
        OsFileFindClose(&info);
        if (count != FLAT_ENTRIES + 2) a_state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    a_state.SetItemsProcessed(a_state.iterations() * FLAT_ENTRIES);
}

// find prints every name; its output goes to /dev/null as ours goes nowhere.
void BM_FindAll(benchmark::State& a_state) {
    std::string flat = BuildFlat();
    for (auto _ : a_state)
        if (!RunQuiet({"/usr/bin/find", flat})) a_state.SkipWithError("find failed");
    a_state.SetItemsProcessed(a_state.iterations() * FLAT_ENTRIES);
}

// find with -ls reads each entry's attributes, as the search record does.
void BM_FindAllLs(benchmark::State& a_state) {
    std::string flat = BuildFlat();
    for (auto _ : a_state)
        if (!RunQuiet({"/usr/bin/find", flat, "-ls"})) a_state.SkipWithError("find failed");
    a_state.SetItemsProcessed(a_state.iterations() * FLAT_ENTRIES);
}

}  // namespace

BENCHMARK(BM_OsFileDeleteTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RmRfTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OsFileFindAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FindAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FindAllLs)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Root(), ec);
    return 0;
}
