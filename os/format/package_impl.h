// The package's header and record, read and written field by field, shared
// by the writer and the reader.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "os/format/bytes_impl.h"
#include "os/format/formats.h"
#include "os/file/file.h"

namespace osfile {

constexpr char kPackageTag[8] = {'Z', 'R', 'N', 'P', 'K', 'G', '0', '1'};
constexpr uint32_t kPackageHeaderSize = 24;
constexpr uint32_t kPackageRecordSize = 304;
constexpr uint32_t kPackageNameSize = 256;
// Larger headers and records of a later version are skipped; sizes past
// these are no version but a hostile file.
constexpr uint32_t kPackageMaxHeaderSize = 65536;
constexpr uint32_t kPackageMaxRecordSize = 65536;

struct PackageRecord {
    uint64_t u64Size = 0;
    char szFilename[kPackageNameSize] = {};
    uint32_t u32OsFileType = 0;
    uint32_t u32OsFileAccess = 0;
    OsTimeRecord ostimerecordAccessed{};
    OsTimeRecord ostimerecordModified{};
};

inline void PutTime(uint8_t* a_pu8, const OsTimeRecord& a_time) {
    const uint16_t fields[8] = {a_time.wYear, a_time.wMonth,  a_time.wDayOfWeek, a_time.wDay,
                                a_time.wHour, a_time.wMinute, a_time.wSecond,    a_time.wMilliseconds};
    for (int i = 0; i < 8; i++) {
        a_pu8[2 * i] = static_cast<uint8_t>(fields[i]);
        a_pu8[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
}
inline OsTimeRecord GetTime(const uint8_t* a_pu8) {
    uint16_t f[8];
    for (int i = 0; i < 8; i++) f[i] = static_cast<uint16_t>(a_pu8[2 * i] | (a_pu8[2 * i + 1] << 8));
    return OsTimeRecord{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

inline void PutRecord(uint8_t* a_pu8, const PackageRecord& a_record) {
    std::memset(a_pu8, 0, kPackageRecordSize);
    PutU64(a_pu8, a_record.u64Size);
    std::memcpy(a_pu8 + 8, a_record.szFilename, kPackageNameSize);
    PutU32(a_pu8 + 264, a_record.u32OsFileType);
    PutU32(a_pu8 + 268, a_record.u32OsFileAccess);
    PutTime(a_pu8 + 272, a_record.ostimerecordAccessed);
    PutTime(a_pu8 + 288, a_record.ostimerecordModified);
}
inline PackageRecord GetRecord(const uint8_t* a_pu8) {
    PackageRecord record;
    record.u64Size = GetU64(a_pu8);
    std::memcpy(record.szFilename, a_pu8 + 8, kPackageNameSize);
    record.u32OsFileType = GetU32(a_pu8 + 264);
    record.u32OsFileAccess = GetU32(a_pu8 + 268);
    record.ostimerecordAccessed = GetTime(a_pu8 + 272);
    record.ostimerecordModified = GetTime(a_pu8 + 288);
    return record;
}

// The folder of the temporary files and the dump.
std::string PackageDirectory();

}  // namespace osfile
