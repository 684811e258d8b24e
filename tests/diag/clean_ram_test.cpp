// Giving memory back: a large region freed inside the heap leaves the
// process's resident set once CleanRam has run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/mem/mem.h"

#if !defined(_WIN32)

namespace {

// Resident kilobytes, from the kernel's page counts.
long ResidentKb() {
    long size = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4;
}

}  // namespace

TEST(CleanRam, GivesAFreedHeapRegionBack) {
    constexpr size_t kBlock = 16 << 10;  // below the size the C library maps on its own
    constexpr int kBlocks = 4096;        // 64 MiB
    std::vector<void*> blocks;
    blocks.reserve(kBlocks + 1);
    for (int i = 0; i <= kBlocks; ++i) {
        void* block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBlock);
        blocks.push_back(block);
    }
    // The last block, taken from the top of the heap, stays: the freed
    // region lies inside the heap, where freeing alone gives nothing back.
    void* pin = blocks.back();
    blocks.pop_back();
    for (void* block : blocks) std::free(block);

    long before = ResidentKb();
    CleanRam();
    long after = ResidentKb();
    std::free(pin);
    EXPECT_GE(before - after, 32 * 1024) << "resident kB before " << before << ", after " << after;
}

#endif
