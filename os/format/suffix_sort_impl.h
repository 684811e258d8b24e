// Sorting the suffixes of a block in linear time (induced sorting), written
// once so that both back ends emit the same transform bytes.
#pragma once
#include <cstdint>

namespace osfile {

// Working memory SortSuffixes needs for a_u32Count bytes: a type byte per
// suffix at every level of the recursion (SortTypeBytes), and the buckets
// of the widest alphabet met (SortBucketEntries integers).
constexpr uint64_t SortTypeBytes(uint32_t a_u32Count) { return 2ull * a_u32Count; }
constexpr uint64_t SortBucketEntries(uint32_t a_u32Count) {
    return a_u32Count / 2 + 1 > 256 ? a_u32Count / 2 + 1 : 256;
}

// Fills a_pu32Sorted (a_u32Count entries) with the start of every suffix of
// the bytes, in increasing order; a suffix that is a prefix of another
// comes first. This order is the only one that satisfies that, whatever
// the sorter. False when a_u32Count is beyond what the sorter indexes.
bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted, uint8_t* a_pu8Types,
                  uint32_t* a_pu32Buckets);
// The same with working memory of its own; false also when it cannot be had.
bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted);

// The start of the least cyclic rotation (the first one among equals).
uint32_t LeastRotation(const uint8_t* a_pu8Bytes, uint32_t a_u32Count);

}  // namespace osfile
