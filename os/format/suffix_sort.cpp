// Induced suffix sorting: suffixes are classed as larger (L) or smaller (S)
// than their successor; the leftmost S suffixes of each S run are sorted by
// recursion on a reduced string, and every other suffix is placed from them
// in two passes over the buckets. Linear in the length whatever the bytes,
// so a block of zeros costs what a random one does.
#include "os/format/suffix_sort_impl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace osfile {
namespace {

using Index = int32_t;

// Tiny inputs: direct comparison is quicker than setting up the buckets.
template <class C>
void SortNaive(const C* a_s, Index a_n, Index* a_sa) {
    for (Index i = 0; i < a_n; i++) a_sa[i] = i;
    std::sort(a_sa, a_sa + a_n, [&](Index a, Index b) {
        while (a < a_n && b < a_n && a_s[a] == a_s[b]) {
            a++;
            b++;
        }
        if (a == a_n) return b != a_n;
        if (b == a_n) return false;
        return a_s[a] < a_s[b];
    });
}

// a_s holds values 0..a_upper; the last suffix counts as followed by a
// virtual terminator smaller than everything.
template <class C>
void SortInduced(const C* a_s, Index a_n, Index a_upper, Index* a_sa) {
    if (a_n < 12) {
        SortNaive(a_s, a_n, a_sa);
        return;
    }
    std::vector<uint8_t> smaller(a_n, 0);
    for (Index i = a_n - 2; i >= 0; i--)
        smaller[i] = a_s[i] == a_s[i + 1] ? smaller[i + 1] : (a_s[i] < a_s[i + 1] ? 1 : 0);

    // Bucket starts: sumL[c] where the L suffixes of c begin, sumS[c] where
    // the S suffixes of c begin.
    std::vector<Index> sumL(a_upper + 2, 0), sumS(a_upper + 2, 0);
    for (Index i = 0; i < a_n; i++) {
        if (!smaller[i])
            sumS[a_s[i]]++;
        else
            sumL[a_s[i] + 1]++;
    }
    for (Index c = 0; c <= a_upper; c++) {
        sumS[c] += sumL[c];
        if (c < a_upper) sumL[c + 1] += sumS[c];
    }

    std::vector<Index> bucket(a_upper + 2);
    auto induce = [&](const std::vector<Index>& a_lms) {
        std::fill(a_sa, a_sa + a_n, -1);
        std::copy(sumS.begin(), sumS.end(), bucket.begin());
        for (Index d : a_lms) a_sa[bucket[a_s[d]]++] = d;
        std::copy(sumL.begin(), sumL.end(), bucket.begin());
        a_sa[bucket[a_s[a_n - 1]]++] = a_n - 1;
        for (Index i = 0; i < a_n; i++) {
            Index v = a_sa[i];
            if (v >= 1 && !smaller[v - 1]) a_sa[bucket[a_s[v - 1]]++] = v - 1;
        }
        std::copy(sumL.begin(), sumL.end(), bucket.begin());
        for (Index i = a_n - 1; i >= 0; i--) {
            Index v = a_sa[i];
            if (v >= 1 && smaller[v - 1]) a_sa[--bucket[a_s[v - 1] + 1]] = v - 1;
        }
    };

    std::vector<Index> lmsOrdinal(a_n + 1, -1);
    std::vector<Index> lms;
    for (Index i = 1; i < a_n; i++) {
        if (!smaller[i - 1] && smaller[i]) {
            lmsOrdinal[i] = static_cast<Index>(lms.size());
            lms.push_back(i);
        }
    }
    Index m = static_cast<Index>(lms.size());
    induce(lms);
    if (m == 0) return;

    // Name the LMS substrings in their induced order; equal ones share a name.
    std::vector<Index> sortedLms;
    sortedLms.reserve(m);
    for (Index i = 0; i < a_n; i++)
        if (lmsOrdinal[a_sa[i]] != -1) sortedLms.push_back(a_sa[i]);
    std::vector<Index> reduced(m);
    Index name = 0;
    reduced[lmsOrdinal[sortedLms[0]]] = 0;
    for (Index i = 1; i < m; i++) {
        Index l = sortedLms[i - 1], r = sortedLms[i];
        Index endL = lmsOrdinal[l] + 1 < m ? lms[lmsOrdinal[l] + 1] : a_n;
        Index endR = lmsOrdinal[r] + 1 < m ? lms[lmsOrdinal[r] + 1] : a_n;
        bool same = endL - l == endR - r;
        if (same) {
            while (l < endL && a_s[l] == a_s[r]) {
                l++;
                r++;
            }
            if (l == a_n || a_s[l] != a_s[r]) same = false;
        }
        if (!same) name++;
        reduced[lmsOrdinal[sortedLms[i]]] = name;
    }
    std::vector<Index> reducedSa(m);
    if (name + 1 == m) {
        for (Index i = 0; i < m; i++) reducedSa[reduced[i]] = i;
    } else {
        SortInduced(reduced.data(), m, name, reducedSa.data());
    }
    for (Index i = 0; i < m; i++) sortedLms[i] = lms[reducedSa[i]];
    induce(sortedLms);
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

bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted) {
    if (a_u32Count == 0) return true;
    if (a_u32Count > 0x7FFFFFFFu) return false;
    // The indices are written as signed and read back unsigned: same bits.
    Index* sa = reinterpret_cast<Index*>(a_pu32Sorted);
    try {
        SortInduced(a_pu8Bytes, static_cast<Index>(a_u32Count), 255, sa);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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
