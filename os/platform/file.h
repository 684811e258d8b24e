// One open file: open with creation, access and share modes, read, write,
// size, times, position, truncation, flushing and byte-range locks.
#pragma once
#include <cstdint>

namespace osplat {

struct FileObject;

// a_i32Creation: 1 create always, 2 open existing, 3 open always,
// 4 temporary (deleted on close), 5 existing directory.
// a_i32Access: 1 read, 2 write, 3 both, 4 metadata only.
// a_i32Share: 1 exclusive, 2 others read, 3 others write, 4 others both.
// Null with the last-error word set (32 for a sharing violation).
FileObject* FileOpen(const char* a_szName, int32_t a_i32Creation, int32_t a_i32Access, int32_t a_i32Share);
bool FileClose(FileObject* a_pfile);
bool FileRead(FileObject* a_pfile, void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done);
bool FileWrite(FileObject* a_pfile, const void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done);
bool FileSize(FileObject* a_pfile, uint64_t* a_pu64Size);
// Times in 100 ns units since 1601 UTC.
bool FileGetTimes(FileObject* a_pfile, uint64_t* a_pu64Accessed, uint64_t* a_pu64Modified);
// Null leaves a time as it is; the creation time is kept where the system
// has one.
bool FileSetTimes(FileObject* a_pfile, const uint64_t* a_pu64Accessed, const uint64_t* a_pu64Modified,
                  const uint64_t* a_pu64Created);
// a_i32Origin: 0 start, 1 current, 2 end.
bool FileSeek(FileObject* a_pfile, int64_t a_i64Distance, int32_t a_i32Origin, uint64_t* a_pu64Position);
// Ends the file at the current position.
bool FileTruncate(FileObject* a_pfile);
bool FileFlush(FileObject* a_pfile);
// Locks a region for this handle alone, without waiting.
bool FileLockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size);
bool FileUnlockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size);

}  // namespace osplat
