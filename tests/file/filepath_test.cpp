#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/file/file.h"
#include "os/platform/path.h"
#include "tests/support/test_support.h"

using testsupport::NativePath;

namespace {

struct NormalizeCase {
    const char* input;
    const char* expected;  // written with '/', turned native
};

TEST(FilePath, NormalizeCollapsesEveryRunAndKeepsANetworkPair) {
    const NormalizeCase cases[] = {
        {"C:/a//b\\\\c/", "C:/a/b/c/"},
        {"\\\\server\\share", "//server/share"},
        {"\\\\\\server", "///server"},  // the pair is kept, the next run becomes one separator
        {"//server/share", "/server/share"},
        {"a\\/\\b", "a/b"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        char buffer[OS_PATH_SIZE];
        std::strcpy(buffer, c.input);
        EXPECT_EQ(std::string(OsFilePathNormalize(buffer, OsPathSeparator())), NativePath(c.expected)) << c.input;
    }
    EXPECT_EQ(OsFilePathNormalize(nullptr, '\\'), nullptr);
}

TEST(FilePath, AppendJoinsWithExactlyOneSeparator) {
    const struct {
        const char* path;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C:/dir/", "x.txt", "C:/dir/x.txt"},
        {"C:/dir", "x.txt", "C:/dir/x.txt"},
        {"", "x.txt", "/x.txt"},
        {"a", "/b//c", "a/b/c"},
    };
    for (const auto& c : cases) {
        char buffer[OS_PATH_SIZE];
        std::strcpy(buffer, NativePath(c.path).c_str());
        EXPECT_EQ(OsFilePathAppend(buffer, sizeof(buffer), c.name), EOSSTS_SUCCESS);
        EXPECT_EQ(std::string(buffer), NativePath(c.expected)) << c.path << " + " << c.name;
    }
    char small[8] = "abc";
    EXPECT_NE(OsFilePathAppend(small, sizeof(small), "defghij"), EOSSTS_SUCCESS);
    EXPECT_STREQ(small, "");
}

TEST(FilePath, CopyNormalisesAndEmptiesOnOverflow) {
    char buffer[OS_PATH_SIZE];
    EXPECT_EQ(OsFilePathCopy(buffer, sizeof(buffer), "x//y\\z"), EOSSTS_SUCCESS);
    EXPECT_EQ(std::string(buffer), NativePath("x/y/z"));
    char five[5] = "old";
    EXPECT_NE(OsFilePathCopy(five, sizeof(five), "12345"), EOSSTS_SUCCESS);
    EXPECT_STREQ(five, "");
    EXPECT_EQ(OsFilePathCopy(five, sizeof(five), "1234"), EOSSTS_SUCCESS);
    EXPECT_STREQ(five, "1234");
    EXPECT_NE(OsFilePathCopy(nullptr, 5, "x"), EOSSTS_SUCCESS);
}

TEST(FilePath, SplitTrimAndExtensions) {
    char path[OS_PATH_SIZE] = "C:/dir/file.ini";
    size_t directory = 99;
    char* file = nullptr;
    OsFilePathSplit(path, &directory, &file);
    EXPECT_EQ(directory, 6u);
    EXPECT_STREQ(file, "file.ini");
    EXPECT_EQ(std::string(path), NativePath("C:/dir/file.ini"));
    char bare[OS_PATH_SIZE] = "file.ini";
    OsFilePathSplit(bare, &directory, &file);
    EXPECT_EQ(directory, 0u);
    EXPECT_EQ(file, bare);

    char trimmed[OS_PATH_SIZE] = "a/b//";
    EXPECT_EQ(OsFilePathTrim(trimmed), 4u);
    EXPECT_EQ(std::string(trimmed), NativePath("a/b"));

    const struct {
        const char* in;
        const char* exe;
        const char* dll;
    } cases[] = {{"SETUP.EXE", "SETUP.EXE", "SETUP.EXE.dll"}, {"tool", "tool.exe", "tool.dll"},
                 {"x.dll", "x.dll.exe", "x.dll"}, {"exe", "exe.exe", "exe.dll"}};
    for (const auto& c : cases) {
        char a[OS_PATH_SIZE], b[OS_PATH_SIZE];
        std::strcpy(a, c.in);
        std::strcpy(b, c.in);
        OsFileAddExeExtension(a, sizeof(a));
        OsFileAddDllExtension(b, sizeof(b));
        EXPECT_STREQ(a, c.exe);
        EXPECT_STREQ(b, c.dll);
    }
}

TEST(FilePath, FileTimesConvertToCalendarRecords) {
    const struct {
        uint64_t ticks;
        OsTimeRecord record;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {116444736000000000ULL + 951782400ULL * 10000000ULL + 12345678ULL, {2000, 2, 2, 29, 0, 0, 1, 234}},
    };
    for (const auto& c : cases) {
        OsTimeRecord record{};
        OsFileTimeToRecord(c.ticks, &record);
        EXPECT_EQ(std::memcmp(&record, &c.record, sizeof(record)), 0) << c.ticks << " " << record.wYear << "-"
                                                                      << record.wMonth << "-" << record.wDay;
        EXPECT_EQ(OsFileTimeFromRecord(&c.record), c.ticks / 10000 * 10000);
    }
}

}  // namespace
