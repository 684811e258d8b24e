// The split stream: its exact bytes for the small forms, chunks of 32 MiB,
// the automatic method, progress and cancel, and a row per hostile stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats_test_support.h"
#include "os/format/formats.h"
#include "os/file/file.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using formatstest::Bytes;
using formatstest::Le32;
using formatstest::Le64;
using testsupport::LogCapture;
using testsupport::MessageCase;
using testsupport::TempDir;

namespace {

// Creates the file, or empties one that is there. The stream closes on return, so a caller can
// open the path again at once. An empty a_bytes still makes an empty file, which WriteToReadOnly
// needs.
void Write(const std::string& a_path, const Bytes& a_bytes) {
    std::ofstream out(fs::u8path(a_path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
}
Bytes Read(const std::string& a_path) {
    std::string text = testsupport::ReadFile(a_path);
    return Bytes(text.begin(), text.end());
}

// Builds the fixed part of a stream: the 8-byte tag, header size at offset 8, prefix size at 12,
// file size at 16 and chunk size at 24, 28 bytes in all. HostileStreams patches bytes by these
// offsets, so a change of layout must be carried there too.
Bytes SplitHeader(uint64_t a_u64Size, uint32_t a_u32Chunk, uint32_t a_u32Header = 28, uint32_t a_u32Prefix = 4) {
    Bytes out{'Z', 'R', 'N', 'S', 'P', 'L', '0', '1'};
    Le32(out, a_u32Header);
    Le32(out, a_u32Prefix);
    Le64(out, a_u64Size);
    Le32(out, a_u32Chunk);
    // A longer header is padded with zeros. a_u32Header must be at least 28: the subtraction is
    // unsigned, so 20 would wrap and ask for almost 4 GiB. The test of a short header patches a
    // finished stream instead.
    out.resize(out.size() + (a_u32Header - 28), 0);
    return out;
}

// Each test gets its own fixture and so its own temporary folder. WriteOf and ReadOf are the two
// halves of a round trip through real files, and both check the byte counts that the functions
// report.
class Split : public ::testing::Test {
protected:
    // The stream of a file holding a_bytes, made by WriteSplit.
    Bytes WriteOf(const Bytes& a_bytes, int32_t a_i32Mode, const std::string& a_name = "source.bin",
                  OsFileProgressCallback a_pfn = nullptr, OsFileProgress* a_pprogress = nullptr,
                  EOSSTS a_expected = EOSSTS_SUCCESS) {
        std::string source = m_dir.str(a_name), stream = m_dir.str("stream.bin");
        Write(source, a_bytes);
        COsFile out;
        EXPECT_EQ(out.Open(stream.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ), EOSSTS_SUCCESS);
        uint64_t written = 0;
        // The expected status is a parameter because a cancelled write returns the callback's own
        // number, not a fixed error.
        EXPECT_EQ(WriteSplit(&out, &written, source.c_str(), a_i32Mode, a_pfn, a_pprogress), a_expected);
        out.Close();
        Bytes result = Read(stream);
        // The reported count is held against the file for a successful write only; nothing is
        // claimed about it after a failure or a cancel.
        if (a_expected == EOSSTS_SUCCESS) {
            EXPECT_EQ(written, result.size());
        }
        return result;
    }
    // Reads a stream followed by a marker byte back into "restored.bin".
    EOSSTS ReadOf(const Bytes& a_stream, Bytes* a_pout, OsFileProgress* a_pprogress = nullptr,
                  OsFileProgressCallback a_pfn = nullptr) {
        // The marker shows that ReadSplit stops at the end of the stream and not at the end of the
        // file. It also adds one byte to streams that were cut: a chunk short by 3 bytes is still
        // short by 2.
        Bytes withMarker(a_stream);
        withMarker.push_back(0x7E);
        Write(m_dir.str("in.bin"), withMarker);
        COsFile in;
        EXPECT_EQ(in.Open(m_dir.str("in.bin").c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                  EOSSTS_SUCCESS);
        uint64_t size = 0;
        // ReadOf takes the progress struct before the callback, the reverse of WriteOf and of
        // ReadSplit itself. On failure *a_pout keeps what it held.
        EOSSTS sts = ReadSplit(m_restored.c_str(), &size, &in, a_pfn, a_pprogress);
        if (sts == EOSSTS_SUCCESS) {
            *a_pout = Read(m_restored);
            EXPECT_EQ(size, a_pout->size());
            uint8_t marker = 0;
            uint32_t got = 0;
            EXPECT_EQ(in.Read(&marker, 1, &got), EOSSTS_SUCCESS);  // left just after the stream
            EXPECT_EQ(marker, 0x7E);
        }
        return sts;
    }

    // WriteSplit of a_bytes into a stream file opened for reading only.
    void WriteToReadOnly(const Bytes& a_bytes, const std::string& a_source) {
        Write(a_source, a_bytes);
        const std::string stream = m_dir.str("readonly.bin");
        // EOSFILEOPEN_EXISTING needs a file to open, so an empty one is made first. It also gives
        // the size check below its starting point of 0.
        Write(stream, {});
        COsFile out;
        // ASSERT_EQ returns from the enclosing function, which must therefore return void. WriteOf
        // and ReadOf return values and so use EXPECT_EQ for their opens.
        ASSERT_EQ(out.Open(stream.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ), EOSSTS_SUCCESS);
        uint64_t written = 0;
        EXPECT_EQ(WriteSplit(&out, &written, a_source.c_str(), OS_COMPRESS_AUTOMATIC, nullptr, nullptr), EOSSTS_FAILURE);
        out.Close();
        EXPECT_EQ(fs::file_size(fs::u8path(stream)), 0u);
    }

    // Must stay above m_restored, whose initializer calls m_dir.str(): members are constructed in
    // the order of declaration.
    TempDir m_dir;
    std::string m_restored = m_dir.str("restored.bin");
};

// Counts the calls across a whole write. It outlives a test, so whoever uses CancelOnSecondCall
// sets it to 0 first.
int32_t s_calls = 0;
// A result other than 0 cancels, and WriteSplit hands that same number back as its status. The
// first call returns 0, so the cancel arrives when the work has already begun.
int32_t CancelOnSecondCall(OsFileProgress*) { return ++s_calls == 2 ? 5 : 0; }
int32_t Continue(OsFileProgress* a_pprogress) {
    // Checked at every call, and TwoChunksAndProgress uses this callback for writing and for
    // reading, so both directions must present the same struct size.
    EXPECT_EQ(a_pprogress->u32Size, 552u);
    return 0;
}

// The callback receives nothing but the progress struct, so the path to cut and the outcome travel
// through these two globals.
std::string s_shrink;
bool s_shrunk = false;
// Cuts the source down just before its chunk is read.
int32_t ShrinkSource(OsFileProgress* a_pprogress) {
    // A call that announces no step leaves the file whole, so the cut falls after WriteSplit has
    // begun and not at such an early call.
    if (a_pprogress->u64Step != 0) {
        std::error_code error;
        // The overload with an error code keeps a refusal from throwing through WriteSplit;
        // s_shrunk then tells the test whether the cut took place. A repeated call sets the length
        // to 10 again, which changes nothing.
        fs::resize_file(fs::u8path(s_shrink), 10, error);
        s_shrunk = !error;
    }
    return 0;
}

}  // namespace

TEST_F(Split, FileThatShrinksIsNotStored) {
    LogCapture log;
    s_shrink = m_dir.str("source.bin");
    s_shrunk = false;
    // The source starts with 5000 bytes and is cut to 10, so the read comes up short of the size
    // found at the start.
    Write(s_shrink, Bytes(5000, 'w'));
    COsFile out;
    ASSERT_EQ(out.Open(m_dir.str("stream.bin").c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ),
              EOSSTS_SUCCESS);
    uint64_t written = 0;
    size_t mark = log.Mark();
    // No progress struct is passed, yet ShrinkSource reads one: the test relies on WriteSplit
    // giving the callback a struct of its own.
    EOSSTS sts = WriteSplit(&out, &written, s_shrink.c_str(), OS_COMPRESS_AUTOMATIC, ShrinkSource, nullptr);
    // Windows refuses the change while the source is open for reading alone.
    if (!s_shrunk) GTEST_SKIP() << "the source cannot be changed while it is read here";
    EXPECT_EQ(sts, EOSSTS_FAILURE);
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {"E Read failed...<" + s_shrink + ">"}));
}

TEST_F(Split, SmallFilesHaveNoCompressedStream) {
    Bytes empty = WriteOf({}, OS_COMPRESS_AUTOMATIC);
    // An empty file has size 0 and chunk size 0 in its header, followed by a single length prefix
    // of 0: 28 + 4 = 32 bytes.
    Bytes expected = SplitHeader(0, 0);
    Le32(expected, 0);
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(empty.size(), 32u);
    Bytes one = WriteOf({0xC3}, OS_COMPRESS_AUTOMATIC);
    // 28 bytes of header, 4 of prefix and the byte itself, unpacked, make 33. The ASSERT guards
    // back(), which must not be called on an empty vector.
    ASSERT_EQ(one.size(), 33u);
    EXPECT_EQ(one.back(), 0xC3);
    Bytes out;
    ASSERT_EQ(ReadOf(empty, &out), EOSSTS_SUCCESS);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(ReadOf(one, &out), EOSSTS_SUCCESS);
    EXPECT_EQ(out, Bytes{0xC3});
}

TEST_F(Split, ChecksInStreamAsChunk) {
    // A text file in automatic mode: the transform chain, behind the header.
    const Bytes text = formatstest::ReadData("sample.txt");
    // The header names the full chunk size even though the text is far from filling one chunk.
    Bytes expected = SplitHeader(text.size(), OS_SPLIT_CHUNKSIZE);
    Bytes chunk = formatstest::ReadData("sample.txt.m2");
    // The prefix counts the chunk's bytes without its own 4.
    Le32(expected, static_cast<uint32_t>(chunk.size()));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    // The name matters here: the automatic method goes by the extension, and the default
    // "source.bin" need not choose the same one.
    EXPECT_EQ(WriteOf(text, OS_COMPRESS_AUTOMATIC, "sample.txt"), expected);
    Bytes out;
    ASSERT_EQ(ReadOf(expected, &out), EOSSTS_SUCCESS);
    EXPECT_EQ(out, text);
}

TEST_F(Split, TwoChunksAndProgress) {
    // One byte more than a chunk holds: the first chunk is all zeros and the second is the single
    // byte 9.
    Bytes big(OS_SPLIT_CHUNKSIZE + 1, 0);
    big.back() = 9;
    OsFileProgress progress{};
    Bytes stream = WriteOf(big, OS_COMPRESS_RUNLENGTH, "big.bin", Continue, &progress);
    // Progress is counted in bytes of the source, not of the much smaller stream.
    EXPECT_EQ(progress.u64Done, big.size());
    uint32_t first = formatstest::GetLe32(stream, 28);
    // Chunks follow each other without padding, so the second prefix stands after the header, the
    // first prefix and the first chunk.
    size_t second = 28 + 4 + first;
    // One byte costs 24 + 16 bytes of framing, 41 in all. It is an ASSERT because the next checks
    // read at offsets inside this chunk.
    ASSERT_EQ(formatstest::GetLe32(stream, second), 24u + 16 + 1);
    EXPECT_EQ(formatstest::GetLe32(stream, second + 4 + 24), 0u);      // stored
    EXPECT_EQ(formatstest::GetLe32(stream, second + 4 + 24 + 8), 1u);  // one byte
    // Reading counts each chunk once, as writing does.
    OsFileProgress back{};
    Bytes out;
    ASSERT_EQ(ReadOf(stream, &out, &back, Continue), EOSSTS_SUCCESS);
    EXPECT_EQ(back.u64Done, big.size());
    EXPECT_EQ(out, big);
}

TEST_F(Split, AutomaticMethod) {
    struct Row {
        const char* path;
        uint64_t size;
        int32_t method;
    };
    // The rows pin the borders of the choice: log files differ by name, the case of an extension
    // doesn't count, and a text of 128 MiB still gets 2 while one of 200 MiB gets 3. A name
    // without an extension gets 3.
    for (const auto& row : std::vector<Row>{{"C:\\logs\\trace_x.log", 10, 3},
                                            {"C:\\logs\\dsp7.log", 10, 3},
                                            {"C:\\logs\\scan.log", 10, 2},
                                            {"settings.ini", 1 << 20, 2},
                                            {"Settings.INI", 1 << 20, 2},
                                            {"picture.bmp", 10, 3},
                                            {"notes.txt", 200ull << 20, 3},
                                            {"notes.txt", 128ull << 20, 2},
                                            {"README", 10, 3}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(OsFileSplitMethod(row.path, row.size), row.method);
    }
}

TEST_F(Split, CancelAndFailureMessages) {
    LogCapture log;
    Bytes data(100, 'z');
    std::string missing = m_dir.str("missing.bin"), source = m_dir.str("source.bin");
    // The calls are stored here and run in the loop below, so their captures by reference stay
    // valid and each one's log lines can be told apart.
    const std::vector<MessageCase> cases = {
        {"cancel on the second call",
         [&]() {
             s_calls = 0;
             WriteOf(data, OS_COMPRESS_AUTOMATIC, "source.bin", CancelOnSecondCall, nullptr, static_cast<EOSSTS>(5));
         },
         {". Cancel requested...<" + source + ">"}},
        {"missing source",
         [&]() {
             COsFile out;
             out.Open(m_dir.str("o.bin").c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ);
             uint64_t written = 0;
             // Any failure status will do; the expected log lines pin down the cause.
             EXPECT_NE(WriteSplit(&out, &written, missing.c_str(), 1, nullptr, nullptr), EOSSTS_SUCCESS);
         },
         {". CreateFileW failed...257 0x80000000 0x1 0x3 0x80 <" + missing + ">", "E Open failed...<" + missing + ">"}},
        // The stream's file open for reading only: no write goes through,
        // for a file of chunks and for one of a single byte alike.
        {"an output that takes no writes, chunks", [&]() { WriteToReadOnly(data, source); },
         {"E Write failed...<" + source + ">"}},
        {"an output that takes no writes, one byte", [&]() { WriteToReadOnly(Bytes{1}, source); },
         {"E Write failed...<" + source + ">"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Marked just before the call, so lines from earlier cases are left out of the comparison.
        size_t mark = log.Mark();
        c.call();
        EXPECT_TRUE(testsupport::LinesMatch(testsupport::WithoutMemoryTraces(log.Since(mark)), c.lines));
    }
}

TEST_F(Split, HostileStreams) {
    LogCapture log;
    const Bytes good = WriteOf(Bytes(3000, 'k'), OS_COMPRESS_RUNLENGTH);
    // Wraps a stream in a call that must fail and leave no output behind, even where the failure
    // comes after the first chunk. The stream is captured by value because the call runs later,
    // when the temporary is gone.
    auto rejects = [this](Bytes a_stream) {
        return [this, a_stream]() {
            Bytes out;
            EXPECT_NE(ReadOf(a_stream, &out), EOSSTS_SUCCESS);
            EXPECT_FALSE(fs::exists(fs::u8path(m_restored)));
        };
    };
    // Works on its own copy, so every row starts from an unchanged good stream.
    auto with = [](Bytes a_stream, std::function<void(Bytes&)> a_change) {
        a_change(a_stream);
        return a_stream;
    };
    // The bare chunk, without the 28-byte header and its 4-byte prefix. chunked() puts it behind
    // headers that disagree with the 3000 bytes it unpacks to.
    Bytes chunk(good.begin() + 32, good.end());
    auto chunked = [&](uint64_t a_u64Size, uint32_t a_u32Chunk) {
        Bytes s = SplitHeader(a_u64Size, a_u32Chunk);
        Le32(s, static_cast<uint32_t>(chunk.size()));
        s.insert(s.end(), chunk.begin(), chunk.end());
        return s;
    };
    // One chunk of 1.5 MiB declared under a 1000-byte chunk size: more than
    // the chunk size plus the 1 MiB of slack a reader holds.
    const Bytes big = WriteOf(Bytes(3 << 19, 'k'), OS_COMPRESS_RUNLENGTH);
    // 3 << 19 is 1572864 bytes, while the reader's buffer is 1000 + 1048576 = 1049576, so
    // unpacking must stop at the buffer's end.
    Bytes bigChunk = SplitHeader(3 << 19, 1000);
    // Copied from offset 28, so the chunk brings its own valid length prefix along.
    bigChunk.insert(bigChunk.end(), big.begin() + 28, big.end());
    // In the last row the chunk yields 3000 of 6000 bytes, and the reader then finds just the
    // marker where the next prefix should be.
    testsupport::ExpectEachLogs(log, {
        {"another tag", rejects(with(good, [](Bytes& s) { s[3] = 'X'; })), {"E Not a split file..."}},
        {"cut in the tag", rejects(Bytes(good.begin(), good.begin() + 9)), {"E Read failed..."}},
        {"header size below 28", rejects(with(good, [](Bytes& s) { s[8] = 20; })), {"E Not a split file..."}},
        {"prefix size below 4", rejects(with(good, [](Bytes& s) { s[12] = 2; })), {"E Not a split file..."}},
        {"prefix size huge", rejects(with(good, [](Bytes& s) { s[15] = 0x80; })), {"E Not a split file..."}},
        {"chunk size 0", rejects(chunked(3000, 0)), {"E Not a split file..."}},
        {"chunk size past 32 MiB", rejects(chunked(3000, OS_SPLIT_CHUNKSIZE + 1)), {"E Not a split file..."}},
        {"length prefix past the buffer", rejects(with(good, [](Bytes& s) { s[28] = 0; s[29] = 0; s[30] = 0x10; s[31] = 0x02; })),
         {"E Error reading chunk..."}},
        // A chunk of 1 byte gives a buffer of 1 MiB and a byte: the length
        // names 4 KiB more, and the file holds all of them.
        {"length prefix past the buffer, its bytes present", rejects([] {
             // 1052673 bytes against a buffer of 1048577. Since none of them is missing, a short
             // read cannot cause the failure; the length itself has to be checked before reading.
             const uint32_t length = 1 + 1024 * 1024 + 4096;
             Bytes s = SplitHeader(3000, 1);
             Le32(s, length);
             s.resize(s.size() + length, 'z');
             return s;
         }()),
         {"E Error reading chunk..."}},
        {"length prefix 0", rejects(with(good, [](Bytes& s) { s[28] = s[29] = s[30] = s[31] = 0; })),
         {"E Error reading chunk..."}},
        {"chunk cut short", rejects(with(good, [](Bytes& s) { s.resize(s.size() - 3); })), {"E Error reading chunk..."}},
        {"no chunk at all", rejects(Bytes(good.begin(), good.begin() + 28)), {"E Error reading chunk..."}},
        {"chunk past the declared size", rejects(chunked(2000, OS_SPLIT_CHUNKSIZE)),
         {"E Decompressed size doesn't match original size (3000 != 2000)..."}},
        {"chunk larger than the chunk size, past the size", rejects(chunked(2500, 1000)),
         {"E Decompressed size doesn't match original size (3000 != 2500)..."}},
        {"chunk past the buffer", rejects(bigChunk),
         {"E Output buffer is too small...", "E Decompress failed..."}},
        {"chunk not a compressed stream", rejects(with(good, [](Bytes& s) { s[32] = 'Q'; })),
         {"E Not a compression file...", "E Decompress failed..."}},
        {"fewer chunks than the size", rejects(chunked(6000, 3000)), {"E Error reading chunk..."}},
    }, true);
}

TEST_F(Split, FailureKeepsAFileItNeverCreated) {
    // The counterpart to HostileStreams: here the output path is already taken by a file with
    // known content.
    Write(m_restored, {1, 2, 3});
    Bytes out;
    // Forty bytes of 'x' fail at the tag, before any output is created, so the cleanup after a
    // failure must not delete what it finds at the path.
    EXPECT_EQ(ReadOf(Bytes(40, 'x'), &out), EOSSTS_FAILURE);
    EXPECT_EQ(Read(m_restored), (Bytes{1, 2, 3}));
}
