// Induced suffix sorting: suffixes are classed as larger (L) or smaller (S)
// than their successor; the leftmost S suffixes of each S run (LMS) are
// sorted by recursion on a reduced string of their names, and every other
// suffix is placed from them in two passes over the buckets. Linear in the
// length whatever the bytes, so a block of zeros costs what a random one
// does. The reduced string and its order live in the suffix array itself,
// and the caller hands in the rest, so a block allocates nothing.
#include "os/format/suffix_sort_impl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace osfile {
namespace {

using Index = int32_t;

// a_s holds values below a_alphabet; the last suffix counts as followed by
// a virtual terminator smaller than everything. a_types holds a byte per
// suffix of this level and of every level below; a_buckets a_alphabet
// entries at least.
template <class C>
void SortInduced(const C* a_s, Index a_n, Index a_alphabet, Index* a_sa, uint8_t* a_types, Index* a_buckets) {
    uint8_t* t = a_types;  // 1: smaller than the suffix after it
    t[a_n - 1] = 0;
    for (Index i = a_n - 2; i >= 0; i--) t[i] = a_s[i] < a_s[i + 1] || (a_s[i] == a_s[i + 1] && t[i + 1]);
    auto isLms = [t](Index a_i) { return a_i > 0 && t[a_i] && !t[a_i - 1]; };

    // The bytes' counts are kept; a reduced string's are counted again, as
    // its buckets share their memory with the levels below.
    Index byteCounts[sizeof(C) == 1 ? 256 : 1];
    if constexpr (sizeof(C) == 1) {
        std::fill(byteCounts, byteCounts + 256, 0);
        for (Index i = 0; i < a_n; i++) byteCounts[a_s[i]]++;
    }
    Index* bucket = a_buckets;
    auto buckets = [&](bool a_bEnds) {
        if constexpr (sizeof(C) == 1) {
            std::copy(byteCounts, byteCounts + a_alphabet, bucket);
        } else {
            std::fill(bucket, bucket + a_alphabet, 0);
            for (Index i = 0; i < a_n; i++) bucket[a_s[i]]++;
        }
        Index sum = 0;
        for (Index c = 0; c < a_alphabet; c++) {
            Index count = bucket[c];
            sum += count;
            bucket[c] = a_bEnds ? sum : sum - count;
        }
    };
    auto induce = [&]() {
        buckets(false);
        a_sa[bucket[a_s[a_n - 1]]++] = a_n - 1;  // the suffix before the terminator
        for (Index i = 0; i < a_n; i++) {
            Index j = a_sa[i] - 1;
            if (j >= 0 && !t[j]) a_sa[bucket[a_s[j]]++] = j;
        }
        buckets(true);
        for (Index i = a_n - 1; i >= 0; i--) {
            Index j = a_sa[i] - 1;
            if (j >= 0 && t[j]) a_sa[--bucket[a_s[j]]] = j;
        }
    };

    // The LMS suffixes at their buckets' ends in any order: induction sorts
    // them by their LMS substrings.
    std::fill(a_sa, a_sa + a_n, -1);
    buckets(true);
    for (Index i = 1; i < a_n; i++)
        if (t[i] && !t[i - 1]) a_sa[--bucket[a_s[i]]] = i;
    induce();

    Index m = 0;
    for (Index i = 0; i < a_n; i++)
        if (isLms(a_sa[i])) a_sa[m++] = a_sa[i];
    if (m == 0) return;  // induced from the terminator alone: complete

    // Name the LMS substrings in their order; equal ones share a name. Two
    // LMS positions are at least two apart, so half a position is a slot.
    std::fill(a_sa + m, a_sa + a_n, -1);
    Index names = 0, previous = -1;
    for (Index i = 0; i < m; i++) {
        Index p = a_sa[i];
        bool differ = true;
        if (previous >= 0) {
            for (Index d = 0;; d++) {
                if (p + d == a_n || previous + d == a_n || a_s[p + d] != a_s[previous + d] ||
                    t[p + d] != t[previous + d])
                    break;
                if (d > 0 && (isLms(p + d) || isLms(previous + d))) {
                    differ = !(isLms(p + d) && isLms(previous + d));
                    break;
                }
            }
        }
        if (differ) {
            names++;
            previous = p;
        }
        a_sa[m + (p >> 1)] = names - 1;
    }
    // The names in text order, at the array's end.
    for (Index i = a_n - 1, j = a_n - 1; i >= m; i--)
        if (a_sa[i] >= 0) a_sa[j--] = a_sa[i];
    Index* reduced = a_sa + a_n - m;
    if (names < m) {
        SortInduced<Index>(reduced, m, names, a_sa, t + a_n, a_buckets);
    } else {
        for (Index i = 0; i < m; i++) a_sa[reduced[i]] = i;
    }

    // The LMS suffixes in their true order, placed at their buckets' ends
    // from the last, then everything induced from them.
    for (Index i = 1, j = 0; i < a_n; i++)
        if (t[i] && !t[i - 1]) reduced[j++] = i;
    for (Index i = 0; i < m; i++) a_sa[i] = reduced[a_sa[i]];
    std::fill(a_sa + m, a_sa + a_n, -1);
    buckets(true);
    for (Index i = m - 1; i >= 0; i--) {
        Index p = a_sa[i];
        a_sa[i] = -1;
        a_sa[--bucket[a_s[p]]] = p;
    }
    induce();
}

// How many leading bytes of a and b agree, at most a_u64Count; a word at a
// time.
uint64_t CommonPrefix(const uint8_t* a_pu8A, const uint8_t* a_pu8B, uint64_t a_u64Count) {
    uint64_t k = 0;
    while (k + 8 <= a_u64Count) {
        uint64_t x, y;
        std::memcpy(&x, a_pu8A + k, 8);
        std::memcpy(&y, a_pu8B + k, 8);
        if (x != y) break;
        k += 8;
    }
    while (k < a_u64Count && a_pu8A[k] == a_pu8B[k]) k++;
    return k;
}

}  // namespace

bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted, uint8_t* a_pu8Types,
                  uint32_t* a_pu32Buckets) {
    if (a_u32Count == 0) return true;
    if (a_u32Count > 0x7FFFFFFFu) return false;
    // The indices are written as signed and read back unsigned: same bits.
    SortInduced<uint8_t>(a_pu8Bytes, static_cast<Index>(a_u32Count), 256, reinterpret_cast<Index*>(a_pu32Sorted),
                         a_pu8Types, reinterpret_cast<Index*>(a_pu32Buckets));
    return true;
}

bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted) {
    if (a_u32Count > 0x7FFFFFFFu) return false;
    try {
        std::vector<uint8_t> types(SortTypeBytes(a_u32Count));
        std::vector<uint32_t> buckets(SortBucketEntries(a_u32Count));
        return SortSuffixes(a_pu8Bytes, a_u32Count, a_pu32Sorted, types.data(), buckets.data());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

uint32_t LeastRotation(const uint8_t* a_pu8Bytes, uint32_t a_u32Count) {
    // Two candidates i and j and the length k they agree on; the rotation
    // that loses at k cannot start the least one, nor can any start up to
    // k past it. The comparison runs a stretch at a time up to where either
    // side wraps around, instead of a remainder per byte.
    uint64_t n = a_u32Count, i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
        uint64_t a = i + k, b = j + k;
        if (a >= n) a -= n;
        if (b >= n) b -= n;
        uint64_t span = std::min({n - k, n - a, n - b});
        uint64_t same = CommonPrefix(a_pu8Bytes + a, a_pu8Bytes + b, span);
        k += same;
        if (same == span) continue;
        if (a_pu8Bytes[a + same] > a_pu8Bytes[b + same])
            i += k + 1;
        else
            j += k + 1;
        if (i == j) j++;
        k = 0;
    }
    return static_cast<uint32_t>(std::min(i, j) % (n ? n : 1));
}

}  // namespace osfile
