// Building files with an appended resource table, byte by byte, for the tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace restest {

using Blobs = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kTrailer = 3584;

inline size_t EntryOffset(size_t a_index) { return 56 * (62 - a_index); }  // a_index 0 is entry 62

inline void PutLe64(std::string& a_s, size_t a_at, uint64_t a_value) {
    for (int i = 0; i < 8; ++i) a_s[a_at + i] = static_cast<char>((a_value >> (8 * i)) & 0xFF);
}

// The trailer for blobs lying back to back from a_base.
inline std::string Trailer(uint64_t a_base, const Blobs& a_blobs) {
    std::string trailer(kTrailer, '\0');
    uint64_t offset = a_base;
    for (size_t i = 0; i < a_blobs.size(); ++i) {
        size_t at = EntryOffset(i);
        std::memcpy(&trailer[at], a_blobs[i].first.data(), a_blobs[i].first.size());
        PutLe64(trailer, at + 32, offset);
        PutLe64(trailer, at + 40, a_blobs[i].second.size());
        offset += a_blobs[i].second.size();
    }
    std::memcpy(&trailer[3528], "@!@zrn@!@", 9);
    return trailer;
}

// Base content, the blobs, and the trailer (none without blobs).
inline std::string FileWithTable(const std::string& a_base, const Blobs& a_blobs) {
    std::string out = a_base;
    for (const auto& blob : a_blobs) out += blob.second;
    if (!a_blobs.empty()) out += Trailer(a_base.size(), a_blobs);
    return out;
}

inline void WriteBytes(const std::string& a_path, const std::string& a_bytes) {
    std::ofstream out(a_path, std::ios::binary | std::ios::trunc);
    out.write(a_bytes.data(), static_cast<std::streamsize>(a_bytes.size()));
}

}  // namespace restest
