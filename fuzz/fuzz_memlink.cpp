// Link documents of shared memory: anybody can write one into a shared file,
// so the reader meets arbitrary bytes, through the parser alone and through
// the whole open of a small file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/mem/mem.h"
#include "os/mem/mem_shared_impl.h"
#include "fuzz/work_folder.h"

namespace {

std::string& FilePath() {
    static std::string s_path = [] {
        return fuzzwork::Folder("memlink") + "/link";
    }();
    return s_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    static COsMem s_mem(OS_MEM_METHOD_MALLOC, 1);
    static bool s_hooked = (OsMemSetViewReleaseHook(OsMemSharedViewRelease), true);
    (void)s_hooked;
    char document[256] = {};
    std::memcpy(document, a_data, a_size < 255 ? a_size : 255);
    OsMemLinkDocument link;
    OsMemParseLink("fuzz", document, &link);

    // The whole path: the bytes as a small shared file opened by another.
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(a_data, 1, a_size < 300 ? a_size : 300, file);
    std::fclose(file);
    void* view = s_mem.OsMemSharedAlloc(OS_SHAREDALLOC_OPEN, FilePath().c_str(), 0, 0, -1, OS_SHAREDLOCK_NONE,
                                        OS_SHAREDFLAG_READONLY, "fuzz", 1);
    if (view) s_mem.OsMemFree(view, "fuzz", 1, OS_LOG_MEMORY, true);
    return 0;
}
