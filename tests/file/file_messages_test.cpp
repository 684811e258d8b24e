// The lines the file services log on each failure, word for word: support
// staff search the log for these texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "os/file/file.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using testsupport::LinesMatch;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

void WriteFile(const std::string& a_path, const std::string& a_text) {
    std::ofstream out(fs::u8path(a_path), std::ios::binary);
    out << a_text;
}

enum class Start { Closed, Open, Detached };

struct Case {
    const char* what;
    Start start;
    std::function<void(COsFile&)> call;
    std::vector<std::string> lines;  // "<letter> <message>", in order
};

class FileMessages : public ::testing::Test {
protected:
    // Runs each row on a fresh file object and compares what it logged.
    void Check(const std::vector<Case>& a_cases) {
        for (const auto& c : a_cases) {
            SCOPED_TRACE(c.what);
            COsFile file;
            COsFileImpl* impl = file.m_posfileimpl;
            if (c.start == Start::Open) {
                ASSERT_EQ(file.Open(m_data.c_str(), EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE,
                                    EOSFILESHARE_READWRITE),
                          EOSSTS_SUCCESS);
            }
            if (c.start == Start::Detached) file.m_posfileimpl = nullptr;
            size_t mark = m_log.Mark();
            c.call(file);
            file.m_posfileimpl = impl;
            EXPECT_TRUE(LinesMatch(m_log.Since(mark), c.lines));
        }
    }

    TempDir m_dir;
    std::string m_data = m_dir.str("data.bin");
    std::string m_missing = m_dir.str("no/such.txt");
    LogCapture m_log;
};

}  // namespace

TEST_F(FileMessages, FileObject) {
    const std::string data = m_data, missing = m_missing;
    const char* none = nullptr;
    char buffer[16] = {};
    WriteFile(data, "0123456789");
    // Another handle holds a region for the rows that meet a lock.
    COsFile other;
    ASSERT_EQ(other.Open(data.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
              EOSSTS_SUCCESS);
    ASSERT_EQ(other.Lock(1000, 4, 0), EOSSTS_SUCCESS);
    Check({
        {"open without implementation", Start::Detached,
         [&](COsFile& f) { EXPECT_EQ(f.Open(data.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                                     EOSSTS_FAILURE); },
         {"A m_posfileimpl is null..."}},
        {"open without a name", Start::Closed,
         [&](COsFile& f) { EXPECT_EQ(f.Open(none, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                                     EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"open with a bad open mode", Start::Closed,
         [&](COsFile& f) { f.Open(data.c_str(), static_cast<EOSFILEOPEN>(6), EOSFILEACCESS_READ, EOSFILESHARE_READ); },
         {"E a_eosfileopen is bad..."}},
        {"open with a bad access", Start::Closed,
         [&](COsFile& f) { f.Open(data.c_str(), EOSFILEOPEN_EXISTING, static_cast<EOSFILEACCESS>(0), EOSFILESHARE_READ); },
         {"E a_eosfileaccess is bad..."}},
        {"open with a bad share mode", Start::Closed,
         [&](COsFile& f) { f.Open(data.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, static_cast<EOSFILESHARE>(5)); },
         {"E a_eosfileshare is bad..."}},
        {"open of a missing file", Start::Closed,
         [&](COsFile& f) {
             EXPECT_EQ(f.Open(missing.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ),
                       EOSSTS_NOTFOUND);
         },
         {". CreateFileW failed...257 0x80000000 0x1 0x3 0x80 <" + missing + ">"}},
        {"read before open", Start::Closed, [&](COsFile& f) { EXPECT_EQ(f.Read(buffer, 1), EOSSTS_INVALIDARG); },
         {"E Need to open a file first..."}},
        {"read into nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Read(nullptr, 1), EOSSTS_INVALIDARG); },
         {"E a_pBuffer is NULL..."}},
        {"write from nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Write(nullptr, 1), EOSSTS_INVALIDARG); },
         {"E a_pBuffer is NULL..."}},
        {"printf without a format", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Printf(none), -1); },
         {"E a_szFormat is null..."}},
        {"size into nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Size(nullptr), EOSSTS_FAILURE); },
         {"A a_psizetBytes is null..."}},
        {"64-bit size into nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Size64(nullptr), EOSSTS_FAILURE); },
         {"A a_pu64Bytes is null..."}},
        {"lock before open", Start::Closed, [&](COsFile& f) { EXPECT_EQ(f.Lock(0, 1, 0), EOSSTS_FAILURE); },
         {"E Need to open a file first..."}},
        {"lock of nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Lock(0, 0, 0), EOSSTS_FAILURE); },
         {"E a_sizetRegion must be greater than zero..."}},
        {"unlock of nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.Unlock(0, 0), EOSSTS_FAILURE); },
         {"E a_sizetRegion must be greater than zero..."}},
        {"lock with every slot taken", Start::Open,
         [&](COsFile& f) {
             for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(f.Lock(i, 1, 0), EOSSTS_SUCCESS);
             EXPECT_EQ(f.Lock(64, 1, 0), EOSSTS_FAILURE);
         },
         {"E lock slots are all full..."}},
        {"lock held by another handle", Start::Open,
         [&](COsFile& f) {
             EXPECT_EQ(f.Lock(1000, 4, 0, "pages"), EOSSTS_BUSY);
             EXPECT_EQ(f.Lock(1002, 4, 0), EOSSTS_BUSY);
         },
         {". File is already locked...<pages>", ". File is already locked...<(not specified)>"}},
        {"name before open", Start::Closed, [&](COsFile& f) { EXPECT_EQ(f.GetName(buffer, 16), EOSSTS_FAILURE); },
         {"E file must be open to get the name..."}},
        {"name into nothing", Start::Open, [&](COsFile& f) { EXPECT_EQ(f.GetName(nullptr, 16), EOSSTS_FAILURE); },
         {"A a_szName is null..."}},
        {"position into nothing", Start::Open,
         [&](COsFile& f) { EXPECT_EQ(f.GetFilePointer(nullptr), EOSSTS_INVALIDARG); }, {"E a_psizetBytes is NULL..."}},
        {"64-bit position into nothing", Start::Open,
         [&](COsFile& f) { EXPECT_EQ(f.GetFilePointer64(nullptr), EOSSTS_FAILURE); }, {"A a_pu64Bytes is NULL..."}},
        {"move from nowhere", Start::Open,
         [&](COsFile& f) { EXPECT_EQ(f.SetFilePointer(static_cast<EOSFILEPOINTER>(4), 0), EOSSTS_INVALIDARG); },
         {"E a_eosfilepointer is bad..."}},
    });
}

TEST_F(FileMessages, SearchAndDeletion) {
    const std::string dir = m_dir.str("tree"), file = m_dir.str("tree/a.txt"), missing = m_missing;
    const std::string pattern = m_dir.str("*");
    fs::create_directories(fs::u8path(dir));
    WriteFile(file, "a");
    OsFileInfo info{};
    Check({
        {"search without a name", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileFindFirst(nullptr, &info), EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"search without a record", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileFindFirst(dir.c_str(), nullptr), EOSSTS_INVALIDARG); },
         {"E a_posfileinfo is NULL..."}},
        {"next without a record", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileFindNext(nullptr), EOSSTS_INVALIDARG); }, {"E a_posfileinfo is NULL..."}},
        {"close without a record", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileFindClose(nullptr), EOSSTS_INVALIDARG); }, {"E a_posfileinfo is NULL..."}},
        {"next after the path lost its folder", Start::Closed,
         [&](COsFile&) {
             ASSERT_EQ(OsFileFindFirst(pattern.c_str(), &info), EOSSTS_SUCCESS);
             std::strcpy(info.szPath, "plain");
             EXPECT_EQ(OsFileFindNext(&info), EOSSTS_NOTFOUND);
             OsFileFindClose(&info);
         },
         {"A szToken is null..."}},
        {"exists without a name", Start::Closed, [&](COsFile&) { EXPECT_FALSE(OsFileExists(nullptr)); },
         {"E a_szFilename is NULL"}},
        {"delete without a name", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileDelete(nullptr, EOSFILETYPE_FILE, false), EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"delete with a wildcard", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileDelete(pattern.c_str(), EOSFILETYPE_FILE, false), EOSSTS_INVALIDARG); },
         {". we don't support deleting with wildcards..."}},
        {"delete of a missing file", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileDelete(missing.c_str(), EOSFILETYPE_FILE, false), EOSSTS_FAILURE); },
         {". Delete: <" + missing + "> 2 0"}},
        {"delete of a full folder without recursion", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileDelete(dir.c_str(), EOSFILETYPE_DIRECTORY, false), EOSSTS_FAILURE); },
         {". Delete: <" + dir + "> 1 0", ". RemoveDirectory failed..." + dir}},
        {"delete of a folder and what it holds", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileDelete(dir.c_str(), EOSFILETYPE_DIRECTORY, true), EOSSTS_SUCCESS); },
         {". Delete: <" + dir + "> 1 1", ". Delete: <" + file + "> 2 1"}},
    });
}

TEST_F(FileMessages, PathsDirectoriesAndAccess) {
    const std::string data = m_data, missing = m_missing, copy = m_dir.str("copy.bin");
    const std::string made = m_dir.str("made/deeper");
    const char* none = nullptr;
    char buffer[OS_PATH_SIZE] = {};
    WriteFile(data, "x");
    Check({
        {"path copy from nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFilePathCopy(buffer, sizeof(buffer), nullptr), EOSSTS_INVALIDARG); },
         {"A null argument...%p 0"}},
        {"path copy that does not fit", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFilePathCopy(buffer, 5, "abcde"), EOSSTS_BUFFERTOOSMALL); },
         {"A buffer overflow...5 <abcde>"}},
        {"extension on nothing", Start::Closed, [&](COsFile&) { OsFileAddExeExtension(nullptr, 10); },
         {"A a_szPath is null..."}},
        {"full path into nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetFullPath(nullptr, 10, "x"), EOSSTS_FAILURE); },
         {"A a_szAbsolute is null..."}},
        {"full path of nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetFullPath(buffer, sizeof(buffer), nullptr), EOSSTS_FAILURE); },
         {"A a_szName is null..."}},
        {"full path that does not fit", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetFullPath(buffer, 2, "name"), EOSSTS_FAILURE); },
         {"A GetFullPathName failed...<name>"}},
        {"move of nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileMove(nullptr, copy.c_str()), EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"move to nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileMove(data.c_str(), nullptr), EOSSTS_INVALIDARG); },
         {"E a_szNewFilename is NULL..."}},
        {"move of a missing file", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileMove(missing.c_str(), copy.c_str()), EOSSTS_FAILURE); },
         {"E MoveFileW failed..."}},
        {"copy of nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileCopy(nullptr, copy.c_str()), EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"copy to nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileCopy(data.c_str(), nullptr), EOSSTS_INVALIDARG); },
         {"E a_szNewFilename is NULL..."}},
        {"copy of a missing file", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileCopy(missing.c_str(), copy.c_str()), EOSSTS_FAILURE); },
         {". CopyFile failed...", ". src: " + missing, ". dst: " + copy}},
        {"current directory of nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileSetCurrentDirectory(nullptr), EOSSTS_INVALIDARG); },
         {"E a_szDirectory is NULL..."}},
        {"temporary name in nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetTempName(nullptr, buffer, "p", 260), EOSSTS_INVALIDARG); },
         {"E a_szTempDir is NULL...260"}},
        {"temporary name into nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetTempName(data.c_str(), nullptr, "p", 260), EOSSTS_INVALIDARG); },
         {"E a_szTempName is NULL..."}},
        {"temporary name without a prefix", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetTempName(data.c_str(), buffer, none, 260), EOSSTS_INVALIDARG); },
         {"E a_szTempPrefix is NULL..."}},
        {"temporary directory into nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileGetTempDirectory(nullptr, 260), EOSSTS_INVALIDARG); },
         {"E a_szTempDir is null..."}},
        {"create nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileCreateDirectory(nullptr), EOSSTS_FAILURE); }, {"E a_szDirectory is NULL..."}},
        {"create a new folder", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(OsFileCreateDirectory(made.c_str()), EOSSTS_SUCCESS); },
         {". Creating directory...<" + made + ">"}},
        {"access of nothing", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(SetFileAccess(nullptr, EOSFILEACCESS_READ, false), EOSSTS_INVALIDARG); },
         {"E a_szFilename is null..."}},
        {"access of a missing file", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(SetFileAccess(missing.c_str(), EOSFILEACCESS_READ, false), EOSSTS_NOTFOUND); },
         {"E Can't find file to set its access: " + missing}},
        {"access of an unknown kind", Start::Closed,
         [&](COsFile&) { EXPECT_EQ(SetFileAccess(data.c_str(), 7, false), EOSSTS_INVALIDARG); },
         {". Invalid file access for SetFileAccess: 7"}},
    });
}
