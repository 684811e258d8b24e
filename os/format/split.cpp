#define OS_LOG_UNIT "os_cosfilesplit"
// The split stream: one file cut into chunks of 32 MiB, each a compressed
// stream behind its length. The reader trusts none of the sizes it reads.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "os/format/bytes_impl.h"
#include "os/format/formats.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"

using osfile::GetU32;
using osfile::GetU64;
using osfile::PutU32;
using osfile::PutU64;

namespace {

constexpr char kTag[8] = {'Z', 'R', 'N', 'S', 'P', 'L', '0', '1'};
constexpr uint32_t kHeaderSize = 28;
constexpr uint32_t kPrefixSize = 4;
constexpr uint32_t kSlack = 1024 * 1024;  // room past a chunk for its stream's overhead
constexpr uint32_t kStreamTotalAt = 16;   // where a compressed stream's header gives its expanded size
// Later versions may grow the header and the prefix; anything this large is
// no such version but a hostile file.
constexpr uint32_t kMaxHeaderSize = 65536;
constexpr uint32_t kMaxPrefixSize = 4096;

// Memory from the memory service, given back on every path.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(uint64_t a_u64Size) { Reserve(a_u64Size); }
    ~Buffer() {
        if (m_p) OSMEMFREE(m_p);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* get() const { return m_p; }
    uint64_t size() const { return m_u64Size; }
    // At least a_u64Size bytes; what the buffer held is not kept. False when
    // the memory could not be had.
    bool Reserve(uint64_t a_u64Size) {
        if (m_p && m_u64Size >= a_u64Size) return true;
        if (m_p) OSMEMFREE(m_p);
        m_p = static_cast<uint8_t*>(OSMEMALLOC(static_cast<size_t>(a_u64Size)));
        m_u64Size = m_p ? a_u64Size : 0;
        return m_p != nullptr;
    }

private:
    uint8_t* m_p = nullptr;
    uint64_t m_u64Size = 0;
};

// Reads until a_u32Bytes are in or the file ends; false on a failed read.
bool ReadFully(COsFile* a_pfile, uint8_t* a_pu8, uint32_t a_u32Bytes, uint32_t* a_pu32Read) {
    *a_pu32Read = 0;
    while (*a_pu32Read < a_u32Bytes) {
        uint32_t got = 0;
        if (a_pfile->Read(a_pu8 + *a_pu32Read, a_u32Bytes - *a_pu32Read, &got) != EOSSTS_SUCCESS) return false;
        if (got == 0) break;
        *a_pu32Read += got;
    }
    return true;
}

bool WriteFully(COsFile* a_pfile, const uint8_t* a_pu8, uint32_t a_u32Bytes) {
    uint32_t written = 0;
    return a_pfile->Write(a_pu8, a_u32Bytes, &written) == EOSSTS_SUCCESS && written == a_u32Bytes;
}

// The progress record and callback of one operation; a callback without a
// record gets one of its own.
class Progress {
public:
    Progress(OsFileProgressCallback a_pfn, OsFileProgress* a_precord, const char* a_szName, uint64_t a_u64Size)
        : m_pfn(a_pfn), m_precord(a_precord ? a_precord : &m_own) {
        if (!m_pfn) return;
        m_precord->u32Size = sizeof(OsFileProgress);
        size_t length = std::strlen(a_szName);
        if (length >= sizeof m_precord->szName) length = sizeof m_precord->szName - 1;
        std::memcpy(m_precord->szName, a_szName, length);
        m_precord->szName[length] = '\0';
        m_precord->u64FileSize = a_u64Size;
    }
    // 0, or the callback's answer, logged as a cancel.
    int32_t Step(uint64_t a_u64Step) {
        if (!m_pfn) return 0;
        m_precord->u64Step = a_u64Step;
        m_precord->u64Done += a_u64Step;
        int32_t answer = m_pfn(m_precord);
        if (answer != 0) OSLOG_ENABLED(OS_LOG_INFO, "Cancel requested...<%s>", m_precord->szName);
        return answer;
    }

private:
    OsFileProgressCallback m_pfn;
    OsFileProgress m_own{};
    OsFileProgress* m_precord;
};

EOSSTS Failed(const char* a_szMessage, const char* a_szName) {
    OSLOG(OS_LOG_ERROR, "%s...<%s>", a_szMessage, a_szName);
    return EOSSTS_FAILURE;
}

void PutHeader(uint8_t* a_pu8, uint64_t a_u64Size, uint32_t a_u32Chunk) {
    std::memcpy(a_pu8, kTag, sizeof kTag);
    PutU32(a_pu8 + 8, kHeaderSize);
    PutU32(a_pu8 + 12, kPrefixSize);
    PutU64(a_pu8 + 16, a_u64Size);
    PutU32(a_pu8 + 24, a_u32Chunk);
}

// The stream of a source of 0 or 1 bytes: no compressed stream at all.
EOSSTS WriteTiny(COsFile* a_pout, uint64_t* a_pu64Written, COsFile* a_psource, const char* a_szSource,
                 uint64_t a_u64Size, Progress* a_pprogress) {
    uint8_t bytes[kHeaderSize + kPrefixSize + 1];
    PutHeader(bytes, a_u64Size, 0);
    PutU32(bytes + kHeaderSize, static_cast<uint32_t>(a_u64Size));
    uint32_t got = 0;
    if (a_u64Size == 1 && (!ReadFully(a_psource, bytes + kHeaderSize + kPrefixSize, 1, &got) || got != 1))
        return Failed("Read failed", a_szSource);
    uint32_t length = kHeaderSize + kPrefixSize + static_cast<uint32_t>(a_u64Size);
    if (!WriteFully(a_pout, bytes, length)) return Failed("Write failed", a_szSource);
    *a_pu64Written = length;
    int32_t answer = a_pprogress->Step(a_u64Size);
    return static_cast<EOSSTS>(answer);
}

EOSSTS WriteChunks(COsFile* a_pout, uint64_t* a_pu64Written, COsFile* a_psource, const char* a_szSource,
                   uint64_t a_u64Size, int32_t a_i32Method, Progress* a_pprogress) {
    // No chunk is larger than the first: a small file takes buffers of its
    // own size, not of the largest chunk.
    uint64_t largest = std::min<uint64_t>(a_u64Size, OS_SPLIT_CHUNKSIZE);
    Buffer input(largest), output(largest + kSlack), scratch(std::min<uint64_t>(largest, OS_COMPRESS_BLOCKSIZE));
    if (!input.get() || !output.get() || !scratch.get()) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    if (int32_t answer = a_pprogress->Step(0)) return static_cast<EOSSTS>(answer);
    OsFileTransformArea area{};
    EOSSTS sts = EOSSTS_SUCCESS;
    for (uint64_t offset = 0; offset < a_u64Size && sts == EOSSTS_SUCCESS; offset += OS_SPLIT_CHUNKSIZE) {
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(a_u64Size - offset, OS_SPLIT_CHUNKSIZE));
        if (int32_t answer = a_pprogress->Step(chunk)) {
            sts = static_cast<EOSSTS>(answer);
            break;
        }
        // A file that shrank while it was read must not be stored with a
        // tail of whatever the buffer held.
        uint32_t got = 0;
        if (!ReadFully(a_psource, input.get(), chunk, &got) || got != chunk) {
            sts = Failed("Read failed", a_szSource);
            break;
        }
        uint64_t length = 0;
        if (OsFileCompress(input.get(), chunk, a_i32Method, output.get(), output.size(), &length, scratch.get(),
                           scratch.size(), &area) != EOSSTS_SUCCESS) {
            sts = Failed("Compress failed", a_szSource);
            break;
        }
        uint8_t head[kHeaderSize + kPrefixSize];
        uint32_t headLength = 0;
        if (offset == 0) {
            PutHeader(head, a_u64Size, OS_SPLIT_CHUNKSIZE);
            headLength = kHeaderSize;
        }
        PutU32(head + headLength, static_cast<uint32_t>(length));
        headLength += kPrefixSize;
        if (!WriteFully(a_pout, head, headLength) || !WriteFully(a_pout, output.get(), static_cast<uint32_t>(length))) {
            sts = Failed("Write failed", a_szSource);
            break;
        }
        *a_pu64Written += headLength + length;
    }
    OsFileFreeTransformArea(&area);
    return sts;
}

}  // namespace

int32_t OsFileSplitMethod(const char* a_szSource, uint64_t a_u64Size) {
    std::string path(a_szSource ? a_szSource : "");
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return OS_COMPRESS_RUNLENGTH;
    std::string extension = path.substr(dot);
    if (extension != ".ini" && extension != ".log" && extension != ".profile" && extension != ".txt" &&
        extension != ".xml")
        return OS_COMPRESS_RUNLENGTH;
    if (extension == ".log" && (path.find("trace_") != std::string::npos || path.find("dsp") != std::string::npos))
        return OS_COMPRESS_RUNLENGTH;
    return a_u64Size <= 134217728u ? OS_COMPRESS_TRANSFORM : OS_COMPRESS_RUNLENGTH;
}

EOSSTS WriteSplit(COsFile* a_posfileOutput, uint64_t* a_pu64Written, const char* a_szSource, int32_t a_i32Mode,
                  OsFileProgressCallback a_pfnCallback, OsFileProgress* a_posfileprogress) {
    if (a_pu64Written) *a_pu64Written = 0;
    if (!a_posfileOutput || !a_pu64Written || !a_szSource) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    COsFile source;
    EOSSTS sts = source.Open(a_szSource, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ);
    if (sts != EOSSTS_SUCCESS) {
        Failed("Open failed", a_szSource);
        return sts;
    }
    uint64_t size = 0;
    sts = source.Size64(&size);
    if (sts != EOSSTS_SUCCESS) {
        Failed("Size64 failed", a_szSource);
        return sts;
    }
    int32_t method = a_i32Mode == OS_COMPRESS_TRANSFORM || a_i32Mode == OS_COMPRESS_RUNLENGTH
                         ? a_i32Mode
                         : OsFileSplitMethod(a_szSource, size);
    Progress progress(a_pfnCallback, a_posfileprogress, a_szSource, size);
    if (size <= 1) return WriteTiny(a_posfileOutput, a_pu64Written, &source, a_szSource, size, &progress);
    return WriteChunks(a_posfileOutput, a_pu64Written, &source, a_szSource, size, method, &progress);
}

namespace {

struct SplitHeader {
    uint32_t prefixSize;
    uint64_t size;
    uint32_t chunk;
};

EOSSTS Refused(const char* a_szMessage) {
    OSLOG(OS_LOG_ERROR, "%s", a_szMessage);
    return EOSSTS_FAILURE;
}

EOSSTS ReadHeader(COsFile* a_pin, SplitHeader* a_pheader) {
    uint8_t head[kHeaderSize];
    uint32_t got = 0;
    if (!ReadFully(a_pin, head, 16, &got) || got != 16) return Refused("Read failed...");
    uint32_t headerSize = GetU32(head + 8);
    a_pheader->prefixSize = GetU32(head + 12);
    if (std::memcmp(head, kTag, sizeof kTag) != 0 || headerSize < kHeaderSize || headerSize > kMaxHeaderSize ||
        a_pheader->prefixSize < kPrefixSize || a_pheader->prefixSize > kMaxPrefixSize)
        return Refused("Not a split file...");
    if (!ReadFully(a_pin, head + 16, kHeaderSize - 16, &got) || got != kHeaderSize - 16)
        return Refused("Read failed...");
    if (headerSize > kHeaderSize) {
        EOSSTS sts = a_pin->SetFilePointer64(EOSFILEPOINTER_CURRENT, headerSize - kHeaderSize);
        if (sts != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "SetFilePointer64 failed...%d", static_cast<int>(sts));
            return sts;
        }
    }
    a_pheader->size = GetU64(head + 16);
    a_pheader->chunk = GetU32(head + 24);
    if (a_pheader->size >= 2 && (a_pheader->chunk == 0 || a_pheader->chunk > OS_SPLIT_CHUNKSIZE))
        return Refused("Not a split file...");
    return EOSSTS_SUCCESS;
}

// The length before a chunk: the first 4 bytes of a prefix of the declared size.
bool ReadPrefix(COsFile* a_pin, uint32_t a_u32PrefixSize, uint32_t* a_pu32Value) {
    uint8_t prefix[kMaxPrefixSize];
    uint32_t got = 0;
    if (!ReadFully(a_pin, prefix, a_u32PrefixSize, &got) || got != a_u32PrefixSize) return false;
    *a_pu32Value = GetU32(prefix);
    return true;
}

EOSSTS ReadTiny(COsFile* a_pin, COsFile* a_pout, const SplitHeader& a_header, Progress* a_pprogress) {
    uint32_t value = 0, got = 0;
    if (!ReadPrefix(a_pin, a_header.prefixSize, &value)) return Refused("Error reading chunk...");
    uint8_t byte = 0;
    if (a_header.size == 1) {
        if (!ReadFully(a_pin, &byte, 1, &got) || got != 1) return Refused("Read failed...");
        if (!WriteFully(a_pout, &byte, 1)) return Refused("Write failed...");
    }
    return static_cast<EOSSTS>(a_pprogress->Step(a_header.size));
}

EOSSTS ReadChunks(COsFile* a_pin, COsFile* a_pout, const SplitHeader& a_header, Progress* a_pprogress) {
    // The chunk size is the file's word: the buffers grow to what each chunk
    // reads and declares, up to it, instead of taking it all up front. A
    // small file that claims the largest chunk costs no more than its bytes.
    uint64_t room = uint64_t{a_header.chunk} + kSlack;
    Buffer input, output, scratch(std::min<uint64_t>(room, OS_COMPRESS_BLOCKSIZE));
    if (!scratch.get()) return Refused("OsMemAlloc failed...");
    uint64_t written = 0;
    while (written < a_header.size) {
        uint64_t expected = std::min<uint64_t>(a_header.size - written, a_header.chunk);
        if (int32_t answer = a_pprogress->Step(expected)) return static_cast<EOSSTS>(answer);
        uint32_t length = 0, got = 0;
        if (!ReadPrefix(a_pin, a_header.prefixSize, &length) || length == 0 || length > room)
            return Refused("Error reading chunk...");
        if (!input.Reserve(length)) return Refused("OsMemAlloc failed...");
        if (!ReadFully(a_pin, input.get(), length, &got)) return Refused("Read failed...");
        if (got != length) return Refused("Error reading chunk...");
        // The stream's header gives the total it expands to; one larger than
        // the room is refused by the expansion as before, from whatever
        // buffer there is.
        uint64_t declared = length >= kStreamTotalAt + 8 ? GetU64(input.get() + kStreamTotalAt) : 0;
        if (declared <= room && !output.Reserve(std::max<uint64_t>(declared, 1)))
            return Refused("OsMemAlloc failed...");
        // A chunk expands into the whole buffer: one that gives more than the
        // file still lacks shows as a total that does not match, after the
        // loop. One that gives nothing would never end the loop.
        uint64_t expanded = 0;
        if (OsFileDecompress(input.get(), length, output.get(), output.size(), &expanded, scratch.get(),
                             scratch.size()) != EOSSTS_SUCCESS ||
            expanded == 0)
            return Refused("Decompress failed...");
        if (!WriteFully(a_pout, output.get(), static_cast<uint32_t>(expanded))) return Refused("Write failed...");
        written += expanded;
    }
    if (written != a_header.size) {
        OSLOG(OS_LOG_ERROR, "Decompressed size doesn't match original size (%llu != %llu)...",
              static_cast<unsigned long long>(written), static_cast<unsigned long long>(a_header.size));
        return EOSSTS_FAILURE;
    }
    // Each chunk counted its own size: the last word adds nothing.
    return static_cast<EOSSTS>(a_pprogress->Step(0));
}

}  // namespace

EOSSTS ReadSplit(const char* a_szDestination, uint64_t* a_pu64Size, COsFile* a_posfileInput,
                 OsFileProgressCallback a_pfnCallback, OsFileProgress* a_posfileprogress) {
    if (a_pu64Size) *a_pu64Size = 0;
    if (!a_szDestination || !a_pu64Size || !a_posfileInput) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    SplitHeader header{};
    EOSSTS sts = ReadHeader(a_posfileInput, &header);
    if (sts != EOSSTS_SUCCESS) return sts;
    COsFile destination;
    sts = destination.Open(a_szDestination, EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_WRITE);
    if (sts != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Open failed...");
        return sts;
    }
    Progress progress(a_pfnCallback, a_posfileprogress, a_szDestination, header.size);
    sts = header.size <= 1 ? ReadTiny(a_posfileInput, &destination, header, &progress)
                           : ReadChunks(a_posfileInput, &destination, header, &progress);
    destination.Close();
    if (sts != EOSSTS_SUCCESS) {
        OsFileDelete(a_szDestination, EOSFILETYPE_FILE, false);
        return sts;
    }
    *a_pu64Size = header.size;
    return EOSSTS_SUCCESS;
}
