// Packages: the record order of a tree, selection, appending under a changed
// root, the dump, a held file, links in the source, and a row per hostile
// package, with a canary folder beside the destination that must stay empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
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

// Creates missing parent folders and replaces an existing file. Binary mode keeps the byte count
// equal to the text's length, which the size checks rely on.
void WriteText(const fs::path& a_path, const std::string& a_text) {
    fs::create_directories(a_path.parent_path());
    std::ofstream out(a_path, std::ios::binary);
    out << a_text;
}
// A missing file reads as an empty string, so tests that expect an empty file also check that it
// exists.
std::string ReadText(const fs::path& a_path) {
    std::ifstream in(a_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Rec {
    uint64_t size;
    std::string name;
    uint32_t type;
};

// The records of a package, walked by their sizes.
std::vector<Rec> Records(const std::string& a_path) {
    std::string text = testsupport::ReadFile(a_path);
    Bytes b(text.begin(), text.end());
    std::vector<Rec> out;
    // Records start behind the 24-byte package header. The walk ends once fewer than 304 bytes are
    // left, so a record head that is cut short is not returned.
    for (size_t at = 24; at + 304 <= b.size();) {
        // The size is a 64-bit field read as two halves, the low one first.
        uint64_t size = formatstest::GetLe32(b, at) | (uint64_t{formatstest::GetLe32(b, at + 4)} << 32);
        // The name is a 256-byte field at offset 8 and is read up to its first zero; the type
        // follows it at 8 + 256 = 264.
        out.push_back({size, std::string(reinterpret_cast<const char*>(&b[at + 8])), formatstest::GetLe32(b, at + 264)});
        // The size counts the content stored behind the record head, so a folder or an empty file
        // moves the walk on by 304 alone.
        at += 304 + size;
    }
    return out;
}

// Gives 8 tag bytes, two 32-bit sizes and a 64-bit total, 24 bytes together. The parameters change
// the sizes that are claimed, not the bytes written, which lets a test build a header that lies
// about itself.
Bytes PackageHeader(uint32_t a_u32Header = 24, uint32_t a_u32Record = 304) {
    Bytes out{'Z', 'R', 'N', 'P', 'K', 'G', '0', '1'};
    Le32(out, a_u32Header);
    Le32(out, a_u32Record);
    Le64(out, 0);
    return out;
}
// Appends one record head of 8 + 256 + 4 + 4 + 32 = 304 bytes and returns the same vector.
// a_u64Size is only the claimed size: no content is added, so a value other than 0 makes a record
// that reaches past what was written.
Bytes& AddRecord(Bytes& a_out, const std::string& a_name, uint32_t a_u32Type, uint64_t a_u64Size = 0,
                 bool a_bTerminated = true) {
    Le64(a_out, a_u64Size);
    // The filler decides whether the name ends: with 'n' instead of zeros, "x" becomes x followed
    // by 255 n and the field holds no zero at all.
    Bytes name(256, a_bTerminated ? 0 : 'n');
    // A name longer than the field is cut at 256 bytes and then has no terminating zero either.
    std::copy(a_name.begin(), a_name.begin() + std::min<size_t>(a_name.size(), 256), name.begin());
    a_out.insert(a_out.end(), name.begin(), name.end());
    Le32(a_out, a_u32Type);
    Le32(a_out, 3);
    Bytes times(32, 0);
    // The year is little-endian, 0x07E8 = 2024. The bytes not set here stay zero.
    times[0] = 0xE8;  // 2024-01-01
    times[1] = 0x07;
    times[2] = 1;
    times[6] = 1;
    a_out.insert(a_out.end(), times.begin(), times.end());
    a_out.insert(a_out.end(), times.begin(), times.end());
    a_out.resize(a_out.size() - 32);
    return a_out;
}

// Unlike WriteText this makes no parent folders, so the target folder must exist. The path is
// taken as UTF-8.
void WriteBytes(const std::string& a_path, const Bytes& a_bytes) {
    std::ofstream out(fs::u8path(a_path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(a_bytes.data()), static_cast<std::streamsize>(a_bytes.size()));
}

// Counts the pauses the packer asks for. The hook is a plain function without a context argument,
// so the count has to be a global, and a test that reads it must reset it first.
int s_sleeps = 0;
void CountSleep(int32_t) { s_sleeps++; }

// Gives each test its own folder, with a work folder for the packer's temporaries and dump, and
// replaces the packer's sleep by a counter so that retries take no time. Both settings are global
// to the library, so TearDown puts them back before the members, and with them the folder, are
// destroyed.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir.path() / "work");
        m_work = m_dir.str("work");
        // The path is kept in a member, so the pointer passed here stays valid until TearDown
        // clears the setting.
        OsFileSetPackageDirectory(m_work.c_str());
        m_previousSleep = OsFileSetPackageSleep(CountSleep);
    }
    void TearDown() override {
        OsFileSetPackageDirectory(nullptr);
        OsFileSetPackageSleep(m_previousSleep);
    }
    // The tree root/a.txt, root/sub/b.txt under the test's folder.
    std::string Tree() {
        // 23 bytes here and 4 in b.txt; SelectionAndTotal counts on these lengths.
        WriteText(m_dir.path() / "root" / "a.txt", "alpha alpha alpha alpha");
        WriteText(m_dir.path() / "root" / "sub" / "b.txt", "beta");
        return m_dir.str("root");
    }

    TempDir m_dir;
    std::string m_work;
    // Built from m_dir, which must therefore be declared before it.
    std::string m_package = m_dir.str("p.pkg");
    OsFilePackageSleep m_previousSleep = nullptr;
};

}  // namespace

// A folder is written as a pair of records with the same name, one before its contents and one
// after. The tree gives root, a.txt, sub, b.txt, sub, empty.txt and root, hence seven.
TEST_F(Package, TreeRecordsAndExtraction) {
    std::string root = Tree();
    WriteText(m_dir.path() / "root" / "empty.txt", "");
    ASSERT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    std::vector<Rec> records = Records(m_package);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records.front().name, "root");
    EXPECT_EQ(records.back().name, "root");
    EXPECT_EQ(records.front().type, 1u);
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.name);
    // sub's records enclose b.txt; a.txt and sub come in the system's order.
    auto sub = std::find(names.begin(), names.end(), "root\\sub");
    // Must stop the test here, since the next checks step forward from this position.
    ASSERT_NE(sub, names.end());
    EXPECT_EQ(*(sub + 1), "root\\sub\\b.txt");
    EXPECT_EQ(*(sub + 2), "root\\sub");
    EXPECT_NE(std::find(names.begin(), names.end(), "root\\a.txt"), names.end());
    for (const auto& r : records) {
        if (r.name == "root\\empty.txt") {
            EXPECT_EQ(r.size, 0u);
        }
    }

    std::string destination = m_dir.str("out");
    ASSERT_EQ(PackageExtract(destination.c_str(), m_package.c_str(), false, nullptr, false), EOSSTS_SUCCESS);
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "root" / "a.txt"), "alpha alpha alpha alpha");
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "root" / "sub" / "b.txt"), "beta");
    EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "root" / "empty.txt"));
    // ReadText could not tell an empty file from a missing one, so existence and size are checked
    // separately.
    EXPECT_EQ(fs::file_size(m_dir.path() / "out" / "root" / "empty.txt"), 0u);
}

TEST_F(Package, SelectionAndTotal) {
    std::string root = Tree();
    // Three names that the packer is expected to leave out. Each file holds 7 bytes, so packing
    // any of them would also raise the total.
    for (const char* skipped : {"Thumbs.db", "x.nolog.txt", "p.jpg"}) WriteText(m_dir.path() / "root" / skipped, "skip me");
    ASSERT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_RUNLENGTH, nullptr),
              EOSSTS_SUCCESS);
    std::string text = testsupport::ReadFile(m_package);
    Bytes b(text.begin(), text.end());
    // The header's total at offset 16 counts the files' original lengths, 23 + 4 = 27, although
    // the contents are packed with a compression method.
    EXPECT_EQ(formatstest::GetLe32(b, 16), 23u + 4u);  // a.txt and b.txt only
    for (const auto& r : Records(m_package)) EXPECT_EQ(r.name.find("skip"), std::string::npos) << r.name;
    // root and sub twice each, plus a.txt and b.txt, make six; a record for one of the extra files
    // would raise the count.
    EXPECT_EQ(Records(m_package).size(), 6u);
}

// Appends to a package that already holds the root "user" as an opening and a closing record. The
// new tree adds three records, logs, l.txt and logs again, so 2 + 3 = 5, and their names go under
// user_locallow instead of user.
TEST_F(Package, AppendUnderChangedRoot) {
    Bytes existing = PackageHeader();
    AddRecord(existing, "user", 1);
    AddRecord(existing, "user", 1);
    WriteBytes(m_package, existing);
    WriteText(m_dir.path() / "logs" / "l.txt", "log line");
    ASSERT_EQ(PackageAdd(m_package.c_str(), m_dir.str("logs").c_str(), false, EOSPACKAGEMODE_LOCALLOW, true,
                         OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    std::vector<Rec> records = Records(m_package);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].name, "user_locallow\\logs");
    EXPECT_EQ(records[3].name, "user_locallow\\logs\\l.txt");
}

TEST_F(Package, HeldFileIsWaitedForThenReplaced) {
    WriteText(m_dir.path() / "held" / "busy.txt", "busy contents");
    std::string busy = m_dir.str("held/busy.txt"), ready = m_dir.str("ready"), stop = m_dir.str("stop");
    // The helper runs in a process of its own and Run blocks until it ends, so it needs a thread
    // beside the test.
    std::thread holder([&] { testsupport::Run({TEST_HELPER_EXE, "hold", busy, ready, stop}); });
    // Waits for the helper's ready file, for at most 600 * 50 ms = 30 seconds, so that packing
    // does not start before the file is held.
    for (int i = 0; i < 600 && !fs::exists(fs::u8path(ready)); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s_sleeps = 0;
    EOSSTS sts = PackageAdd(m_package.c_str(), m_dir.str("held").c_str(), false, EOSPACKAGEMODE_CREATE, true,
                            OS_COMPRESS_AUTOMATIC, nullptr);
    // The stop file and the join come before the first ASSERT: a failed ASSERT returns from the
    // test, and destroying a thread that is still joinable would end the whole program.
    WriteText(fs::u8path(stop), "");
    holder.join();
    ASSERT_EQ(sts, EOSSTS_SUCCESS);
    EXPECT_EQ(s_sleeps, 4);  // five attempts, a pause between each two
    ASSERT_EQ(PackageExtract(m_dir.str("out").c_str(), m_package.c_str(), false, nullptr, false), EOSSTS_SUCCESS);
    // A copy where the system can still make one, else the proxy text.
    std::string stored = ReadText(m_dir.path() / "out" / "held" / "busy.txt");
    EXPECT_TRUE(stored == "busy contents" || stored == "Unable to package file: eossts=0x104\r\n") << stored;
    // No temporary is left behind in the work folder.
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "work"));
}

// With Debug 0 the log takes errors and violated expectations only: packing,
// extracting over an earlier copy and deleting the copy write no trace.
TEST_F(Package, LoggingOffWritesOnlyErrorsAndAssertions) {
    std::string root = Tree();
    WriteText(m_dir.path() / "root" / "sub" / "deeper" / "c.txt", "gamma");
    std::error_code error;
    // The link is optional. Where the system refuses it the error is ignored and the test runs
    // with plain files.
    fs::create_symlink(m_dir.path() / "root" / "a.txt", m_dir.path() / "root" / "link", error);
    // Capture starts after the tree is built and covers the packing, both extractions and both
    // deletions.
    LogCapture log(0);
    ASSERT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    const std::string destination = m_dir.str("out");
    // The first pass creates the copy and the second one overwrites it, so both paths are covered
    // by the log check.
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_EQ(PackageExtract(destination.c_str(), m_package.c_str(), true, nullptr, false), EOSSTS_SUCCESS);
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "root" / "sub" / "deeper" / "c.txt"), "gamma");
    EXPECT_EQ(OsFileDelete(destination.c_str(), EOSFILETYPE_DIRECTORY, true), EOSSTS_SUCCESS);
    // The folder is already gone, so this delete fails; even then no line other than an error or
    // assertion may appear.
    EXPECT_EQ(OsFileDelete(destination.c_str(), EOSFILETYPE_DIRECTORY, true), EOSSTS_FAILURE);
    for (const auto& line : log.All())
        EXPECT_TRUE(line.letter == 'E' || line.letter == 'A') << line.letter << " " << line.unit << ":" << line.line
                                                              << " " << line.text;
}

TEST_F(Package, LinksInTheSourceAreSkipped) {
    std::string root = Tree();
    // Lies beside root, not in it, so its contents could reach the package only by way of a link.
    WriteText(m_dir.path() / "secret" / "shadow", "secret");
    std::error_code error;
    fs::create_directory_symlink(m_dir.path() / "secret", m_dir.path() / "root" / "linkdir", error);
    // Tried only if the first link worked, so that error still holds the first failure for the
    // skip message.
    if (!error) fs::create_symlink(m_dir.path() / "secret" / "shadow", m_dir.path() / "root" / "linkfile", error);
    if (error) GTEST_SKIP() << "no links here: " << error.message();
    ASSERT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    // Matches linkdir, linkfile and any name below linkdir, so following the folder link would
    // show as well as storing it.
    for (const auto& r : Records(m_package)) EXPECT_EQ(r.name.find("link"), std::string::npos) << r.name;
}

// Packs a single file instead of a tree. It has no folder in front of its name, so the dump shows
// \e.txt and extraction puts the file directly into out.
TEST_F(Package, DumpOfOneEmptyFile) {
    WriteText(m_dir.path() / "one" / "e.txt", "");
    ASSERT_EQ(PackageAdd(m_package.c_str(), m_dir.str("one/e.txt").c_str(), false, EOSPACKAGEMODE_CREATE, false,
                         OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    ASSERT_EQ(PackageExtract(m_dir.str("out").c_str(), m_package.c_str(), false, nullptr, true), EOSSTS_SUCCESS);
    // The dump goes to the package directory that SetUp chose, not to the destination.
    std::string dump = ReadText(m_dir.path() / "work" / "ospackagedump.txt");
    // The first record starts at offset 24, directly behind the package header.
    EXPECT_NE(dump.find("Package Chunk (count=1 offset=24)\r\n u64Size..................0\r\n"
                        " szFilename................" "\\e.txt\r\n u32OsFileType............2 (file)\r\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Package Common Header\r\n au8Tag...................ZRNPKG01\r\n"), std::string::npos);
    // Asking for a dump does not replace the extraction: the file is written too.
    EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "e.txt"));
}

TEST_F(Package, FailureMessages) {
    LogCapture log;
    std::string root = Tree();
    Bytes lying = PackageHeader();
    // The file is 24 + 304 = 328 bytes long, but the record claims 1000 bytes of content and so an
    // end at 1328. These are the two numbers in the expected messages.
    AddRecord(lying, "x\\f.txt", 2, 1000);
    std::string lyingPath = m_dir.str("lying.pkg"), fileDestination = m_dir.str("afile");
    WriteBytes(lyingPath, lying);
    WriteText(fs::u8path(fileDestination), "x");
    std::string deep = m_dir.str("deep");
    std::string long_name(120, 'n');
    // The cases share lying.pkg. Adding reports the folder that was to be added, while extracting
    // reports the package. A destination that is a file is reported before the package's own
    // damage.
    testsupport::ExpectEachLogs(log, {
        {"append to a package whose last record claims too much",
         [&]() { EXPECT_EQ(PackageAdd(lyingPath.c_str(), root.c_str(), false, 2, true, 1, nullptr), EOSSTS_FAILURE); },
         {"E Corrupt package file..." + root + " (1328 != 328)"}},
        {"extract into a file",
         [&]() { EXPECT_EQ(PackageExtract(fileDestination.c_str(), lyingPath.c_str(), false, nullptr, false), EOSSTS_FAILURE); },
         {"E Destination not a directory...<" + lyingPath + ">"}},
        {"extract a record past the end",
         [&]() { EXPECT_EQ(PackageExtract(m_dir.str("out").c_str(), lyingPath.c_str(), false, nullptr, false), EOSSTS_FAILURE); },
         {"E Corrupt package file..." + lyingPath + " (1328 != 328)"}},
    }, true);
    // The package that failed to take more is as it was.
    EXPECT_EQ(testsupport::ReadFile(lyingPath).size(), lying.size());
}

// A name holding the package's separator is refused when adding (where the
// system allows one); a package with records that cannot be written still
// gives every other record, and reports failure at the end.
TEST_F(Package, BadRecordsAreRefusedOrSkipped) {
    LogCapture log;
    std::string root = Tree();
    // An unchanged path means that the system separates with a slash, so a backslash can be part
    // of a file name there. Elsewhere such a file cannot be made and this part is left out.
    if (testsupport::NativePath("a/b") == "a/b") {
        WriteText(m_dir.path() / "root" / "sub" / "x\\y.txt", "odd");
        size_t mark = log.Mark();
        EXPECT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC,
                             nullptr),
                  EOSSTS_FAILURE);
        EXPECT_EQ(log.Since(mark, true),
                  std::vector<std::string>{"E Bad name in package...<" + m_dir.str("root") + "/sub/x\\y.txt>"});
        // A failed create leaves no half-written package behind.
        EXPECT_FALSE(fs::exists(m_package));
        // The odd file has to go, or packing the same tree below would fail again.
        fs::remove(m_dir.path() / "root" / "sub" / "x\\y.txt");
    }
    ASSERT_EQ(PackageAdd(m_package.c_str(), root.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_SUCCESS);
    // Rename a.txt's record into a folder no record makes, then add a bad
    // name and a good empty file behind everything.
    std::string text = testsupport::ReadFile(m_package);
    // The zero is part of the search, so that the match ends where the stored name ends.
    size_t at = text.find(std::string("root\\a.txt") + '\0');
    ASSERT_NE(at, std::string::npos);
    const std::string orphan = "root\\nofolder\\a.txt";
    // Overwrites as many bytes as it inserts, 19 letters and a zero. The longer name uses up
    // padding of the 256-byte field, and the records behind it keep their offsets.
    text.replace(at, orphan.size() + 1, orphan + '\0');
    Bytes bytes(text.begin(), text.end());
    // Seen from out, root\..\..\canary.txt would land beside out in the test's folder, which is
    // where the last check looks.
    AddRecord(bytes, "root\\..\\..\\canary.txt", 2);
    // Placed behind both bad records, so it is written only if extraction carries on after them.
    AddRecord(bytes, "root\\late.txt", 2);
    WriteBytes(m_package, bytes);
    size_t mark = log.Mark();
    EXPECT_EQ(PackageExtract(m_dir.str("out").c_str(), m_package.c_str(), false, nullptr, false), EOSSTS_FAILURE);
    std::vector<std::string> lines = log.Since(mark, true);
    // One line for each bad record and none for the good ones.
    ASSERT_EQ(lines.size(), 2u);
    const std::string target = testsupport::NativePath("/root/nofolder/a.txt>");
    // The start and the end of the line are compared, because the middle holds the path of the
    // temporary folder.
    EXPECT_EQ(lines[0].rfind("E Open failed...<", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - target.size()), target) << lines[0];
    EXPECT_EQ(lines[1], "E Bad name in package...<root\\..\\..\\canary.txt>");
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "root" / "sub" / "b.txt"), "beta");
    EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "root" / "late.txt"));
    // The missing folder is not created on behalf of the file that names it.
    EXPECT_FALSE(fs::exists(m_dir.path() / "out" / "root" / "nofolder"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "canary.txt"));
}

TEST_F(Package, HostilePackagesStayInTheDestination) {
    LogCapture log;
    const bool windows = testsupport::NativePath("a/b") == "a\\b";
    // An empty line means that one message is expected but its text is not compared. Rows marked
    // windowsOnly use names that are ordinary file names on other systems.
    struct Row {
        const char* what;
        Bytes package;
        std::string line;
        bool windowsOnly;
    };
    // AddRecord returns a reference to the local p, but the lambda's deduced return type is a
    // plain Bytes, so the caller receives a copy and not a dangling reference.
    auto one = [](const std::string& a_name, uint32_t a_u32Type = 2, bool a_bTerminated = true) {
        Bytes p = PackageHeader();
        return AddRecord(p, a_name, a_u32Type, 0, a_bTerminated);
    };
    // Most rows hold one record with a bad name, which the message must quote in full; the
    // unterminated one is quoted as x and 255 n, the 256 bytes of its field. The last three damage
    // the structure instead: a header size of 20, a record size of 0, and a file cut to 328 - 5 =
    // 323 bytes.
    std::vector<Row> rows = {
        {"unterminated name", one("x", 2, false), "E Bad name in package...<" + std::string(256, 'n').replace(0, 1, "x") + ">", false},
        {"absolute name", one("\\etc\\passwd"), "E Bad name in package...<\\etc\\passwd>", false},
        {"absolute with slashes", one("/etc/passwd"), "E Bad name in package...</etc/passwd>", false},
        {"drive name", one("C:\\evil.txt"), "E Bad name in package...<C:\\evil.txt>", false},
        {"parent", one("..\\canary\\evil.txt"), "E Bad name in package...<..\\canary\\evil.txt>", false},
        {"parent deeper", one("a\\..\\..\\canary\\x"), "E Bad name in package...<a\\..\\..\\canary\\x>", false},
        {"parent directory", one("..", 1), "E Bad name in package...<..>", false},
        {"empty component", one("a\\\\b"), "E Bad name in package...<a\\\\b>", false},
        {"empty file name", one(""), "E Bad name in package...<>", false},
        {"device name", one("sub\\CON"), "E Bad name in package...<sub\\CON>", true},
        {"trailing dot", one("sub\\x."), "E Bad name in package...<sub\\x.>", true},
        {"stream", one("sub\\x:alt"), "E Bad name in package...<sub\\x:alt>", true},
        {"header size below 24", PackageHeader(20), "", false},
        {"record size 0", [] { Bytes p = PackageHeader(24, 0); return AddRecord(p, "a", 1); }(), "", false},
        {"record cut short", [] { Bytes p = PackageHeader(); AddRecord(p, "a", 1); p.resize(p.size() - 5); return p; }(),
         "", false},
    };
    for (const auto& row : rows) {
        if (row.windowsOnly && !windows) continue;
        SCOPED_TRACE(row.what);
        // A new folder for each row, so that nothing left by one package can hide or cause a
        // failure in the next.
        TempDir place;
        // The folder exists beforehand, so ..\canary\evil.txt would have a place to land if the
        // name were followed.
        fs::create_directories(place.path() / "canary");
        std::string package = place.str("p.pkg");
        WriteBytes(package, row.package);
        // Limits the comparison to lines logged by this row, as the capture runs through the whole
        // loop.
        size_t mark = log.Mark();
        EXPECT_NE(PackageExtract(place.str("dest").c_str(), package.c_str(), false, nullptr, false), EOSSTS_SUCCESS);
        std::vector<std::string> lines = log.Since(mark, true);
        // Ends the test if the count is wrong, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        if (!row.line.empty()) {
            EXPECT_EQ(lines[0], row.line);
        }
        EXPECT_TRUE(fs::is_empty(place.path() / "canary"));
        // Catches files that escape the destination but miss the canary: besides the package, just
        // the canary and the destination may be here.
        for (const auto& entry : fs::directory_iterator(place.path()))
            EXPECT_TRUE(entry.path().filename() == "canary" || entry.path().filename() == "dest" ||
                        entry.path().filename() == "p.pkg")
                << entry.path();
    }
}

TEST_F(Package, LinkBelowTheDestinationIsNotFollowed) {
    fs::create_directories(m_dir.path() / "dest");
    fs::create_directories(m_dir.path() / "canary");
    // dest/sub leads to the canary, so sub\evil.txt has a harmless name and yet would be written
    // outside dest.
    if (!testsupport::MakeLink(m_dir.str("canary"), m_dir.str("dest/sub"))) GTEST_SKIP() << "no links here";
    Bytes p = PackageHeader();
    AddRecord(p, "sub\\evil.txt", 2);
    WriteBytes(m_package, p);
    LogCapture log;
    EXPECT_EQ(PackageExtract(m_dir.str("dest").c_str(), m_package.c_str(), true, nullptr, false), EOSSTS_FAILURE);
    // The canary is then checked by its own path, so removing the link first does not affect the
    // result.
    testsupport::RemoveLink(m_dir.str("dest/sub"));
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "canary"));
}

// The root record "." joined to the destination is the destination itself. Clearing away an
// existing root folder before extraction would therefore take keep.txt with it. The package is
// still valid: it extracts with success and new.txt lands directly in dest.
TEST_F(Package, RootNamedDotNeverDeletesTheDestination) {
    WriteText(m_dir.path() / "dest" / "keep.txt", "mine");
    Bytes p = PackageHeader();
    AddRecord(p, ".", 1);
    AddRecord(p, ".\\new.txt", 2);
    AddRecord(p, ".", 1);
    WriteBytes(m_package, p);
    LogCapture log;
    ASSERT_EQ(PackageExtract(m_dir.str("dest").c_str(), m_package.c_str(), false, nullptr, false), EOSSTS_SUCCESS)
        << ::testing::PrintToString(log.Since(0, true));
    EXPECT_EQ(ReadText(m_dir.path() / "dest" / "keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(m_dir.path() / "dest" / "new.txt"));
}

TEST_F(Package, CheckedInPackage) {
    // Made once by a separate coder from the format's description.
    std::string package = testsupport::ProgramPath(std::string(FORMATS_DATA_DIR) + "/sample.pkg");
    ASSERT_EQ(PackageExtract(m_dir.str("out").c_str(), package.c_str(), false, nullptr, false), EOSSTS_SUCCESS);
    // sample.txt lies beside the package and is the expected content of logs\sample.txt, compared
    // byte for byte.
    Bytes text = formatstest::ReadData("sample.txt");
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "logs" / "sample.txt"), std::string(text.begin(), text.end()));
    EXPECT_EQ(ReadText(m_dir.path() / "out" / "logs" / "sub" / "one.txt"), "1");
    EXPECT_TRUE(fs::exists(m_dir.path() / "out" / "logs" / "sub" / "empty.txt"));
}

TEST_F(Package, DepthAndNameLimits) {
    LogCapture log;
    fs::path deep = m_dir.path() / "deep";
    // 31 folders below deep make 32 levels with deep itself, the number at the end of the expected
    // message.
    for (int i = 0; i < 31; i++) deep /= "d";
    fs::create_directories(deep);
    std::string top = m_dir.str("deep");
    size_t mark = log.Mark();
    EXPECT_EQ(PackageAdd(m_package.c_str(), top.c_str(), false, EOSPACKAGEMODE_CREATE, true, OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_FAILURE);
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {"E Directory depth overflow...<" + top + "> 32"}));
    // Refusing the tree leaves no package file behind.
    EXPECT_FALSE(fs::exists(fs::u8path(m_package)));

    // A name that the record cannot hold is refused, not stored empty.
    std::string name(251, 'n');
    std::error_code error;
    WriteText(m_dir.path() / "long" / name, "x");
    // WriteText does not report a failed open, so the file is looked for here. The error_code
    // overload keeps a name the system rejects from throwing.
    if (!fs::exists(m_dir.path() / "long" / name, error)) GTEST_SKIP() << "no such long names here";
    mark = log.Mark();
    EXPECT_EQ(PackageAdd(m_package.c_str(), m_dir.str("long").c_str(), false, EOSPACKAGEMODE_CREATE, true,
                         OS_COMPRESS_AUTOMATIC, nullptr),
              EOSSTS_FAILURE);
    EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), {"E Name too long...<long\\" + name + ">"}));
}
