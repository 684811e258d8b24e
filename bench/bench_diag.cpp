// Diagnostics: the first message of a log with its five header lines beside
// an ordinary line; the configuration report beside the same bytes through
// one stdio stream; the hardware description, the network time on loopback,
// and the memory report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/cfg/cfg.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/hardware.h"
#include "os/platform/process.h"
#include "os/system/sysinfo.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("zrnbench_diag_" + std::to_string(osplat::ProcessId()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

void BM_FirstMessageWithHeader(benchmark::State& state) {
    LogSetHeaderSource(&CfgLogHeaderSource);
    const std::string path = (Folder() / "first.log").string();
    for (auto _ : state) {
        state.PauseTiming();
        COsLog* log = new COsLog("bench", path.c_str(), 1, nullptr);
        state.ResumeTiming();
        LogPrintf(log, __FILE__, __LINE__, OS_LOG_ERROR, "first message %d", 1);
        state.PauseTiming();
        delete log;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstMessageWithHeader);

void BM_OrdinaryLine(benchmark::State& state) {
    const std::string path = (Folder() / "ordinary.log").string();
    COsLog log("bench", path.c_str(), 1, nullptr);
    LogPrintf(&log, __FILE__, __LINE__, OS_LOG_ERROR, "first message %d", 1);
    for (auto _ : state) LogPrintf(&log, __FILE__, __LINE__, OS_LOG_ERROR, "first message %d", 1);
}
BENCHMARK(BM_OrdinaryLine);

COsCfg* Store() {
    static COsCfg* store = [] {
        fs::path appdata = Folder() / "appdata";
        fs::create_directories(appdata);
        setenv("ZRN_APPDATADIR", appdata.string().c_str(), 1);
        new COsMem(OS_MEM_METHOD_MALLOC, 1);
        return new COsCfg("bench", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    }();
    return store;
}

void BM_ConfigReport(benchmark::State& state) {
    COsCfg* store = Store();
    const std::string folder = (Folder() / "report").string();
    for (auto _ : state) benchmark::DoNotOptimize(store->WriteConfigReport(folder.c_str()));
}
BENCHMARK(BM_ConfigReport);

// The same bytes written through one stdio stream: the floor.
void BM_ConfigReportBytesThroughStdio(benchmark::State& state) {
    Store()->WriteConfigReport((Folder() / "report").string().c_str());
    std::FILE* in = std::fopen((Folder() / "report" / "zrnoscfg.txt").string().c_str(), "rb");
    std::string bytes;
    if (in) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.append(buffer, n);
        std::fclose(in);
    }
    const std::string path = (Folder() / "stdio.txt").string();
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ConfigReportBytesThroughStdio);

void BM_HardwareGather(benchmark::State& state) {
    static osplat::HwInfo info;
    for (auto _ : state) {
        osplat::HwStep step;
        uint32_t result;
        benchmark::DoNotOptimize(osplat::HwGather(&info, &step, &result));
    }
}
BENCHMARK(BM_HardwareGather);

void BM_DumpSystem(benchmark::State& state) {
    const std::string folder = (Folder() / "mem").string();
    fs::create_directories(folder);
    for (auto _ : state) OsMemWriteReport(folder.c_str(), "ZrnMemBench.txt");
}
BENCHMARK(BM_DumpSystem)->Unit(benchmark::kMillisecond);

#if !defined(_WIN32)
// A time server on loopback that answers every request properly.
void BM_NetworkTimeLoopback(benchmark::State& state) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            pollfd pfd = {fd, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            uint8_t request[48], reply[48] = {};
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            if (::recvfrom(fd, request, 48, 0, reinterpret_cast<sockaddr*>(&from), &fromLength) != 48) continue;
            reply[0] = (4 << 3) | 4;
            reply[1] = 2;
            std::memcpy(reply + 24, request + 40, 8);
            reply[40] = 0xE3;  // 2021
            ::sendto(fd, reply, 48, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    });
    const std::string server_address = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    for (auto _ : state) benchmark::DoNotOptimize(GetNetworkTime(server_address.c_str()));
    stop = true;
    server.join();
    ::close(fd);
}
BENCHMARK(BM_NetworkTimeLoopback)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
