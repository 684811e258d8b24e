// The file service's own binary formats: the compressed stream (ZRNCMP01)
// and the stages that code its blocks, the split stream (ZRNSPL01) that
// holds one file in compressed chunks, and the package (ZRNPKG01).
// Every reader takes its input as hostile: sizes are checked before use.
#pragma once
#include <cstdint>

#include "os/file/file.h"
#include "os/include/types.h"

class COsFile;

// Block size of the compressed stream, and the methods a block is coded with.
constexpr uint32_t OS_COMPRESS_BLOCKSIZE = 65536;
constexpr int32_t OS_COMPRESS_STORED = 0;
constexpr int32_t OS_COMPRESS_TRANSFORM = 2;  // transform, move-to-front, run-length
constexpr int32_t OS_COMPRESS_RUNLENGTH = 3;

// The transform's index arrays, owned by the caller: allocated through the
// memory service on first use, reused by later blocks; free with
// OsFileFreeTransformArea. Zero it before the first use.
struct OsFileTransformArea {
    uint32_t u32Count;  // entries each array holds
    uint32_t* pu32Index;
    uint32_t* pu32Work;
};
void OsFileFreeTransformArea(OsFileTransformArea* a_posfiletransformarea);

// Compresses a_u64Input bytes with method 2 or 3 into a stream. The output
// must hold the stream with every block stored (the input plus 24, plus 16
// per block); the scratch at least one block. 0, or 1 with a message.
EOSSTS OsFileCompress(const void* a_pvInput, uint64_t a_u64Input, int32_t a_i32Method, void* a_pvOutput,
                      uint64_t a_u64OutputSize, uint64_t* a_pu64Output, void* a_pvScratch, uint64_t a_u64ScratchSize,
                      OsFileTransformArea* a_posfiletransformarea);
// Expands a stream; the output must hold the total its header gives.
EOSSTS OsFileDecompress(const void* a_pvStream, uint64_t a_u64Stream, void* a_pvOutput, uint64_t a_u64OutputSize,
                        uint64_t* a_pu64Output, void* a_pvScratch, uint64_t a_u64ScratchSize);

// The stages: output and its capacity, then the input and its length.
EOSSTS BWTTransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                    uint32_t* a_pu32Index, OsFileTransformArea* a_posfiletransformarea);
EOSSTS BWTUntransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                      uint32_t a_u32Index);
EOSSTS MoveToFront(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input);
EOSSTS UnmoveToFront(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input);
EOSSTS PackBits(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                uint64_t* a_pu64Output);
EOSSTS UnpackBits(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                  uint64_t* a_pu64Output);

// Progress of a split stream or a package, owned by the caller and handed to
// its callback. Field by field as stored by callers of old: the 64-bit
// fields naturally aligned on every build, 552 bytes in all.
struct OsFileProgress {
    uint32_t u32Size;  // 552
    char szName[512];  // the source when writing, the destination when reading
    alignas(8) uint64_t u64FileSize;
    alignas(8) uint64_t u64Step;
    alignas(8) uint64_t u64GrandTotal;  // set by the caller
    alignas(8) uint64_t u64Done;        // increased by each step
};
static_assert(sizeof(OsFileProgress) == 552, "the progress record is 552 bytes");

// 0 continues; any other value cancels and becomes the operation's result.
using OsFileProgressCallback = int32_t (*)(OsFileProgress* a_posfileprogress);

// Compression modes of a split stream: automatic (by the file's name and
// size), or the method itself.
constexpr int32_t OS_COMPRESS_AUTOMATIC = 1;
constexpr uint32_t OS_SPLIT_CHUNKSIZE = 32u * 1024 * 1024;

// The method automatic mode chooses for a source path and size.
int32_t OsFileSplitMethod(const char* a_szSource, uint64_t a_u64Size);

// Appends the split stream of a_szSource at a_posfileOutput's position;
// *a_pu64Written gets the bytes appended.
EOSSTS WriteSplit(COsFile* a_posfileOutput, uint64_t* a_pu64Written, const char* a_szSource, int32_t a_i32Mode,
                  OsFileProgressCallback a_pfnCallback, OsFileProgress* a_posfileprogress);
// Creates a_szDestination from the stream at a_posfileInput's position and
// leaves the input just after it. On failure a destination this call
// created is deleted; a file it never touched stays.
EOSSTS ReadSplit(const char* a_szDestination, uint64_t* a_pu64Size, COsFile* a_posfileInput,
                 OsFileProgressCallback a_pfnCallback, OsFileProgress* a_posfileprogress);

// Packages: a header, then a record per directory (entered and left) and
// per file, each file's data a split stream.
enum EOSPACKAGEMODE : int32_t {
    EOSPACKAGEMODE_CREATE = 1,      // create or replace (any value not below)
    EOSPACKAGEMODE_APPEND = 2,      // append, creating the package when missing
    EOSPACKAGEMODE_EXTRA = 3,       // append below the first directory's "extra"
    EOSPACKAGEMODE_LOCALLOW = 4,    // append below the first directory + "_locallow"
    EOSPACKAGEMODE_NORMAL = 5       // append below the first directory + "_normal"
};
EOSSTS PackageAdd(const char* a_szPackage, const char* a_szSource, bool a_bIncludeImages, int32_t a_i32Mode,
                  bool a_bRecurse, int32_t a_i32Compression, OsFileProgressCallback a_pfnCallback);
// Recreates the package's tree below a_szDestination; never writes outside it.
EOSSTS PackageExtract(const char* a_szDestination, const char* a_szPackage, bool a_bKeepExisting,
                      OsFileProgressCallback a_pfnCallback, bool a_bDump);

// The folder of the packages' temporary files and dump (the log directory,
// registered from above); null or unset: the temporary directory. The text
// must live until the next call.
void OsFileSetPackageDirectory(const char* a_szDirectory);
// The pause between attempts to open a locked file; replaceable so that tests
// count the attempts without waiting. Returns the previous function.
using OsFilePackageSleep = void (*)(int32_t a_i32Milliseconds);
OsFilePackageSleep OsFileSetPackageSleep(OsFilePackageSleep a_pfnSleep);
