// Small helpers of the format tests: byte vectors, little-endian fields and
// the compressor driven with buffers of exactly the documented sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/include/types.h"

namespace formatstest {

using Bytes = std::vector<uint8_t>;

void Le32(Bytes& a_out, uint32_t a_u32);
void Le64(Bytes& a_out, uint64_t a_u64);
uint32_t GetLe32(const Bytes& a_in, size_t a_at);

// The stream of a_in by that method; an empty vector when compression fails.
Bytes Compress(const Bytes& a_in, int32_t a_i32Method);
// Expands into an output of exactly a_u64Capacity bytes (so that a write past
// it is caught by the sanitizers); *a_pout gets what the call reported.
EOSSTS Decompress(const Bytes& a_stream, uint64_t a_u64Capacity, Bytes* a_pout);

// A file of the checked-in data folder, read whole.
Bytes ReadData(const std::string& a_name);

}  // namespace formatstest
