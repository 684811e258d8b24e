// The appended resource table: named blobs placed after a file's base content
// and a trailer of 3584 bytes at the very end of the file. Plain bytes, the
// same on every system: integers are little-endian and written one byte at a
// time, never by copying a structure.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

constexpr uint32_t RESTABLE_TRAILER_SIZE = 3584;
constexpr uint32_t RESTABLE_ENTRY_SIZE = 56;
constexpr uint32_t RESTABLE_ENTRIES = 62;     // trailer entries j = 1..62; 62 holds the first blob
constexpr uint32_t RESTABLE_NAME_SIZE = 32;   // 31 characters and the terminator
constexpr uint32_t RESTABLE_TAG_OFFSET = 3528;
constexpr uint32_t RESTABLE_TAG_SIZE = 32;
constexpr char RESTABLE_TAG[] = "@!@zrn@!@";

// One blob: where it lies in the file.
struct ResTableEntry {
    char szName[RESTABLE_NAME_SIZE];
    uint64_t u64Offset;
    uint64_t u64Size;
};

// The used entries in file order: entry[0] is trailer entry 62, entry[1]
// entry 61, and so on.
struct ResTable {
    uint32_t u32Count;
    uint64_t u64Base;  // length of the base content, where the first blob starts
    ResTableEntry entry[RESTABLE_ENTRIES];
};

enum class ResTableState {
    None,     // no tag: the file carries no table
    Valid,    // the table describes the file exactly
    Corrupt   // tagged, but the entries do not describe this file
};

// Reads the trailer a_pTrailer (the last 3584 bytes of a file of
// a_u64FileSize bytes). A valid table has its used entries contiguous from
// 62, terminated names, 32-bit sizes, and blobs lying back to back from the
// base up to the trailer. With the tag but no used entry, everything before
// the trailer is base content.
ResTableState ResTableParse(const uint8_t* a_pTrailer, uint64_t a_u64FileSize, ResTable* a_ptable);

// The same over a whole file image held in memory.
ResTableState ResTableParseImage(const uint8_t* a_pImage, size_t a_sizeImage, ResTable* a_ptable);

// Writes the trailer for a table (3584 bytes at a_pTrailer).
void ResTableEncode(const ResTable& a_table, uint8_t* a_pTrailer);

// The index of a name in the table, compared without regard to ASCII case,
// or -1.
int ResTableFind(const ResTable& a_table, const char* a_szName);

// Compares two names without regard to ASCII case.
bool ResNameEquals(const char* a_szLeft, const char* a_szRight);

}  // namespace osplat
