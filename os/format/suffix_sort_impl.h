// Sorting the suffixes of a block in linear time (induced sorting), written
// once so that both back ends emit the same transform bytes.
#pragma once
#include <cstdint>

namespace osfile {

// Fills a_pu32Sorted (a_u32Count entries) with the start of every suffix of
// the bytes, in increasing order; a suffix that is a prefix of another
// comes first. False when working memory cannot be had.
bool SortSuffixes(const uint8_t* a_pu8Bytes, uint32_t a_u32Count, uint32_t* a_pu32Sorted);

// The start of the least cyclic rotation (the first one among equals).
uint32_t LeastRotation(const uint8_t* a_pu8Bytes, uint32_t a_u32Count);

}  // namespace osfile
