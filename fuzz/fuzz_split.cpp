// Reads any bytes as a split stream from a temporary file into a destination
// beside it. A crash, a leak, an overrun or an endless loop is a finding; on
// success the destination holds exactly the size reported.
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
        return fs::path(fuzzwork::Folder("split"));
    }();
    (void)s_pmem;
    const std::string input = (s_dir / "in.bin").string(), output = (s_dir / "out.bin").string();
    FILE* file = std::fopen(input.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(a_pData, 1, a_sizeData, file);
    std::fclose(file);
    fs::remove(output);
    COsFile in;
    if (in.Open(input.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ) != EOSSTS_SUCCESS)
        std::abort();
    uint64_t size = 0;
    EOSSTS sts = ReadSplit(output.c_str(), &size, &in, nullptr, nullptr);
    in.Close();
    std::error_code error;
    if (sts == EOSSTS_SUCCESS) {
        if (fs::file_size(output, error) != size) std::abort();
    } else if (fs::exists(output, error)) {
        std::abort();  // a failed read leaves no destination behind
    }
    return 0;
}
