// The suffix sorter behind the transform: checked by a linear check of the
// whole order for every block, by plain comparison for small ones and, where
// it is installed, against libdivsufsort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "os/format/suffix_sort_impl.h"

#if defined(FORMATS_WITH_DIVSUFSORT)
#include <divsufsort.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::pair<std::string, Bytes>> Inputs() {
    std::mt19937 random(3);
    std::vector<std::pair<std::string, Bytes>> inputs;
    auto add = [&](const std::string& a_what, size_t a_n, auto a_byte) {
        Bytes b(a_n);
        for (size_t i = 0; i < a_n; i++) b[i] = static_cast<uint8_t>(a_byte(i));
        inputs.push_back({a_what, b});
    };
    for (size_t n : {1, 2, 3, 11, 12, 13, 100, 4096, 65536}) {
        add("zeros " + std::to_string(n), n, [](size_t) { return 0; });
        add("random " + std::to_string(n), n, [&](size_t) { return random(); });
        add("two letters " + std::to_string(n), n, [&](size_t) { return 'a' + random() % 2; });
        add("period 3 " + std::to_string(n), n, [](size_t i) { return "abc"[i % 3]; });
        add("fibonacci-like " + std::to_string(n), n, [](size_t i) { return (i * 0x9E3779B9u >> 31) & 1; });
    }
    return inputs;
}

bool SuffixLess(const Bytes& a_b, uint32_t a_x, uint32_t a_y) {
    return std::lexicographical_compare(a_b.begin() + a_x, a_b.end(), a_b.begin() + a_y, a_b.end());
}

// The whole order in linear time, for blocks of any size: the array is a
// permutation, and each suffix is below the next by its first byte or, when
// that ties, by where the suffix one byte later stands in the same array
// (the empty suffix below all). That holds for the sorted order and for no
// other.
::testing::AssertionResult IsSuffixArray(const Bytes& a_b, const std::vector<uint32_t>& a_sa) {
    const size_t n = a_b.size();
    if (a_sa.size() != n) return ::testing::AssertionFailure() << "size " << a_sa.size();
    std::vector<int64_t> rank(n + 1, -2);
    rank[n] = -1;
    for (size_t i = 0; i < n; i++) {
        if (a_sa[i] >= n || rank[a_sa[i]] != -2) return ::testing::AssertionFailure() << "not a permutation at " << i;
        rank[a_sa[i]] = static_cast<int64_t>(i);
    }
    for (size_t i = 1; i < n; i++) {
        const uint32_t x = a_sa[i - 1], y = a_sa[i];
        if (a_b[x] < a_b[y]) continue;
        if (a_b[x] > a_b[y] || rank[x + 1] >= rank[y + 1])
            return ::testing::AssertionFailure() << "suffix " << x << " before " << y << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SuffixSort, OrdersEverySuffix) {
    for (const auto& [what, bytes] : Inputs()) {
        SCOPED_TRACE(what);
        std::vector<uint32_t> sa(bytes.size());
        ASSERT_TRUE(osfile::SortSuffixes(bytes.data(), static_cast<uint32_t>(bytes.size()), sa.data()));
        EXPECT_TRUE(IsSuffixArray(bytes, sa));
        // Plain comparison is quadratic on repeats: small blocks only.
        for (size_t i = 1; i < sa.size() && sa.size() <= 4096; i++) ASSERT_TRUE(SuffixLess(bytes, sa[i - 1], sa[i])) << i;
#if defined(FORMATS_WITH_DIVSUFSORT)
        std::vector<saidx_t> theirs(bytes.size());
        ASSERT_EQ(divsufsort(bytes.data(), theirs.data(), static_cast<saidx_t>(bytes.size())), 0);
        EXPECT_TRUE(std::equal(sa.begin(), sa.end(), theirs.begin(), [](uint32_t a, saidx_t b) { return a == static_cast<uint32_t>(b); }));
#endif
    }
}

TEST(SuffixSort, LeastRotation) {
    struct Row {
        std::string text;
        uint32_t start;
    };
    for (const auto& row : std::vector<Row>{{"banana", 5}, {"a", 0}, {"aaaa", 0}, {"baab", 1}, {"cabab", 1}, {"zyx", 2}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(osfile::LeastRotation(reinterpret_cast<const uint8_t*>(row.text.data()),
                                        static_cast<uint32_t>(row.text.size())),
                  row.start);
    }
}
