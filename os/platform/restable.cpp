/*
 * Converts between the trailer at a file's end and a ResTable, and looks names up in it. Parsing
 * walks the entries with a running offset that must begin at the first blob and finish exactly at
 * the trailer, so a table that does not fit its file's size is refused. Encoding lays the same
 * fields out again but checks no offsets or sizes, so the caller must supply consistent ones.
 */
#include "os/platform/restable.h"

#include <cstring>

namespace osplat {

namespace {

uint64_t GetLe64(const uint8_t* a_p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | a_p[i];
    return value;
}

void PutLe64(uint8_t* a_p, uint64_t a_u64Value) {
    for (int i = 0; i < 8; ++i) a_p[i] = static_cast<uint8_t>(a_u64Value >> (8 * i));
}

// Entries are stored backwards: index 0 lies at 56 * 62 = 3472, just below the tag at 3528, and
// index 61 at 56. The index must stay below RESTABLE_ENTRIES.
const uint8_t* EntryAt(const uint8_t* a_pTrailer, uint32_t a_u32Index) {
    return a_pTrailer + RESTABLE_ENTRY_SIZE * (RESTABLE_ENTRIES - a_u32Index);
}

// All 32 bytes are compared, so the padding after the tag text must be zero too.
bool HasTag(const uint8_t* a_pTrailer) {
    uint8_t tag[RESTABLE_TAG_SIZE] = {};
    std::memcpy(tag, RESTABLE_TAG, sizeof(RESTABLE_TAG) - 1);
    return std::memcmp(a_pTrailer + RESTABLE_TAG_OFFSET, tag, RESTABLE_TAG_SIZE) == 0;
}

char Lower(char a_c) { return (a_c >= 'A' && a_c <= 'Z') ? static_cast<char>(a_c - 'A' + 'a') : a_c; }

}  // namespace

bool ResNameEquals(const char* a_szLeft, const char* a_szRight) {
    for (;; ++a_szLeft, ++a_szRight) {
        if (Lower(*a_szLeft) != Lower(*a_szRight)) return false;
        // Both characters are equal here, so a terminator on the left means that both names have
        // ended.
        if (!*a_szLeft) return true;
    }
}

// u32Count stays 0 until every check has passed; after Corrupt the base and some entries may
// already be filled in.
ResTableState ResTableParse(const uint8_t* a_pTrailer, uint64_t a_u64FileSize, ResTable* a_ptable) {
    std::memset(a_ptable, 0, sizeof(*a_ptable));
    if (!a_pTrailer || a_u64FileSize < RESTABLE_TRAILER_SIZE || !HasTag(a_pTrailer)) return ResTableState::None;
    const uint64_t end = a_u64FileSize - RESTABLE_TRAILER_SIZE;  // where the blobs must stop

    uint32_t count = 0;
    while (count < RESTABLE_ENTRIES && EntryAt(a_pTrailer, count)[0] != 0) ++count;
    // Used entries run from 62 downward without gaps.
    for (uint32_t i = count; i < RESTABLE_ENTRIES; ++i)
        if (EntryAt(a_pTrailer, i)[0] != 0) return ResTableState::Corrupt;
    if (count == 0) {
        a_ptable->u64Base = end;
        return ResTableState::Valid;
    }

    // An entry holds its name at 0, its offset at 32 and its size at 40. The first blob's offset
    // is also the length of the base content.
    uint64_t running = GetLe64(EntryAt(a_pTrailer, 0) + 32);
    // Keeps running at or below end, so that end - offset in the loop cannot wrap below zero.
    if (running > end || running > UINT32_MAX) return ResTableState::Corrupt;
    a_ptable->u64Base = running;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* raw = EntryAt(a_pTrailer, i);
        if (!std::memchr(raw, 0, RESTABLE_NAME_SIZE)) return ResTableState::Corrupt;
        uint64_t offset = GetLe64(raw + 32);
        uint64_t size = GetLe64(raw + 40);
        // Back to back, each blob inside the file and of a 32-bit size.
        if (offset != running || size > UINT32_MAX || size > end - offset) return ResTableState::Corrupt;
        ResTableEntry& entry = a_ptable->entry[i];
        std::memcpy(entry.szName, raw, RESTABLE_NAME_SIZE);
        entry.u64Offset = offset;
        entry.u64Size = size;
        // With a base of 1000 and blobs of 200 and 50 bytes, running goes 1000, 1200, 1250, and
        // the file must be 1250 + 3584 = 4834 bytes long.
        running = offset + size;
    }
    if (running != end) return ResTableState::Corrupt;
    a_ptable->u32Count = count;
    return ResTableState::Valid;
}

ResTableState ResTableParseImage(const uint8_t* a_pImage, size_t a_sizeImage, ResTable* a_ptable) {
    if (!a_pImage || a_sizeImage < RESTABLE_TRAILER_SIZE) {
        std::memset(a_ptable, 0, sizeof(*a_ptable));
        return ResTableState::None;
    }
    return ResTableParse(a_pImage + a_sizeImage - RESTABLE_TRAILER_SIZE, a_sizeImage, a_ptable);
}

void ResTableEncode(const ResTable& a_table, uint8_t* a_pTrailer) {
    // The zeros terminate the names, mark unused entries and pad the tag, all of which
    // ResTableParse relies on.
    std::memset(a_pTrailer, 0, RESTABLE_TRAILER_SIZE);
    uint32_t count = a_table.u32Count < RESTABLE_ENTRIES ? a_table.u32Count : RESTABLE_ENTRIES;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* raw = a_pTrailer + RESTABLE_ENTRY_SIZE * (RESTABLE_ENTRIES - i);
        const ResTableEntry& entry = a_table.entry[i];
        // Only 31 bytes are searched, so a name without a terminator is cut to 31 characters and
        // byte 32 stays zero.
        const void* zero = std::memchr(entry.szName, 0, RESTABLE_NAME_SIZE - 1);
        size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - entry.szName) : RESTABLE_NAME_SIZE - 1;
        std::memcpy(raw, entry.szName, length);
        PutLe64(raw + 32, entry.u64Offset);
        PutLe64(raw + 40, entry.u64Size);
    }
    std::memcpy(a_pTrailer + RESTABLE_TAG_OFFSET, RESTABLE_TAG, sizeof(RESTABLE_TAG) - 1);
}

int ResTableFind(const ResTable& a_table, const char* a_szName) {
    if (!a_szName) return -1;
    // Among names that differ only in case, the first in file order wins.
    for (uint32_t i = 0; i < a_table.u32Count && i < RESTABLE_ENTRIES; ++i)
        if (ResNameEquals(a_table.entry[i].szName, a_szName)) return static_cast<int>(i);
    return -1;
}

}  // namespace osplat
