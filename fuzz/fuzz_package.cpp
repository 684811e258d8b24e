// Extracts any bytes as a package into a fresh folder with a canary folder
// beside it. A crash, an overrun, an endless loop (run with -timeout) or
// anything written outside the destination is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/format/formats.h"
#include "os/file/file.h"
#include "os/mem/mem.h"
#include "fuzz/work_folder.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizeData) {
    static COsMem* s_pmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    static const fs::path s_dir = [] {
        fs::path dir = fuzzwork::Folder("package");
        fs::create_directories(dir / "place" / "canary");
        return dir;
    }();
    (void)s_pmem;
    const fs::path place = s_dir / "place";
    const std::string package = (s_dir / "in.pkg").string(), destination = (place / "dest").string();
    FILE* file = std::fopen(package.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(a_pData, 1, a_sizeData, file);
    std::fclose(file);
    fs::remove_all(destination);
    PackageExtract(destination.c_str(), package.c_str(), false, nullptr, false);
    // Only the destination may have changed.
    for (const auto& entry : fs::directory_iterator(place)) {
        std::string name = entry.path().filename().string();
        if (name != "dest" && name != "canary") std::abort();
    }
    if (!fs::is_empty(place / "canary")) std::abort();
    return 0;
}
