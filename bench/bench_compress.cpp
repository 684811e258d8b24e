// Our two compression methods beside bzip2 (-1, -9) and zstd (-1), one run
// each over 32 MiB of text, binaries, zeros, random bytes, period 2 and
// period 1000, both ways. Counters: MB/s of input (compress) or output
// (expand) per second of wall time, as our method 2 codes and expands the
// blocks of a stream on every core (the CPU time of this thread would
// leave the helpers' work out), and the size as a share of input.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "os/format/formats.h"
#include "os/file/file.h"
#include "os/mem/mem.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr size_t kSize = 32u << 20;

// Files below a folder, read in name order until the size is reached (and
// repeated if the folder holds less).
Bytes FromFolder(const char* a_szFolder, bool (*a_pfnTake)(const fs::path&)) {
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(a_szFolder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && !it->is_symlink(error) && a_pfnTake(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    Bytes out;
    while (out.size() < kSize && !files.empty()) {
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out.insert(out.end(), b.begin(), b.end());
            if (out.size() >= kSize) break;
        }
    }
    out.resize(kSize);
    return out;
}

const Bytes& Input(const std::string& a_name) {
    static std::map<std::string, Bytes> s_inputs;
    auto it = s_inputs.find(a_name);
    if (it != s_inputs.end()) return it->second;
    Bytes b(kSize);
    if (a_name == "text") {
        b = FromFolder("/usr/share/doc", [](const fs::path& p) { return p.extension() != ".gz"; });
    } else if (a_name == "binary") {
        b = FromFolder("/usr/lib/x86_64-linux-gnu", [](const fs::path& p) { return p.string().find(".so") != std::string::npos; });
    } else if (a_name == "random") {
        std::mt19937 random(20261216);
        for (auto& x : b) x = static_cast<uint8_t>(random());
    } else if (a_name == "period2") {
        for (size_t i = 0; i < kSize; i++) b[i] = i % 2 ? 'a' : 'b';
    } else if (a_name == "period1000") {
        std::mt19937 random(1000);
        Bytes period(1000);
        for (auto& x : period) x = static_cast<uint8_t>(random());
        for (size_t i = 0; i < kSize; i++) b[i] = period[i % 1000];
    }  // zeros: as made
    return s_inputs.emplace(a_name, std::move(b)).first->second;
}

struct Codec {
    std::function<size_t(const Bytes&, Bytes&)> compress;
    std::function<size_t(const Bytes&, size_t, Bytes&)> expand;
};

Codec Ours(int32_t a_i32Method) {
    return {[a_i32Method](const Bytes& in, Bytes& out) {
                static Bytes scratch(OS_COMPRESS_BLOCKSIZE);
                out.resize(in.size() + in.size() / 1000 + 1024);
                OsFileTransformArea area{};
                uint64_t length = 0;
                OsFileCompress(in.data(), in.size(), a_i32Method, out.data(), out.size(), &length, scratch.data(),
                               scratch.size(), &area);
                OsFileFreeTransformArea(&area);
                return static_cast<size_t>(length);
            },
            [](const Bytes& in, size_t n, Bytes& out) {
                static Bytes scratch(OS_COMPRESS_BLOCKSIZE);
                uint64_t length = 0;
                OsFileDecompress(in.data(), n, out.data(), out.size(), &length, scratch.data(), scratch.size());
                return static_cast<size_t>(length);
            }};
}

Codec Bzip2(int a_iLevel) {
    return {[a_iLevel](const Bytes& in, Bytes& out) {
                out.resize(in.size() + in.size() / 100 + 600);
                unsigned length = static_cast<unsigned>(out.size());
                BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                         const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                         static_cast<unsigned>(in.size()), a_iLevel, 0, 30);
                return static_cast<size_t>(length);
            },
            [](const Bytes& in, size_t n, Bytes& out) {
                unsigned length = static_cast<unsigned>(out.size());
                BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                           const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                           static_cast<unsigned>(n), 0, 0);
                return static_cast<size_t>(length);
            }};
}

Codec Zstd1() {
    return {[](const Bytes& in, Bytes& out) {
                out.resize(ZSTD_compressBound(in.size()));
                return ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 1);
            },
            [](const Bytes& in, size_t n, Bytes& out) { return ZSTD_decompress(out.data(), out.size(), in.data(), n); }};
}

void Run(benchmark::State& a_state, const std::string& a_input, Codec a_codec, bool a_bExpand) {
    static COsMem* s_pmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_pmem;
    const Bytes& in = Input(a_input);
    Bytes packed, back(in.size());
    size_t length = a_codec.compress(in, packed);
    for (auto _ : a_state) {
        if (a_bExpand) {
            size_t n = a_codec.expand(packed, length, back);
            if (n != in.size() || back != in) a_state.SkipWithError("round trip failed");
        } else {
            length = a_codec.compress(in, packed);
        }
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(in.size()));
    a_state.counters["size"] = static_cast<double>(length) / static_cast<double>(in.size());
}

const char* const kInputs[] = {"text", "binary", "zeros", "random", "period2", "period1000"};

int Register() {
    const std::pair<const char*, Codec> codecs[] = {{"ours_m2", Ours(OS_COMPRESS_TRANSFORM)},
                                                     {"ours_m3", Ours(OS_COMPRESS_RUNLENGTH)},
                                                     {"bzip2_1", Bzip2(1)},
                                                     {"bzip2_9", Bzip2(9)},
                                                     {"zstd_1", Zstd1()}};
    for (const char* input : kInputs)
        for (const auto& [name, codec] : codecs)
            for (bool expand : {false, true})
                benchmark::RegisterBenchmark((std::string(expand ? "expand/" : "compress/") + name + "/" + input).c_str(),
                                             [input, codec = codec, expand](benchmark::State& s) { Run(s, input, codec, expand); })
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
    return 0;
}
const int s_registered = Register();

}  // namespace

BENCHMARK_MAIN();
