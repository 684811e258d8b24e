#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "os/platform/memory.h"
#include "os/platform/process.h"
#include "os/platform/thread.h"

namespace {

TEST(PlatformMemory, FixedAndMovableGlobalBlocks) {
    for (bool movable : {false, true}) {
        void* handle = osplat::GlobalAllocBlock(100, movable);
        ASSERT_NE(handle, nullptr);
        EXPECT_GE(osplat::GlobalBlockSize(handle), 100u);
        auto* p = static_cast<unsigned char*>(osplat::GlobalLockBlock(handle));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
        p[99] = 1;
        if (movable) {
            EXPECT_NE(static_cast<void*>(p), handle);
            EXPECT_EQ(osplat::GlobalLockBlock(handle), p);
            EXPECT_TRUE(osplat::GlobalUnlockBlock(handle)) << "still locked once";
            EXPECT_FALSE(osplat::GlobalUnlockBlock(handle));
        } else {
            EXPECT_EQ(static_cast<void*>(p), handle);
        }
        EXPECT_TRUE(osplat::GlobalFreeBlock(handle));
    }
}

TEST(PlatformMemory, VirtualRegionsAreWholePagesAndProtectable) {
    auto* region = static_cast<unsigned char*>(osplat::VirtualAllocBlock(5000));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % osplat::AllocationGranularity(), 0u);
    uint64_t size = 0;
    ASSERT_TRUE(osplat::VirtualRegionSize(region, &size));
    EXPECT_EQ(size, 8192u);
    ASSERT_TRUE(osplat::VirtualRegionSize(region + 5000, &size));
    EXPECT_EQ(size, 4096u) << "from the page holding the address";
    region[8191] = 3;
    EXPECT_TRUE(osplat::VirtualProtectRegion(region, 8192, true));
    EXPECT_EQ(region[8191], 3);
    EXPECT_TRUE(osplat::VirtualProtectRegion(region, 8192, false));
    region[0] = 4;
    EXPECT_TRUE(osplat::VirtualFreeBlock(region));
    EXPECT_EQ(osplat::InvalidHeapCount(64, false), 0u);
}

TEST(PlatformThread, ThreadExistsWhileItRuns) {
    EXPECT_TRUE(osplat::ThreadExists(osplat::ThreadId()));
    uint64_t ended = 0;
    std::thread worker([&] { ended = osplat::ThreadId(); });
    worker.join();
    ASSERT_NE(ended, 0u);
    // The kernel may need a moment after the join to finish the thread's exit.
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        gone = !osplat::ThreadExists(ended);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(gone);
}

}  // namespace
