#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "os/file/file.h"
#include "os/platform/path.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::NativePath;
using testsupport::TempDir;

namespace {

void WriteFile(const std::string& a_path, const std::string& a_text) {
    std::ofstream out(fs::u8path(a_path), std::ios::binary);
    out << a_text;
}

bool Exists(const std::string& a_path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs::u8path(a_path), ec));
}

std::vector<std::string> Names(const std::string& a_pattern) {
    std::vector<std::string> names;
    OsFileInfo info{};
    for (EOSSTS s = OsFileFindFirst(a_pattern.c_str(), &info); s == EOSSTS_SUCCESS; s = OsFileFindNext(&info))
        names.emplace_back(info.szName);
    OsFileFindClose(&info);
    return names;
}

// A directory link from inside a tree to a folder outside it; false where
// the system cannot make one (Wine 8 reports success for a symbolic link it
// does not make and refuses junctions, hence the check that it is there).
bool MakeDirectoryLink(const std::string& a_target, const std::string& a_link) {
    std::error_code ec;
    fs::create_directory_symlink(fs::u8path(a_target), fs::u8path(a_link), ec);
    return !ec && fs::is_symlink(fs::symlink_status(fs::u8path(a_link), ec));
}

TEST(FileFind, ListsDotEntriesFirstThenEveryEntryWithItsFullPath) {
    TempDir dir;
    WriteFile(dir.str("ReadMe.TXT"), "12345");
    fs::create_directory(fs::u8path(dir.str("sub")));
    OsFileInfo info{};
    ASSERT_EQ(OsFileFindFirst(dir.str("*").c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_STREQ(info.szName, ".");
    EXPECT_EQ(info.u32Size, 0u);  // directories have no size, on every system
    std::string path = info.szPath;
    EXPECT_EQ(path, dir.str() + NativePath("/."));
    ASSERT_EQ(OsFileFindNext(&info), EOSSTS_SUCCESS);
    EXPECT_STREQ(info.szName, "..");
    EXPECT_EQ(std::string(info.szPath), dir.str() + NativePath("/.."));
    std::set<std::string> rest;
    while (OsFileFindNext(&info) == EOSSTS_SUCCESS) {
        rest.insert(info.szName);
        EXPECT_EQ(std::string(info.szPath), dir.str(info.szName));
        if (std::string(info.szName) == "ReadMe.TXT") {
            EXPECT_STREQ(info.szNameLower, "readme.txt");
            EXPECT_EQ(info.u32Size, 5u);
            EXPECT_EQ(info.u32OsFileType, static_cast<uint32_t>(EOSFILETYPE_FILE));
            EXPECT_EQ(info.u32OsFileAccess, static_cast<uint32_t>(EOSFILEACCESS_READWRITE));
            EXPECT_GE(info.ostimerecordModified.wYear, 2020);
        } else {
            EXPECT_EQ(info.u32OsFileType, static_cast<uint32_t>(EOSFILETYPE_DIRECTORY));
            EXPECT_EQ(info.u32Size, 0u);
        }
    }
    EXPECT_EQ(info.hFind, nullptr);  // the end closes the search
    EXPECT_EQ(rest, (std::set<std::string>{"ReadMe.TXT", "sub"}));
    EXPECT_EQ(OsFileFindClose(&info), EOSSTS_SUCCESS);
}

TEST(FileFind, WildcardsIgnoreCase) {
    TempDir dir;
    for (const char* name : {"A.TXT", "b.txt", "c.dat", "ab.txt", "noext"}) WriteFile(dir.str(name), "x");
    auto sorted = [](std::vector<std::string> v) { return std::set<std::string>(v.begin(), v.end()); };
    EXPECT_EQ(sorted(Names(dir.str("*.txt"))), (std::set<std::string>{"A.TXT", "b.txt", "ab.txt"}));
    EXPECT_EQ(sorted(Names(dir.str("?.TxT"))), (std::set<std::string>{"A.TXT", "b.txt"}));
    EXPECT_EQ(sorted(Names(dir.str("*.*"))).count("noext"), 1u);
    EXPECT_TRUE(Names(dir.str("*.none")).empty());
}

// One entry as a search reports it, without the fields only the full
// search fills.
struct Listed {
    std::string name, lower, path;
    uint32_t type;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> Search(const std::string& a_pattern, bool a_bNamesOnly, bool* a_pbZeroRest) {
    std::vector<Listed> listed;
    OsFileInfo info{};
    *a_pbZeroRest = true;
    EOSSTS s = a_bNamesOnly ? OsFileFindFirstNames(a_pattern.c_str(), &info) : OsFileFindFirst(a_pattern.c_str(), &info);
    for (; s == EOSSTS_SUCCESS; s = OsFileFindNext(&info)) {
        listed.push_back({info.szName, info.szNameLower, info.szPath, info.u32OsFileType});
        OsTimeRecord none{};
        *a_pbZeroRest = *a_pbZeroRest && info.u32Size == 0 && info.u32OsFileAccess == 0 &&
                        std::memcmp(&info.ostimerecordAccessed, &none, sizeof(none)) == 0 &&
                        std::memcmp(&info.ostimerecordModified, &none, sizeof(none)) == 0;
    }
    EXPECT_EQ(info.hFind, nullptr);
    OsFileFindClose(&info);
    return listed;
}

TEST(FileFind, ANamesOnlySearchListsWhatTheFullOneListsWithoutTheAttributes) {
    TempDir dir;
    WriteFile(dir.str("Big.TXT"), std::string(70000, 'x'));
    WriteFile(dir.str("locked.dat"), "12");
    fs::permissions(fs::u8path(dir.str("locked.dat")), fs::perms::owner_write | fs::perms::group_write |
                    fs::perms::others_write, fs::perm_options::remove);
    WriteFile(dir.str("noext"), "");
    fs::create_directories(fs::u8path(dir.str("sub/deeper")));
    WriteFile(dir.str("sub/inner.txt"), "abc");
    MakeDirectoryLink(dir.str("sub"), dir.str("linked"));  // where the system can
    struct Case {
        const char* pattern;
        size_t count;  // entries found, links aside
    } cases[] = {
        {"*", 6}, {"*.txt", 1}, {"?OCKED.*", 1}, {"sub/*", 4}, {"sub", 1}, {"Big.TXT", 1}, {"missing*", 0}, {"missing", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        bool fullZero = false, namesZero = false;
        std::vector<Listed> full = Search(dir.str(c.pattern), false, &fullZero);
        std::vector<Listed> names = Search(dir.str(c.pattern), true, &namesZero);
        EXPECT_EQ(names, full);
        EXPECT_TRUE(namesZero);
        size_t links = 0;
        for (const Listed& l : full) links += l.name == "linked";
        EXPECT_EQ(full.size() - links, c.count);
        if (c.count) {
            EXPECT_FALSE(fullZero);  // the full search does fill them
        }
    }
    fs::permissions(fs::u8path(dir.str("locked.dat")), fs::perms::owner_write, fs::perm_options::add);
}

TEST(FileFind, ADirectoryWrittenLooselyIsFoundAsItself) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("a/b")));
    std::string loose = dir.str() + "/a//b/";
    OsFileInfo info{};
    ASSERT_EQ(OsFileFindFirst(loose.c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_STREQ(info.szName, "b");
    EXPECT_EQ(info.u32OsFileType, static_cast<uint32_t>(EOSFILETYPE_DIRECTORY));
    EXPECT_EQ(std::string(info.szPath), dir.str("a/b"));
    OsFileFindClose(&info);
}

TEST(FileFind, EdgeCases) {
    OsFileInfo zero{};
    EXPECT_EQ(OsFileFindNext(&zero), EOSSTS_NOTFOUND);
    EXPECT_EQ(OsFileFindNext(nullptr), EOSSTS_INVALIDARG);
    EXPECT_EQ(OsFileFindFirst(nullptr, &zero), EOSSTS_INVALIDARG);
    EXPECT_EQ(OsFileFindFirst("x", nullptr), EOSSTS_INVALIDARG);
    EXPECT_EQ(OsFileFindClose(nullptr), EOSSTS_INVALIDARG);
    TempDir dir;
    OsFileInfo info{};
    EXPECT_EQ(OsFileFindFirst(dir.str("missing").c_str(), &info), EOSSTS_NOTFOUND);
    EXPECT_EQ(info.hFind, nullptr);
    // A pattern longer than a path may be is not searched in a cut-down form.
    std::string longPath = dir.str() + NativePath("/") + std::string(300, 'x');
    EXPECT_EQ(OsFileFindFirst(longPath.c_str(), &info), EOSSTS_NOTFOUND);
    EXPECT_FALSE(OsFileExists(nullptr));
    EXPECT_TRUE(OsFileExists(dir.str().c_str()));
    EXPECT_FALSE(OsFileExists(dir.str("missing").c_str()));
}

TEST(FileFind, APlainNameResolvesAgainstTheCurrentDirectory) {
    TempDir dir;
    WriteFile(dir.str("here.txt"), "x");
    char saved[OS_PATH_SIZE];
    ASSERT_EQ(OsFileGetCurrentDirectory(saved, sizeof(saved)), EOSSTS_SUCCESS);
    ASSERT_EQ(OsFileSetCurrentDirectory(dir.str().c_str()), EOSSTS_SUCCESS);
    OsFileInfo info{};
    EXPECT_EQ(OsFileFindFirst("here.txt", &info), EOSSTS_SUCCESS);
    std::string path = info.szPath;
    OsFileFindClose(&info);
    char full[OS_PATH_SIZE];
    EXPECT_EQ(OsFileGetFullPath(full, sizeof(full), "here.txt"), EOSSTS_SUCCESS);
    EXPECT_EQ(OsFileSetCurrentDirectory(saved), EOSSTS_SUCCESS);
    EXPECT_EQ(path, dir.str("here.txt"));
    EXPECT_EQ(std::string(full), dir.str("here.txt"));
}

TEST(FileDelete, RefusesWhatItShouldNotDelete) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("full/inner")));
    fs::permissions(fs::u8path(dir.str("full")), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    WriteFile(dir.str("file.txt"), "x");
    const struct {
        std::string path;
        EOSFILETYPE type;
        bool recurse;
        EOSSTS expected;
    } cases[] = {
        {dir.str("missing"), EOSFILETYPE_DIRECTORY, true, EOSSTS_FAILURE},
        {dir.str("missing"), EOSFILETYPE_FILE, false, EOSSTS_FAILURE},
        {dir.str("missing"), EOSFILETYPE_ANY, false, EOSSTS_FAILURE},
        {dir.str("full"), EOSFILETYPE_FILE, true, EOSSTS_FAILURE},       // type mismatch
        {dir.str("full"), EOSFILETYPE_DIRECTORY, false, EOSSTS_FAILURE},  // not empty
        {dir.str("full"), EOSFILETYPE_ANY, true, EOSSTS_FAILURE},
        {dir.str("file.txt"), EOSFILETYPE_DIRECTORY, false, EOSSTS_FAILURE},
        {dir.str("*"), EOSFILETYPE_DIRECTORY, true, EOSSTS_INVALIDARG},
        {"", EOSFILETYPE_DIRECTORY, true, EOSSTS_FAILURE},
    };
    for (const auto& c : cases) EXPECT_EQ(OsFileDelete(c.path.c_str(), c.type, c.recurse), c.expected) << c.path;
    EXPECT_EQ(OsFileDelete(nullptr, EOSFILETYPE_FILE, false), EOSSTS_INVALIDARG);
    EXPECT_TRUE(Exists(dir.str("full/inner")));
    EXPECT_TRUE(Exists(dir.str("file.txt")));
    // A failed delete leaves no one with more rights than before (Linux
    // modes; Windows has only the read-only bit here).
    if (OsPathSeparator() == '/') {
        EXPECT_EQ(fs::status(fs::u8path(dir.str("full"))).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    }
}

TEST(FileDelete, RemovesATreeWithReadOnlyEntries) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("tree/a/b")));
    WriteFile(dir.str("tree/a/b/locked.txt"), "x");
    WriteFile(dir.str("tree/top.txt"), "x");
    ASSERT_EQ(SetFileAccess(dir.str("tree/a").c_str(), EOSFILEACCESS_READ, true), EOSSTS_SUCCESS);
    OsFileInfo info{};
    ASSERT_EQ(OsFileFindFirst(dir.str("tree/a/b/locked.txt").c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_EQ(info.u32OsFileAccess, static_cast<uint32_t>(EOSFILEACCESS_READ));
    OsFileFindClose(&info);
    EXPECT_EQ(OsFileDelete(dir.str("tree").c_str(), EOSFILETYPE_DIRECTORY, true), EOSSTS_SUCCESS);
    EXPECT_FALSE(Exists(dir.str("tree")));
    WriteFile(dir.str("single.txt"), "x");
    EXPECT_EQ(OsFileDelete(dir.str("single.txt").c_str(), EOSFILETYPE_FILE, false), EOSSTS_SUCCESS);
    fs::create_directory(fs::u8path(dir.str("empty")));
    EXPECT_EQ(OsFileDelete(dir.str("empty").c_str(), EOSFILETYPE_DIRECTORY, false), EOSSTS_SUCCESS);
    EXPECT_FALSE(Exists(dir.str("single.txt")));
    EXPECT_FALSE(Exists(dir.str("empty")));
}

TEST(FileDelete, ALinkInsideTheTreeNeverTakesTheDeletionOutside) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("outside/keep")));
    WriteFile(dir.str("outside/keep/precious.txt"), "x");
    fs::create_directories(fs::u8path(dir.str("tree/deep")));
    WriteFile(dir.str("tree/deep/junk.txt"), "x");
    if (!MakeDirectoryLink(dir.str("outside"), dir.str("tree/deep/link")))
        GTEST_SKIP() << "this system cannot make directory links";
    EXPECT_EQ(OsFileDelete(dir.str("tree").c_str(), EOSFILETYPE_DIRECTORY, true), EOSSTS_SUCCESS);
    EXPECT_FALSE(Exists(dir.str("tree")));
    EXPECT_TRUE(Exists(dir.str("outside/keep/precious.txt")));

    // The named directory itself replaced by a link: its target stays whole.
    if (!MakeDirectoryLink(dir.str("outside"), dir.str("root"))) GTEST_SKIP();
    OsFileDelete(dir.str("root").c_str(), EOSFILETYPE_DIRECTORY, true);
    EXPECT_TRUE(Exists(dir.str("outside/keep/precious.txt")));
}

TEST(FileCreateDirectory, CreatesMissingParentsAndReportsWhatExists) {
    TempDir dir;
    fs::create_directory(fs::u8path(dir.str("a")));
    EXPECT_EQ(OsFileCreateDirectory(dir.str("a/b/c").c_str()), EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::is_directory(fs::u8path(dir.str("a/b/c"))));
    EXPECT_EQ(OsFileCreateDirectory(dir.str("a/b/c").c_str()), EOSSTS_ALREADYEXISTS);
    EXPECT_EQ(OsFileCreateDirectory((dir.str("a/b/c") + NativePath("//")).c_str()), EOSSTS_ALREADYEXISTS);
    WriteFile(dir.str("plain"), "x");
    // A plain file of that name is not an existing directory.
    EXPECT_EQ(OsFileCreateDirectory(dir.str("plain").c_str()), EOSSTS_FAILURE);
    EXPECT_NE(OsFileCreateDirectory(dir.str("plain/below").c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(OsFileCreateDirectory(nullptr), EOSSTS_FAILURE);
    if (OsPathSeparator() == '\\') {
        EXPECT_EQ(OsFileCreateDirectory("Q:\\no\\such\\drive"), EOSSTS_NOTFOUND);
    }
}

TEST(FileCreateDirectory, ARootedPathIsNeverCreatedBelowTheCurrentDirectory) {
    TempDir dir;
    fs::create_directory(fs::u8path(dir.str("cwd")));
    char saved[OS_PATH_SIZE];
    ASSERT_EQ(OsFileGetCurrentDirectory(saved, sizeof(saved)), EOSSTS_SUCCESS);
    ASSERT_EQ(OsFileSetCurrentDirectory(dir.str("cwd").c_str()), EOSSTS_SUCCESS);
    std::string rooted = dir.str("made/here");
    EOSSTS eossts = OsFileCreateDirectory(rooted.c_str());
    OsFileSetCurrentDirectory(saved);
    EXPECT_EQ(eossts, EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::is_directory(fs::u8path(rooted)));
    EXPECT_TRUE(fs::is_empty(fs::u8path(dir.str("cwd"))));
}

TEST(FileCreateDirectory, DoesNotFollowALinkPlantedInASharedTree) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("outside")));
    fs::create_directories(fs::u8path(dir.str("shared")));
    // Everyone may write in the shared tree, so anyone could have planted the link.
    fs::permissions(fs::u8path(dir.str("shared")), fs::perms::all);
    if (!MakeDirectoryLink(dir.str("outside"), dir.str("shared/evil")))
        GTEST_SKIP() << "this system cannot make directory links";
    EXPECT_NE(OsFileCreateDirectory(dir.str("shared/evil/sub").c_str()), EOSSTS_SUCCESS);
    EXPECT_FALSE(Exists(dir.str("outside/sub")));
    if (OsPathSeparator() == '/') {
        // A link in a folder only its owner may change is the owner's own
        // arrangement (a moved data folder, say) and is followed.
        fs::create_directories(fs::u8path(dir.str("private")));
        fs::permissions(fs::u8path(dir.str("private")), fs::perms::owner_all);
        ASSERT_TRUE(MakeDirectoryLink(dir.str("outside"), dir.str("private/moved")));
        EXPECT_EQ(OsFileCreateDirectory(dir.str("private/moved/sub").c_str()), EOSSTS_SUCCESS);
        EXPECT_TRUE(Exists(dir.str("outside/sub")));
    }
}

TEST(FileOps, CopyMoveTempNamesAndTrees) {
    TempDir dir;
    WriteFile(dir.str("src.txt"), "source");
    WriteFile(dir.str("dst.txt"), "keep");
    EXPECT_EQ(OsFileCopy(dir.str("src.txt").c_str(), dir.str("dst.txt").c_str()), EOSSTS_FAILURE);
    EXPECT_EQ(testsupport::ReadFile(dir.str("dst.txt")), "keep");
    EXPECT_EQ(OsFileCopy(dir.str("src.txt").c_str(), dir.str("new.txt").c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(dir.str("new.txt")), "source");
    EXPECT_EQ(OsFileCopy(nullptr, "x"), EOSSTS_INVALIDARG);
    EXPECT_EQ(OsFileMove(dir.str("new.txt").c_str(), dir.str("dst.txt").c_str()), EOSSTS_FAILURE);
    EXPECT_EQ(OsFileMove(dir.str("new.txt").c_str(), dir.str("moved.txt").c_str()), EOSSTS_SUCCESS);
    EXPECT_TRUE(Exists(dir.str("moved.txt")));
    EXPECT_FALSE(Exists(dir.str("new.txt")));

    char name[OS_PATH_SIZE];
    ASSERT_EQ(OsFileGetTempName(dir.str().c_str(), name, "zrn", sizeof(name)), EOSSTS_SUCCESS);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(std::string(name).rfind(dir.str(NativePath("zrn")), 0), 0u) << name;
    // A directory that does not exist yields no name, and says so.
    EXPECT_EQ(OsFileGetTempName(dir.str("missing").c_str(), name, "zrn", sizeof(name)), EOSSTS_FAILURE);
    EXPECT_EQ(OsFileGetTempName(nullptr, name, "zrn", sizeof(name)), EOSSTS_INVALIDARG);

    fs::create_directories(fs::u8path(dir.str("tree/sub")));
    WriteFile(dir.str("tree/sub/f.txt"), "f");
    WriteFile(dir.str("tree/g.txt"), "g");
    OsFileCopyDirectory(dir.str("tree").c_str(), dir.str("flat").c_str(), false);
    EXPECT_TRUE(Exists(dir.str("flat/g.txt")));
    EXPECT_FALSE(Exists(dir.str("flat/sub")));
    OsFileCopyDirectory(dir.str("tree").c_str(), dir.str("copy").c_str(), true);
    EXPECT_EQ(testsupport::ReadFile(dir.str("copy/sub/f.txt")), "f");
}

TEST(FileOps, SetFileAccessWalksTheTreeBeforeCheckingTheAccess) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("tree/sub")));
    WriteFile(dir.str("tree/sub/f.txt"), "f");
    EXPECT_EQ(SetFileAccess(dir.str("tree").c_str(), EOSFILEACCESS_WRITE, true), EOSSTS_INVALIDARG);
    EXPECT_EQ(SetFileAccess(dir.str("missing").c_str(), EOSFILEACCESS_READ, false), EOSSTS_NOTFOUND);
    EXPECT_EQ(SetFileAccess(nullptr, EOSFILEACCESS_READ, false), EOSSTS_INVALIDARG);
    OsFileInfo info{};
    ASSERT_EQ(OsFileFindFirst(dir.str("tree/sub/f.txt").c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_EQ(info.u32OsFileAccess, static_cast<uint32_t>(EOSFILEACCESS_READWRITE));
    OsFileFindClose(&info);
    EXPECT_EQ(SetFileAccess(dir.str("tree/sub/f.txt").c_str(), EOSFILEACCESS_READ, false), EOSSTS_SUCCESS);
    ASSERT_EQ(OsFileFindFirst(dir.str("tree/sub/f.txt").c_str(), &info), EOSSTS_SUCCESS);
    EXPECT_EQ(info.u32OsFileAccess, static_cast<uint32_t>(EOSFILEACCESS_READ));
    OsFileFindClose(&info);
    EXPECT_EQ(SetFileAccess(dir.str("tree/sub/f.txt").c_str(), EOSFILEACCESS_READWRITE, false), EOSSTS_SUCCESS);
    EXPECT_EQ(OsFileWow64Redirection(1), EOSSTS_SUCCESS);
}

}  // namespace
