// One open file: open with creation, access and share modes, read, write,
// size, times, position, truncation, flushing and byte-range locks.
#pragma once
#include <cstdint>

namespace osplat {

struct FileObject;

enum class FileCreation {
    CreateAlways,      // create, emptying a file already there
    OpenExisting,      // the file must exist
    OpenAlways,        // open, creating it when missing
    Temporary,         // as CreateAlways, and removed when closed
    ExistingDirectory  // an existing directory, for its times
};

enum class FileAccess {
    Read,       // read only
    Write,      // write only
    ReadWrite,  // read and write
    Metadata    // neither: times and attributes only
};

// What others may do with the file while this handle is open.
enum class FileShare {
    Exclusive,    // nothing
    OthersRead,   // read it
    OthersWrite,  // write it
    OthersBoth    // read and write it
};

enum class SeekOrigin {
    Start,    // from the first byte
    Current,  // from the current position
    End       // from the end of the file
};

// Null with the last-error word set (32 for a sharing violation).
FileObject* FileOpen(const char* a_szName, FileCreation a_creation, FileAccess a_access, FileShare a_share);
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
bool FileSeek(FileObject* a_pfile, int64_t a_i64Distance, SeekOrigin a_origin, uint64_t* a_pu64Position);
// Ends the file at the current position.
bool FileTruncate(FileObject* a_pfile);
bool FileFlush(FileObject* a_pfile);
// Locks a region for this handle alone, without waiting.
bool FileLockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size);
bool FileUnlockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size);

}  // namespace osplat
