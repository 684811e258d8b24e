// The file service's own binary formats: the compressed stream (ZRNCMP01)
// and the stages that code its blocks, the split stream (ZRNSPL01) that
// holds one file in compressed chunks, and the package (ZRNPKG01).
// Every reader takes its input as hostile: sizes are checked before use.
#pragma once
#include <cstdint>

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
