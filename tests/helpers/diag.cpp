// Second-process modes of the diagnostics tests.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "helper_command.h"
#include "os/mem/mem.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
const char* g_szReportFolder = "";
#endif

// memcrash FOLDER: with the address space capped and the heap filled, a
// failing allocation writes the crash report into FOLDER; exit 0 when the
// process lived through it. 2: this system cannot cap the address space.
int MemCrash(int argc, char** argv) {
    if (argc < 3) return 3;
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    g_szReportFolder = argv[2];
    OsMemSetReportWriter([](const char* a_szName) { OsMemWriteReport(g_szReportFolder, a_szName); });
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);  // the time zone is read before memory runs out
    std::vector<void*>* blocks = new std::vector<void*>();
    blocks->reserve(1 << 16);
    // A little room above what the process maps now.
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (16u << 20);
    rlimit limit = {cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    while (blocks->size() < blocks->capacity()) {
        void* block = std::malloc(16 << 10);
        if (!block) break;
        blocks->push_back(block);
    }
    void* failed = mem.OsMemAlloc(1 << 20, "helper", 1, OS_LOG_MEMORY, true, "crash");
    for (void* block : *blocks) std::free(block);
    OsMemSetReportWriter(nullptr);
    return failed ? 4 : 0;
#else
    (void)argv;
    return 2;
#endif
}

}  // namespace

TEST_HELPER_COMMAND(memcrash, MemCrash);
