// A memory service made for one test, and its counters.
#pragma once
#include <gtest/gtest.h>

#include "os/mem/mem.h"
#include "os/mem/mem_impl.h"

namespace memtest {

inline OsMemStats Stats(COsMem& a_mem) {
    OsMemStats stats{};
    EXPECT_EQ(a_mem.GetStats(&stats), EOSSTS_SUCCESS);
    return stats;
}

inline bool AllZero(const void* a_pv, size_t a_sizetBytes) {
    auto* p = static_cast<const unsigned char*>(a_pv);
    for (size_t i = 0; i < a_sizetBytes; ++i)
        if (p[i] != 0) return false;
    return true;
}

inline const OsMemEntry* EntryOf(COsMem& a_mem, const void* a_pv) {
    return a_mem.Manage(a_pv, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
}

}  // namespace memtest
