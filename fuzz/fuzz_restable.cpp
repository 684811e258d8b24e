// Feeds arbitrary bytes as a file carrying an appended resource table: to the
// trailer parser over a byte buffer, to the module reader over the same bytes
// written to a file, and to the append-mode rewrite. The first byte picks the
// mode: bit 0 puts the tag in place so that the entries themselves are
// fuzzed, bit 1 also reads the file as a module, bit 2 also rewrites it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/include/entity.h"
#include "os/mem/mem.h"
#include "os/platform/resource.h"
#include "os/platform/restable.h"
#include "os/resource/resource.h"
#include "fuzz/work_folder.h"

namespace {

void Check(bool a_condition) {
    if (!a_condition) std::abort();
}

std::string TempFile() {
    static const std::string path = fuzzwork::Folder("restable") + "/table.bin";
    return path;
}

void WriteFile(const std::string& a_path, const std::vector<uint8_t>& a_bytes) {
    std::ofstream out(a_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
}

bool Touch(const char* a_szName, void* a_pvContext) {
    auto* module = static_cast<osplat::ResModule*>(a_pvContext);
    const void* data = nullptr;
    uint32_t size = 0;
    Check(std::strlen(a_szName) < osplat::RESTABLE_NAME_SIZE);
    if (osplat::ResFind(module, a_szName, &data, &size, nullptr)) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(data)[i]);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizeData) {
    if (a_sizeData == 0) return 0;
    static COsMem s_osmem(OS_MEM_METHOD_MALLOC, 1);
    uint8_t mode = a_pData[0];
    std::vector<uint8_t> image(a_pData + 1, a_pData + a_sizeData);
    if (mode & 1) {
        if (image.size() < osplat::RESTABLE_TRAILER_SIZE) image.resize(osplat::RESTABLE_TRAILER_SIZE);
        uint8_t* tag = image.data() + image.size() - osplat::RESTABLE_TRAILER_SIZE + osplat::RESTABLE_TAG_OFFSET;
        std::memset(tag, 0, osplat::RESTABLE_TAG_SIZE);
        std::memcpy(tag, osplat::RESTABLE_TAG, sizeof(osplat::RESTABLE_TAG) - 1);
    }

    osplat::ResTable table;
    osplat::ResTableState state = osplat::ResTableParseImage(image.data(), image.size(), &table);
    if (state == osplat::ResTableState::Valid) {
        // Every blob lies inside the file, back to back up to the trailer,
        // and the table encodes back to the same trailer it came from.
        uint64_t end = image.size() - osplat::RESTABLE_TRAILER_SIZE;
        uint64_t running = table.u64Base;
        Check(table.u64Base <= end);
        for (uint32_t i = 0; i < table.u32Count; ++i) {
            Check(table.entry[i].u64Offset == running && table.entry[i].u64Size <= end - running);
            running += table.entry[i].u64Size;
        }
        Check(running == end);
        osplat::ResTable again;
        uint8_t trailer[osplat::RESTABLE_TRAILER_SIZE];
        osplat::ResTableEncode(table, trailer);
        Check(osplat::ResTableParse(trailer, image.size(), &again) == osplat::ResTableState::Valid);
        Check(again.u32Count == table.u32Count && again.u64Base == table.u64Base);
    }

    if (mode & 6) {
        std::string path = TempFile();
        WriteFile(path, image);
        if (mode & 2) {
            if (osplat::ResModule* module = osplat::ResOpenFile(path.c_str())) {
                osplat::ResEnumNames(module, Touch, module);
                osplat::ResClose(module);
            }
        }
        if (mode & 4) {
            COsResource osresource;
            const char* name = (mode & 8) ? "A" : (state == osplat::ResTableState::Valid && table.u32Count)
                                                      ? table.entry[0].szName
                                                      : "B";
            osresource.Update(path.c_str(), name, 1, (mode & 16) ? 0 : 3, "new", true);
            // The rewrite yields a valid table or leaves the file as it was.
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            std::vector<uint8_t> after(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
            in.seekg(0);
            in.read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
            Check(static_cast<size_t>(in.gcount()) == after.size());
            osplat::ResTable check;
            Check(osplat::ResTableParseImage(after.data(), after.size(), &check) != osplat::ResTableState::Corrupt ||
                  after == image);
        }
        std::filesystem::remove(path);
    }
    return 0;
}
