#define OS_LOG_UNIT "os_cosfilecompress"
// The compressed stream: a header, then blocks of up to 65536 input bytes,
// each coded by the transform chain or the run-length code alone, or stored
// when coding does not make it smaller.
#include <algorithm>
#include <atomic>
#include <bit>
#include <new>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <cstddef>
#include <cstring>

#include "os/format/bytes_impl.h"
#include "os/format/formats.h"
#include "os/format/suffix_sort_impl.h"
#include "os/log/log.h"
#include "os/mem/mem.h"

using osfile::GetU32;
using osfile::GetU64;
using osfile::PutU32;
using osfile::PutU64;

namespace {

constexpr char kTag[8] = {'Z', 'R', 'N', 'C', 'M', 'P', '0', '1'};
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kBlockHeaderSize = 16;

// The run-length code, every write bounded by the capacity; false when the
// code does not fit, with nothing said: the compressor then stores the block.
bool PackBitsInto(uint8_t* a_pu8Out, uint64_t a_u64Cap, const uint8_t* a_pu8In, uint64_t a_u64In,
                  uint64_t* a_pu64Out) {
    *a_pu64Out = 0;
    if (a_u64In == 0) return true;
    if (a_u64Cap == 0) return false;
    uint64_t group = 0, at = 1, i = 0;
    a_pu8Out[0] = 0;
    auto openGroup = [&]() {
        if (at >= a_u64Cap) return false;
        group = at++;
        a_pu8Out[group] = 0;
        return true;
    };
    while (i < a_u64In) {
        uint8_t byte = a_pu8In[i];
        if (i + 2 < a_u64In && a_pu8In[i + 1] == byte && a_pu8In[i + 2] == byte) {
            if (a_pu8Out[group] != 0 && !openGroup()) return false;
            if (at >= a_u64Cap) return false;
            a_pu8Out[group] = 129;
            a_pu8Out[at++] = byte;
            i++;
            // The byte where the run stops is coded afresh by the next group.
            while (i + 1 < a_u64In && a_pu8Out[group] < 255 && a_pu8In[i] == a_pu8In[i + 1]) {
                a_pu8Out[group]++;
                i++;
            }
        } else {
            if (at >= a_u64Cap) return false;
            a_pu8Out[at++] = byte;
            i++;
            if (++a_pu8Out[group] < 127) continue;
        }
        // A group left empty at the very end is dropped below, so running
        // out of room for it is no failure.
        if (i < a_u64In && !openGroup()) return false;
        if (i == a_u64In) {
            *a_pu64Out = at;
            return true;
        }
    }
    *a_pu64Out = a_pu8Out[group] == 0 ? group : at;
    return true;
}

// The move-to-front table, with room past its end for the fixed-size
// copies below.
struct FrontTable {
    uint8_t at[256 + 32];
    FrontTable() {
        for (int i = 0; i < 256; i++) at[i] = static_cast<uint8_t>(i);
    }
    // Moves the entry at a_u32Rank to the front, shifting the ones before
    // it by one with fixed-size copies instead of a call: sixteen at a
    // time from the top (each copy's last byte lands on the stale first
    // byte of the one above), then the rest as sixteen shifted and the
    // bytes past the rest put back.
    void ToFront(uint32_t a_u32Rank) {
        uint8_t byte = at[a_u32Rank];
        uint32_t rest = a_u32Rank;
        while (rest >= 16) {
            rest -= 16;
            uint8_t chunk[16];
            std::memcpy(chunk, at + rest, 16);
            std::memcpy(at + rest + 1, chunk, 16);
        }
        if (rest) {
            uint8_t save[32];
            std::memcpy(save, at, 32);
            std::memcpy(at + 1, save, 16);
            std::memcpy(at + rest + 1, save + rest + 1, 16);
        }
        at[0] = byte;
    }
    // Where a byte stands; eight entries at a time (every byte is there).
    uint32_t Find(uint8_t a_u8Byte) const {
        uint32_t rank = 0;
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t ones = 0x0101010101010101ull, key = ones * a_u8Byte;
            for (;; rank += 8) {
                uint64_t word;
                std::memcpy(&word, at + rank, 8);
                uint64_t x = word ^ key;
                // The lowest flagged byte is the first zero one: a false
                // flag only ever sits above a true zero.
                uint64_t zero = (x - ones) & ~x & (ones << 7);
                if (zero) return rank + static_cast<uint32_t>(std::countr_zero(zero) / 8);
            }
        }
        while (at[rank] != a_u8Byte) rank++;
        return rank;
    }
};

bool CapacityCheck(uint64_t a_u64Cap, uint64_t a_u64In, const char* a_szMessage) {
    if (a_u64Cap >= a_u64In) return true;
    OSLOG(OS_LOG_ASSERT, "%s", a_szMessage);
    return false;
}

void* AllocIndices(uint64_t a_u64Count) {
    if (a_u64Count == 0 || a_u64Count > SIZE_MAX / sizeof(uint32_t)) return nullptr;
    return OSMEMALLOC(static_cast<size_t>(a_u64Count) * sizeof(uint32_t));
}

bool Fail(uint32_t a_u32Level, const char* a_szMessage) {
    if (a_u32Level == OS_LOG_ERROR || a_u32Level == OS_LOG_ASSERT || OsLogEnabled()) OSLOG(a_u32Level, "%s", a_szMessage);
    return false;
}

EOSSTS Untransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                   uint32_t a_u32Index, uint32_t* a_pu32Table);

// One block of the stream at a_pu8Block (the header and payload);
// a_u64Room is what the stream has left from there. The output position
// a_pu64Done moves by the block's size.
struct BlockReader {
    uint8_t* out;
    uint64_t total;
    uint8_t* scratch;
    uint64_t scratchSize;
    uint64_t done;
    uint32_t* table = nullptr;  // the inverse transform's, kept for every block

    ~BlockReader() {
        if (table) OSMEMFREE(table);
    }

    bool Decode(const uint8_t* a_pu8Block, uint32_t a_u32HeaderSize, uint64_t a_u64Room, uint64_t* a_pu64Used) {
        if (a_u64Room < a_u32HeaderSize) return Fail(OS_LOG_ERROR, "Corrupt compression file...");
        int32_t method = static_cast<int32_t>(GetU32(a_pu8Block));
        uint32_t index = GetU32(a_pu8Block + 4);
        uint32_t size = GetU32(a_pu8Block + 8);
        uint32_t payloadSize = GetU32(a_pu8Block + 12);
        const uint8_t* payload = a_pu8Block + a_u32HeaderSize;
        if (payloadSize > a_u64Room - a_u32HeaderSize || size == 0 || size > OS_COMPRESS_BLOCKSIZE ||
            size > total - done)
            return Fail(OS_LOG_ERROR, "Corrupt compression file...");
        uint8_t* target = out + done;
        uint64_t unpacked = 0;
        switch (method) {
            case OS_COMPRESS_STORED:
                if (payloadSize != size) return Fail(OS_LOG_ERROR, "Corrupt compression file...");
                std::memcpy(target, payload, size);
                break;
            case OS_COMPRESS_TRANSFORM:
            case OS_COMPRESS_RUNLENGTH:
                if (UnpackBits(target, size, payload, payloadSize, &unpacked) != EOSSTS_SUCCESS)
                    return Fail(OS_LOG_ERROR, "PackBits failed...");
                if (unpacked != size) return Fail(OS_LOG_ERROR, "PackBits failed: error unpacking...");
                if (method == OS_COMPRESS_RUNLENGTH) break;
                if (size > scratchSize || !scratch) return Fail(OS_LOG_ASSERT, "Programmer goofed...");
                if (UnmoveToFront(scratch, size, target, size) != EOSSTS_SUCCESS)
                    return Fail(OS_LOG_ERROR, "UnmoveToFront failed...");
                if (!table && size > 1 && index < size) {
                    table = static_cast<uint32_t*>(AllocIndices(uint64_t{OS_COMPRESS_BLOCKSIZE} * 2));
                    if (!table) {
                        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
                        return Fail(OS_LOG_ERROR, "BWTUntransform failed...");
                    }
                }
                if (Untransform(target, size, scratch, size, index, table) != EOSSTS_SUCCESS)
                    return Fail(OS_LOG_ERROR, "BWTUntransform failed...");
                break;
            default:
                OSLOG(OS_LOG_ASSERT, "Looks like we need to add a new decompression handler...%d", method);
                return false;
        }
        done += size;
        *a_pu64Used = static_cast<uint64_t>(a_u32HeaderSize) + payloadSize;
        return true;
    }
};

}  // namespace

void OsFileFreeTransformArea(OsFileTransformArea* a_posfiletransformarea) {
    if (!a_posfiletransformarea) return;
    if (a_posfiletransformarea->pu32Index) OSMEMFREE(a_posfiletransformarea->pu32Index);
    if (a_posfiletransformarea->pu32Work) OSMEMFREE(a_posfiletransformarea->pu32Work);
    *a_posfiletransformarea = OsFileTransformArea{};
}

namespace {

// The area's arrays for blocks up to a_u32Count bytes; false, with nothing
// said and nothing kept, when they cannot be had.
bool SizeArea(OsFileTransformArea* a_posfiletransformarea, uint32_t a_u32Count) {
    OsFileTransformArea* area = a_posfiletransformarea;
    if (area->u32Count >= a_u32Count + 1) return true;
    OsFileFreeTransformArea(area);
    area->pu32Index = static_cast<uint32_t*>(AllocIndices(uint64_t{a_u32Count} + 1));
    area->pu32Work = static_cast<uint32_t*>(AllocIndices(uint64_t{a_u32Count} + 1));
    if (!area->pu32Index || !area->pu32Work) {
        OsFileFreeTransformArea(area);
        return false;
    }
    area->u32Count = a_u32Count + 1;
    return true;
}

}  // namespace

EOSSTS BWTTransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                    uint32_t* a_pu32Index, OsFileTransformArea* a_posfiletransformarea) {
    if (a_u64Input >= 0xFFFFFFFFull) {
        OSLOG(OS_LOG_ASSERT, "Buffer overflow, need a bigger uNumber_t...");
        return EOSSTS_FAILURE;
    }
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "a_szOutput buffer is too small...")) return EOSSTS_FAILURE;
    uint32_t n = static_cast<uint32_t>(a_u64Input);
    *a_pu32Index = n == 1 ? 1 : 0;
    if (n < 2) {
        if (n == 1) a_pu8Output[0] = a_pu8Input[0];
        return EOSSTS_SUCCESS;
    }
    OsFileTransformArea* area = a_posfiletransformarea;
    if (!SizeArea(area, n)) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    // The rotations in sorted order are the suffixes of the least rotation
    // in sorted order: a suffix that is a prefix of another ends where the
    // least rotation starts again, which is smaller than anything after it.
    uint32_t start = osfile::LeastRotation(a_pu8Input, n);
    uint8_t* rotated = reinterpret_cast<uint8_t*>(area->pu32Work);
    std::memcpy(rotated, a_pu8Input + start, n - start);
    std::memcpy(rotated + (n - start), a_pu8Input, start);
    if (!osfile::SortSuffixes(rotated, n, area->pu32Index)) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    uint32_t origin = (n - start) % n;  // where position 0 lies in the rotated copy
    for (uint32_t i = 0; i < n; i++) {
        uint32_t at = area->pu32Index[i];
        a_pu8Output[i] = rotated[at == 0 ? n - 1 : at - 1];
        if (at == origin) *a_pu32Index = i;
    }
    return EOSSTS_SUCCESS;
}

namespace {

// Blocks up to this long are walked with 16-bit positions and the byte in
// the same entry.
constexpr uint32_t kShortWalk = 65536;

// The inverse of the transform with a_pu32Table as its table (two entries
// per byte of a block up to kShortWalk, one beyond), or a table of its own
// when it is null.
EOSSTS Untransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                   uint32_t a_u32Index, uint32_t* a_pu32Table) {
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "Output buffer is too small...")) return EOSSTS_FAILURE;
    if (a_u64Input == 0) return EOSSTS_SUCCESS;
    // A single byte comes with index 1 from the transform.
    if (a_u64Input == 1 && a_u32Index <= 1) {
        a_pu8Output[0] = a_pu8Input[0];
        return EOSSTS_SUCCESS;
    }
    if (a_u32Index >= a_u64Input || a_u64Input >= 0xFFFFFFFFull) return EOSSTS_FAILURE;
    uint32_t n = static_cast<uint32_t>(a_u64Input);
    const bool shortWalk = n <= kShortWalk;
    uint32_t* table = a_pu32Table;
    if (!table) {
        table = static_cast<uint32_t*>(AllocIndices(shortWalk ? uint64_t{n} * 2 : n));
        if (!table) {
            OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
            return EOSSTS_FAILURE;
        }
    }
    uint32_t bucket[256] = {};
    for (uint32_t i = 0; i < n; i++) bucket[a_pu8Input[i]]++;
    uint32_t sum = 0;
    for (uint32_t& count : bucket) {
        uint32_t c = count;
        count = sum;
        sum += c;
    }
    if (shortWalk) {
        // Row p's successor in the text and the byte it ends with in one
        // entry (forward), row i's predecessor and its own last byte in
        // another (backward): the text is walked from both ends at once,
        // two independent chains of loads instead of one.
        uint32_t* forward = table;
        uint32_t* backward = table + n;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t byte = a_pu8Input[i];
            uint32_t p = bucket[byte]++;
            forward[p] = i | byte << 16;
            backward[i] = p | byte << 16;
        }
        uint32_t f = a_u32Index, b = a_u32Index, half = n / 2;
        for (uint32_t j = 0; j < half; j++) {
            uint32_t vf = forward[f], vb = backward[b];
            a_pu8Output[j] = static_cast<uint8_t>(vf >> 16);
            a_pu8Output[n - 1 - j] = static_cast<uint8_t>(vb >> 16);
            f = vf & 0xFFFF;
            b = vb & 0xFFFF;
        }
        if (n & 1) a_pu8Output[half] = static_cast<uint8_t>(forward[f] >> 16);
    } else {
        uint32_t* next = table;
        for (uint32_t i = 0; i < n; i++) next[bucket[a_pu8Input[i]]++] = i;
        uint32_t q = next[a_u32Index];
        for (uint32_t j = 0; j < n; j++) {
            a_pu8Output[j] = a_pu8Input[q];
            q = next[q];
        }
    }
    if (!a_pu32Table) OSMEMFREE(table);
    return EOSSTS_SUCCESS;
}

}  // namespace

EOSSTS BWTUntransform(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                      uint32_t a_u32Index) {
    return Untransform(a_pu8Output, a_u64OutputSize, a_pu8Input, a_u64Input, a_u32Index, nullptr);
}

EOSSTS MoveToFront(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input) {
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "Output buffer is too small...")) return EOSSTS_FAILURE;
    FrontTable table;
    for (uint64_t i = 0; i < a_u64Input; i++) {
        uint8_t byte = a_pu8Input[i];
        if (table.at[0] == byte) {
            a_pu8Output[i] = 0;
            continue;
        }
        uint32_t rank = table.Find(byte);
        a_pu8Output[i] = static_cast<uint8_t>(rank);
        table.ToFront(rank);
    }
    return EOSSTS_SUCCESS;
}

EOSSTS UnmoveToFront(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input) {
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "Output buffer is too small...")) return EOSSTS_FAILURE;
    FrontTable table;
    for (uint64_t i = 0; i < a_u64Input; i++) {
        uint8_t rank = a_pu8Input[i];
        if (rank) table.ToFront(rank);
        a_pu8Output[i] = table.at[0];
    }
    return EOSSTS_SUCCESS;
}

EOSSTS PackBits(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                uint64_t* a_pu64Output) {
    *a_pu64Output = 0;
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "Output buffer is too small...")) return EOSSTS_FAILURE;
    // Literals need a control byte per 127: room for the input alone can
    // still run out.
    if (!PackBitsInto(a_pu8Output, a_u64OutputSize, a_pu8Input, a_u64Input, a_pu64Output)) {
        OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

EOSSTS UnpackBits(uint8_t* a_pu8Output, uint64_t a_u64OutputSize, const uint8_t* a_pu8Input, uint64_t a_u64Input,
                  uint64_t* a_pu64Output) {
    *a_pu64Output = 0;
    if (!CapacityCheck(a_u64OutputSize, a_u64Input, "Output buffer is too small...")) return EOSSTS_FAILURE;
    uint64_t at = 0, done = 0;
    while (at + 1 < a_u64Input) {
        uint8_t control = a_pu8Input[at++];
        if (control == 0) continue;
        if (control < 128) {
            if (control > a_u64Input - at || control > a_u64OutputSize - done) return EOSSTS_FAILURE;
            std::memcpy(a_pu8Output + done, a_pu8Input + at, control);
            at += control;
            done += control;
        } else {
            uint8_t byte = a_pu8Input[at++];
            uint32_t count = control - 128u;
            if (count > a_u64OutputSize - done) return EOSSTS_FAILURE;
            std::memset(a_pu8Output + done, byte, count);
            done += count;
        }
    }
    *a_pu64Output = done;
    return EOSSTS_SUCCESS;
}

namespace {

// One block coded into a_pu8Payload (room for the block), stored when
// coding does not make it smaller. False, with the message said, when a
// stage fails.
struct CodedBlock {
    int32_t method;
    uint32_t index;
    uint64_t payloadSize;
};
bool CodeBlock(const uint8_t* a_pu8Block, uint32_t a_u32Size, int32_t a_i32Method, uint8_t* a_pu8Payload,
               uint8_t* a_pu8Scratch, OsFileTransformArea* a_posfiletransformarea, CodedBlock* a_pcoded) {
    CodedBlock coded{a_i32Method, 0, 0};
    bool packed;
    if (a_i32Method == OS_COMPRESS_TRANSFORM) {
        if (BWTTransform(a_pu8Payload, a_u32Size, a_pu8Block, a_u32Size, &coded.index, a_posfiletransformarea) !=
            EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "BWTTransform failed...");
            return false;
        }
        if (MoveToFront(a_pu8Scratch, a_u32Size, a_pu8Payload, a_u32Size) != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "MoveToFront failed...");
            return false;
        }
        packed = PackBitsInto(a_pu8Payload, a_u32Size - 1, a_pu8Scratch, a_u32Size, &coded.payloadSize);
    } else {
        packed = PackBitsInto(a_pu8Payload, a_u32Size - 1, a_pu8Block, a_u32Size, &coded.payloadSize);
    }
    if (!packed) {
        std::memcpy(a_pu8Payload, a_pu8Block, a_u32Size);
        coded = CodedBlock{OS_COMPRESS_STORED, 0, a_u32Size};
    }
    *a_pcoded = coded;
    return true;
}

uint64_t PutBlock(uint8_t* a_pu8At, uint32_t a_u32Size, const CodedBlock& a_coded) {
    PutU32(a_pu8At, static_cast<uint32_t>(a_coded.method));
    PutU32(a_pu8At + 4, a_coded.index);
    PutU32(a_pu8At + 8, a_u32Size);
    PutU32(a_pu8At + 12, static_cast<uint32_t>(a_coded.payloadSize));
    return kBlockHeaderSize + a_coded.payloadSize;
}

// The transform's blocks on every core. The calling thread codes block
// k*W of each round straight into the stream (everything before it is
// written by then); helper w codes block k*W+w into a slot of its own,
// with its own area and scratch sized before it starts, so it neither
// allocates nor fails nor logs. The slots are appended in block order:
// the stream is the same whatever the number of threads.
class ParallelCoder {
public:
    ~ParallelCoder() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_start.notify_all();
        for (std::thread& thread : m_threads) thread.join();
        for (Helper& helper : m_helpers) {
            OsFileFreeTransformArea(&helper.area);
            if (helper.scratch) OSMEMFREE(helper.scratch);
            if (helper.slot) OSMEMFREE(helper.slot);
        }
    }

    // Helpers for up to a_u64Blocks - 1 other blocks of each round; false
    // when there is no second core or nothing could be had for one, and
    // the caller codes every block itself.
    bool Start(const uint8_t* a_pu8Input, uint64_t a_u64Input) {
        m_pu8Input = a_pu8Input;
        m_u64Input = a_u64Input;
        m_u64Blocks = (a_u64Input - 1) / OS_COMPRESS_BLOCKSIZE + 1;
        uint64_t cores = std::thread::hardware_concurrency();
        uint64_t wanted = std::min<uint64_t>({cores, m_u64Blocks, kMostThreads}) - 1;
        if (cores < 2 || wanted == 0) return false;
        m_helpers = std::vector<Helper>(wanted);
        for (Helper& helper : m_helpers) {
            helper.scratch = static_cast<uint8_t*>(OSMEMALLOC(OS_COMPRESS_BLOCKSIZE));
            helper.slot = static_cast<uint8_t*>(OSMEMALLOC(OS_COMPRESS_BLOCKSIZE));
            if (!helper.scratch || !helper.slot || !SizeArea(&helper.area, OS_COMPRESS_BLOCKSIZE)) return false;
        }
        for (size_t w = 0; w < m_helpers.size(); w++) {
            try {
                m_threads.emplace_back([this, w]() { Serve(w + 1); });
            } catch (const std::system_error&) {
                break;
            }
        }
        m_u64Width = m_threads.size() + 1;
        return !m_threads.empty();
    }

    // Codes every block into a_pu8Out from a_u64At on; a_pu64At ends after
    // the last. False when the calling thread's own block failed.
    bool Run(uint8_t* a_pu8Out, uint64_t* a_pu64At, uint8_t* a_pu8Scratch, OsFileTransformArea* a_posfiletransformarea) {
        uint64_t at = *a_pu64At;
        for (uint64_t first = 0; first < m_u64Blocks; first += m_u64Width) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_u64First = first;
                m_u64Round++;
                m_u64Finished = 0;
            }
            m_start.notify_all();
            CodedBlock coded{};
            uint32_t size = BlockSize(first);
            bool ok = CodeBlock(m_pu8Input + first * OS_COMPRESS_BLOCKSIZE, size, OS_COMPRESS_TRANSFORM,
                                a_pu8Out + at + kBlockHeaderSize, a_pu8Scratch, a_posfiletransformarea, &coded);
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_finished.wait(lock, [this]() { return m_u64Finished == m_threads.size(); });
            }
            if (!ok) return false;
            at += PutBlock(a_pu8Out + at, size, coded);
            for (uint64_t w = 1; w < m_u64Width && first + w < m_u64Blocks; w++) {
                Helper& helper = m_helpers[w - 1];
                std::memcpy(a_pu8Out + at + kBlockHeaderSize, helper.slot, helper.coded.payloadSize);
                at += PutBlock(a_pu8Out + at, BlockSize(first + w), helper.coded);
            }
        }
        *a_pu64At = at;
        return true;
    }

private:
    static constexpr uint64_t kMostThreads = 16;
    struct Helper {
        OsFileTransformArea area{};
        uint8_t* scratch = nullptr;
        uint8_t* slot = nullptr;
        CodedBlock coded{};
    };

    uint32_t BlockSize(uint64_t a_u64Block) const {
        return static_cast<uint32_t>(
            std::min<uint64_t>(m_u64Input - a_u64Block * OS_COMPRESS_BLOCKSIZE, OS_COMPRESS_BLOCKSIZE));
    }

    void Serve(uint64_t a_u64Which) {
        Helper& helper = m_helpers[a_u64Which - 1];
        uint64_t seen = 0;
        for (;;) {
            uint64_t block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_start.wait(lock, [&]() { return m_bStop || m_u64Round != seen; });
                if (m_bStop) return;
                seen = m_u64Round;
                block = m_u64First + a_u64Which;
            }
            if (block < m_u64Blocks)
                CodeBlock(m_pu8Input + block * OS_COMPRESS_BLOCKSIZE, BlockSize(block), OS_COMPRESS_TRANSFORM,
                          helper.slot, helper.scratch, &helper.area, &helper.coded);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_u64Finished++;
            }
            m_finished.notify_one();
        }
    }

    const uint8_t* m_pu8Input = nullptr;
    uint64_t m_u64Input = 0, m_u64Blocks = 0, m_u64Width = 1;
    std::vector<Helper> m_helpers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_finished;
    uint64_t m_u64Round = 0, m_u64First = 0, m_u64Finished = 0;
    bool m_bStop = false;
};

}  // namespace

EOSSTS OsFileCompress(const void* a_pvInput, uint64_t a_u64Input, int32_t a_i32Method, void* a_pvOutput,
                      uint64_t a_u64OutputSize, uint64_t* a_pu64Output, void* a_pvScratch, uint64_t a_u64ScratchSize,
                      OsFileTransformArea* a_posfiletransformarea) {
    if (a_pu64Output) *a_pu64Output = 0;
    if (a_u64Input == 0 || !a_pvInput || !a_pvOutput || !a_pu64Output ||
        (a_i32Method == OS_COMPRESS_TRANSFORM &&
         (!a_pvScratch || !a_posfiletransformarea ||
          a_u64ScratchSize < std::min<uint64_t>(a_u64Input, OS_COMPRESS_BLOCKSIZE)))) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    if (a_i32Method != OS_COMPRESS_TRANSFORM && a_i32Method != OS_COMPRESS_RUNLENGTH) {
        OSLOG(OS_LOG_ASSERT, "Looks like we need to add a new compression handler...");
        return EOSSTS_FAILURE;
    }
    // Room for every block stored: coding never needs more, since a block
    // whose code would not be smaller is stored instead.
    uint64_t blocks = (a_u64Input - 1) / OS_COMPRESS_BLOCKSIZE + 1;
    if (a_u64OutputSize < kHeaderSize || (a_u64OutputSize - kHeaderSize) / kBlockHeaderSize < blocks ||
        a_u64OutputSize - kHeaderSize - blocks * kBlockHeaderSize < a_u64Input) {
        OSLOG(OS_LOG_ASSERT, "Output buffer is too small...");
        return EOSSTS_FAILURE;
    }
    const uint8_t* input = static_cast<const uint8_t*>(a_pvInput);
    uint8_t* out = static_cast<uint8_t*>(a_pvOutput);
    uint8_t* scratch = static_cast<uint8_t*>(a_pvScratch);
    std::memcpy(out, kTag, sizeof kTag);
    PutU32(out + 8, kHeaderSize);
    PutU32(out + 12, kBlockHeaderSize);
    PutU64(out + 16, a_u64Input);
    uint64_t at = kHeaderSize;
    bool parallel = false;
    if (a_i32Method == OS_COMPRESS_TRANSFORM && a_u64Input > OS_COMPRESS_BLOCKSIZE) {
        ParallelCoder coder;
        if (coder.Start(input, a_u64Input)) {
            if (!coder.Run(out, &at, scratch, a_posfiletransformarea)) return EOSSTS_FAILURE;
            parallel = true;
        }
    }
    for (uint64_t offset = 0; !parallel && offset < a_u64Input; offset += OS_COMPRESS_BLOCKSIZE) {
        uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(a_u64Input - offset, OS_COMPRESS_BLOCKSIZE));
        CodedBlock coded{};
        if (!CodeBlock(input + offset, size, a_i32Method, out + at + kBlockHeaderSize, scratch, a_posfiletransformarea,
                       &coded))
            return EOSSTS_FAILURE;
        at += PutBlock(out + at, size, coded);
    }
    std::memset(out + at, 0, static_cast<size_t>(std::min<uint64_t>(16, a_u64OutputSize - at)));
    *a_pu64Output = at;
    return EOSSTS_SUCCESS;
}

namespace {

// A block the walk found sound in its header, to be expanded anywhere.
struct ExpandJob {
    uint64_t at;      // where its header is in the stream
    uint64_t target;  // where its bytes go in the output
    int32_t method;
    uint32_t index, size, payloadSize;
};

// A block's bytes from a sound header, saying nothing: false when its
// payload does not expand to it (the caller then reads it again the
// ordinary way, which says why).
bool ExpandQuietly(const uint8_t* a_pu8Stream, uint32_t a_u32HeaderSize, const ExpandJob& a_job, uint8_t* a_pu8Out,
                   uint8_t* a_pu8Scratch, uint32_t* a_pu32Table) {
    const uint8_t* payload = a_pu8Stream + a_job.at + a_u32HeaderSize;
    uint8_t* target = a_pu8Out + a_job.target;
    if (a_job.method == OS_COMPRESS_STORED) {
        std::memcpy(target, payload, a_job.size);
        return true;
    }
    uint64_t unpacked = 0;
    if (UnpackBits(target, a_job.size, payload, a_job.payloadSize, &unpacked) != EOSSTS_SUCCESS ||
        unpacked != a_job.size)
        return false;
    if (a_job.method == OS_COMPRESS_RUNLENGTH) return true;
    return UnmoveToFront(a_pu8Scratch, a_job.size, target, a_job.size) == EOSSTS_SUCCESS &&
           Untransform(target, a_job.size, a_pu8Scratch, a_job.size, a_job.index, a_pu32Table) == EOSSTS_SUCCESS;
}

// The transform's blocks expanded on every core. The blocks are found one
// after another from the headers first, up to the first whose header is
// not sound; those are then expanded by the calling thread and a helper
// per other core, each with its own scratch and table, taking the next
// block as they finish one (each block has its own place in the output).
// What happened is then taken in block order, the ordinary reader reading
// again any block that failed, so the messages are those of reading the
// blocks one by one.
class ParallelExpander {
public:
    ~ParallelExpander() {
        for (Helper& helper : m_helpers) {
            if (helper.scratch) OSMEMFREE(helper.scratch);
            if (helper.table) OSMEMFREE(helper.table);
        }
    }

    std::vector<ExpandJob> jobs;   // at most kBatch: a hostile stream of
    std::vector<uint8_t> expanded;  // tiny blocks costs no more memory

    // Walks the headers from a_u64At, a_u64Done bytes being out already;
    // true when it stopped for the batch being full.
    bool Walk(const uint8_t* a_pu8Stream, uint64_t a_u64Stream, uint64_t a_u64At, uint32_t a_u32HeaderSize,
              uint64_t a_u64Total, uint64_t a_u64Done) {
        jobs.clear();
        m_u64Transforms = 0;
        uint64_t done = a_u64Done;
        for (uint64_t at = a_u64At; at < a_u64Stream;) {
            if (jobs.size() == kBatch) return true;
            uint64_t room = a_u64Stream - at;
            if (room < a_u32HeaderSize) break;
            const uint8_t* block = a_pu8Stream + at;
            ExpandJob job{at, done, static_cast<int32_t>(GetU32(block)), GetU32(block + 4), GetU32(block + 8),
                          GetU32(block + 12)};
            if (job.payloadSize > room - a_u32HeaderSize || job.size == 0 || job.size > OS_COMPRESS_BLOCKSIZE ||
                job.size > a_u64Total - done)
                break;
            if (job.method == OS_COMPRESS_STORED ? job.payloadSize != job.size
                                                 : (job.method != OS_COMPRESS_TRANSFORM &&
                                                    job.method != OS_COMPRESS_RUNLENGTH) ||
                                                       job.payloadSize > job.size)
                break;
            jobs.push_back(job);
            m_u64Transforms += job.method == OS_COMPRESS_TRANSFORM;
            done += job.size;
            at += a_u32HeaderSize + job.payloadSize;
        }
        return false;
    }
    bool WorthIt() const { return m_u64Transforms >= 2; }

    // The lists and a helper for each other core, before any block is
    // expanded; false when there is no second core or nothing could be
    // had for a helper. The lists throw when they cannot be had.
    bool Start() {
        uint64_t cores = std::thread::hardware_concurrency();
        if (cores < 2) return false;
        jobs.reserve(kBatch);
        expanded.assign(kBatch, 0);
        m_helpers = std::vector<Helper>(std::min<uint64_t>(cores, kMostThreads) - 1);
        m_threads.reserve(m_helpers.size());
        for (Helper& helper : m_helpers) {
            helper.scratch = static_cast<uint8_t*>(OSMEMALLOC(OS_COMPRESS_BLOCKSIZE));
            helper.table = static_cast<uint32_t*>(AllocIndices(uint64_t{OS_COMPRESS_BLOCKSIZE} * 2));
            if (!helper.scratch || !helper.table) return false;
        }
        return true;
    }

    void Run(const uint8_t* a_pu8Stream, uint32_t a_u32HeaderSize, uint8_t* a_pu8Out, uint8_t* a_pu8Scratch,
             uint32_t* a_pu32Table) {
        m_next = 0;
        auto serve = [&](uint8_t* a_pu8OwnScratch, uint32_t* a_pu32OwnTable) {
            for (;;) {
                size_t k = m_next.fetch_add(1);
                if (k >= jobs.size()) return;
                expanded[k] = ExpandQuietly(a_pu8Stream, a_u32HeaderSize, jobs[k], a_pu8Out, a_pu8OwnScratch,
                                            a_pu32OwnTable);
            }
        };
        // Reserved in Start: nothing throws once a thread runs.
        for (size_t w = 0; w < m_helpers.size() && w + 1 < m_u64Transforms; w++) {
            try {
                m_threads.emplace_back(serve, m_helpers[w].scratch, m_helpers[w].table);
            } catch (const std::system_error&) {
                break;
            }
        }
        serve(a_pu8Scratch, a_pu32Table);
        for (std::thread& thread : m_threads) thread.join();
        m_threads.clear();
    }

private:
    static constexpr uint64_t kMostThreads = 16;
    static constexpr size_t kBatch = 64;
    struct Helper {
        uint8_t* scratch = nullptr;
        uint32_t* table = nullptr;
    };
    std::vector<Helper> m_helpers;
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_next{0};
    uint64_t m_u64Transforms = 0;
};

}  // namespace

EOSSTS OsFileDecompress(const void* a_pvStream, uint64_t a_u64Stream, void* a_pvOutput, uint64_t a_u64OutputSize,
                        uint64_t* a_pu64Output, void* a_pvScratch, uint64_t a_u64ScratchSize) {
    if (a_pu64Output) *a_pu64Output = 0;
    if (a_u64Stream == 0 || !a_pvStream || !a_pu64Output) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    const uint8_t* stream = static_cast<const uint8_t*>(a_pvStream);
    if (a_u64Stream < sizeof kTag || std::memcmp(stream, kTag, sizeof kTag) != 0) {
        OSLOG(OS_LOG_ERROR, "Not a compression file...");
        return EOSSTS_FAILURE;
    }
    if (a_u64Stream < kHeaderSize) {
        OSLOG(OS_LOG_ERROR, "Corrupt compression file...");
        return EOSSTS_FAILURE;
    }
    uint32_t headerSize = GetU32(stream + 8);
    uint32_t blockHeaderSize = GetU32(stream + 12);
    uint64_t total = GetU64(stream + 16);
    if (headerSize < kHeaderSize || blockHeaderSize < kBlockHeaderSize || headerSize > a_u64Stream) {
        OSLOG(OS_LOG_ERROR, "Corrupt compression file...");
        return EOSSTS_FAILURE;
    }
    if (total == 0) return EOSSTS_SUCCESS;
    if (total > a_u64OutputSize || !a_pvOutput) {
        OSLOG(OS_LOG_ERROR, "Output buffer is too small...");
        return EOSSTS_FAILURE;
    }
    BlockReader reader{static_cast<uint8_t*>(a_pvOutput), total, static_cast<uint8_t*>(a_pvScratch),
                       a_u64ScratchSize, 0};
    uint64_t at = headerSize;
    if (a_pvScratch && a_u64ScratchSize >= OS_COMPRESS_BLOCKSIZE) {
        ParallelExpander expander;
        bool started = false;
        for (bool more = true; more;) {
            more = expander.Walk(stream, a_u64Stream, at, blockHeaderSize, total, reader.done);
            if (!expander.WorthIt()) break;
            if (!started) {
                try {
                    if (!expander.Start()) break;
                } catch (const std::bad_alloc&) {
                    break;  // the lists could not be had: one block after another
                }
                reader.table = static_cast<uint32_t*>(AllocIndices(uint64_t{OS_COMPRESS_BLOCKSIZE} * 2));
                if (!reader.table) break;
                started = true;
            }
            expander.Run(stream, blockHeaderSize, reader.out, reader.scratch, reader.table);
            for (size_t k = 0; k < expander.jobs.size(); k++) {
                const ExpandJob& job = expander.jobs[k];
                uint64_t used = static_cast<uint64_t>(blockHeaderSize) + job.payloadSize;
                if (expander.expanded[k])
                    reader.done += job.size;
                else if (!reader.Decode(stream + job.at, blockHeaderSize, a_u64Stream - job.at, &used))
                    return EOSSTS_FAILURE;
                at = job.at + used;
            }
        }
    }
    while (at < a_u64Stream) {
        uint64_t used = 0;
        if (!reader.Decode(stream + at, blockHeaderSize, a_u64Stream - at, &used)) return EOSSTS_FAILURE;
        at += used;
    }
    // A stream cut short at a block boundary would leave the tail unwritten.
    if (reader.done != total) {
        OSLOG(OS_LOG_ERROR, "Corrupt compression file...");
        return EOSSTS_FAILURE;
    }
    *a_pu64Output = total;
    return EOSSTS_SUCCESS;
}
