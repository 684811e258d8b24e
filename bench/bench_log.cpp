// The log's write rate beside the floor of its design (open, append one
// line, close) and beside spdlog's file sink flushing every line; and the
// cost of a call the log drops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "os/log/log.h"
#include "os/platform/process.h"

#if defined(BENCH_WITH_SPDLOG)
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("zrnbench_log_" + std::to_string(osplat::ProcessId()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

std::string FileIn(const char* a_szName) { return (Folder() / a_szName).string(); }

// A message of typical length; the log adds its ~75-character prefix.
constexpr const char* kFormat = "Open failed...<%s> status %d";
constexpr const char* kArgument = "c:\\programdata\\brand\\common\\settings.ini";

// The log shared by a run's threads, made before they start.
COsLog* g_benchlog = nullptr;

void LogSetup(const std::string& a_path, uint32_t a_u32Debug, const char* a_szFilter) {
    delete g_benchlog;
    std::remove(a_path.c_str());
    g_benchlog = new COsLog("benchlog", a_path.c_str(), a_u32Debug, a_szFilter);
}

void BM_LogPrintf(benchmark::State& state) {
    for (auto _ : state) LogPrintf(g_benchlog, __FILE__, __LINE__, OS_LOG_INFO, kFormat, kArgument, 3);
    state.SetItemsProcessed(state.iterations());
}

void BM_RawOpenAppendClose(benchmark::State& state) {
    const std::string path = FileIn("raw.log");
    char line[256];
    int length = std::snprintf(line, sizeof(line),
                               "00001 120000000 bench_log                          42     0 T%04d S9 V. " "Open failed...<%s> status %d\r\n",
                               state.thread_index(), kArgument, 3);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (f) {
            std::fwrite(line, 1, static_cast<size_t>(length), f);
            std::fclose(f);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DroppedByLevel(benchmark::State& state) {
    if (!g_benchlog) LogSetup(FileIn("level.log"), OS_LOG_ONLYSELECTED, nullptr);
    for (auto _ : state) LogPrintf(g_benchlog, __FILE__, __LINE__, OS_LOG_INFO, kFormat, kArgument, 3);
    state.SetItemsProcessed(state.iterations());
}

void BM_DroppedByFilter(benchmark::State& state) {
    if (!g_benchlog) LogSetup(FileIn("filter.log"), 1, "os_coscfg ~os_cosmem");
    for (auto _ : state) LogPrintf(g_benchlog, __FILE__, __LINE__, OS_LOG_INFO, kFormat, kArgument, 3);
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark starts with a fresh log.
void Teardown(const benchmark::State&) {
    delete g_benchlog;
    g_benchlog = nullptr;
}

#if defined(BENCH_WITH_SPDLOG)
std::shared_ptr<spdlog::logger> g_spdlog;

void BM_SpdlogFileSinkFlushEveryLine(benchmark::State& state) {
    for (auto _ : state) g_spdlog->info("Open failed...<{}> status {}", kArgument, 3);
    state.SetItemsProcessed(state.iterations());
}

void SpdlogSetup(const benchmark::State&) {
    std::remove(FileIn("spdlog.log").c_str());
    g_spdlog = spdlog::basic_logger_mt("bench", FileIn("spdlog.log"));
    g_spdlog->flush_on(spdlog::level::trace);
}

void SpdlogTeardown(const benchmark::State&) {
    g_spdlog.reset();
    spdlog::drop_all();
}
#endif

}  // namespace

void PrintfSetup(const benchmark::State&) { LogSetup(FileIn("printf.log"), 1, nullptr); }

BENCHMARK(BM_LogPrintf)->Setup(PrintfSetup)->Teardown(Teardown)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_RawOpenAppendClose)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
#if defined(BENCH_WITH_SPDLOG)
BENCHMARK(BM_SpdlogFileSinkFlushEveryLine)->Setup(SpdlogSetup)->Teardown(SpdlogTeardown)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
#endif
BENCHMARK(BM_DroppedByLevel)->Teardown(Teardown);
BENCHMARK(BM_DroppedByFilter)->Teardown(Teardown);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
