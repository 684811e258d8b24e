// Reading, listing and writing a module file's resources, its file version,
// and the running program's own resources, on a copy of the test helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "os/include/entity.h"
#include "os/mem/mem.h"
#include "os/platform/resource.h"
#include "os/resource/resource.h"
#include "restable_support.h"
#include "test_support.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

std::string Upper(std::string a_text) {
    std::transform(a_text.begin(), a_text.end(), a_text.begin(), [](unsigned char c) { return std::toupper(c); });
    return a_text;
}

std::string Bytes(COsResource& a_osresource) {
    return std::string(static_cast<const char*>(a_osresource.GetData()), a_osresource.GetSize());
}

class Resource : public ::testing::Test {
protected:
    // A copy of the test helper program, a real module on every system.
    std::string CopyHelper(const char* a_szName) {
        std::string copy = m_dir.str(a_szName);
        std::filesystem::copy_file(std::filesystem::u8path(testsupport::ProgramPath(TEST_HELPER_EXE)),
                                   std::filesystem::u8path(copy));
        return copy;
    }

    // The names FindFirst and FindNext give, upper-cased (Windows keeps
    // resource names in upper case).
    std::set<std::string> Names(const char* a_szModule, EOSSTS* a_peosstsFirst) {
        std::set<std::string> names;
        COsResource osresource;
        char name[OS_RESOURCE_NAME_SIZE];
        EOSSTS eossts = osresource.FindFirst(a_szModule, name, sizeof(name));
        *a_peosstsFirst = eossts;
        while (eossts == EOSSTS_SUCCESS) {
            names.insert(Upper(name));
            eossts = osresource.FindNext(name, sizeof(name));
        }
        EXPECT_EQ(names.empty() ? *a_peosstsFirst : EOSSTS_NOMORENAMES, eossts);
        return names;
    }

    COsMem m_osmem{OS_MEM_METHOD_MALLOC, 1};
    TempDir m_dir;
};

}  // namespace

TEST_F(Resource, WrittenResourcesAreReadAndListed) {
    std::string module = CopyHelper("module.exe");
    EOSSTS first = EOSSTS_SUCCESS;
    EXPECT_TRUE(Names(module.c_str(), &first).empty());
    EXPECT_EQ(EOSSTS_NOMORENAMES, first);

    COsResource osresource;
    const std::string brand = "<brand>Example</brand>";
    const std::string second = "second resource";
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "BRAND", 1, static_cast<uint32_t>(brand.size()),
                                                brand.data(), false));
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "SECOND", 1, static_cast<uint32_t>(second.size()),
                                                second.data(), false));

    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "BRAND", 1));
    EXPECT_EQ(brand, Bytes(osresource));
    // Loaded twice without Unload: refused, the first resource kept.
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(module.c_str(), "SECOND", 1));
    EXPECT_EQ(brand, Bytes(osresource));
    osresource.Unload();
    EXPECT_EQ(nullptr, osresource.GetData());
    EXPECT_EQ(0u, osresource.GetSize());
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "second", 1));
    EXPECT_EQ(second, Bytes(osresource));
    osresource.Unload();
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(module.c_str(), "ABSENT", 1));
    EXPECT_EQ(nullptr, osresource.GetData());

    EXPECT_EQ((std::set<std::string>{"BRAND", "SECOND"}), Names(module.c_str(), &first));
}

TEST_F(Resource, NullDataRemovesAResource) {
    std::string module = CopyHelper("remove.exe");
    COsResource osresource;
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "FIRST", 1, 1, "1", false));
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "SECOND", 1, 1, "2", false));
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "SECOND", 1, 0, nullptr, false));
    EOSSTS first = EOSSTS_SUCCESS;
    std::set<std::string> names = Names(module.c_str(), &first);
    if (names.count("SECOND") && testsupport::GetEnvVar("WINEPREFIX"))
        GTEST_SKIP() << "Wine 8 keeps a resource that UpdateResource is asked to remove";
    EXPECT_EQ((std::set<std::string>{"FIRST"}), names);
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(module.c_str(), "SECOND", 1));
}

TEST_F(Resource, TheProgramReadsItsOwnResources) {
    std::string module = CopyHelper("self.exe");
    testsupport::RunResult before = testsupport::Run({module, "resource", "BRAND"});
    ASSERT_TRUE(before.started);
    EXPECT_EQ(3, before.exitCode);

    COsResource osresource;
    const std::string brand = "<brand>Self</brand>";
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "BRAND", 1, static_cast<uint32_t>(brand.size()),
                                                brand.data(), false));
    testsupport::RunResult after = testsupport::Run({module, "resource", "brand"});
    ASSERT_TRUE(after.started);
    EXPECT_EQ(0, after.exitCode);
    EXPECT_EQ(brand, after.out);
}

// The package version is the "VERSION" raw-data text of the program, at
// most 31 bytes of it.
TEST_F(Resource, PackageVersionOfTheProgram) {
    std::string module = CopyHelper("package.exe");
    testsupport::RunResult none = testsupport::Run({module, "package"});
    ASSERT_TRUE(none.started);
    EXPECT_EQ(3, none.exitCode);

    COsResource osresource;
    const std::string text = "4.46.1.2" + std::string(40, 'x');
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "VERSION", 1, static_cast<uint32_t>(text.size()),
                                                text.data(), false));
    testsupport::RunResult after = testsupport::Run({module, "package"});
    ASSERT_TRUE(after.started);
    EXPECT_EQ(0, after.exitCode);
    EXPECT_EQ(text.substr(0, 31), after.out);
}

TEST_F(Resource, FileVersionOfAModuleFile) {
    std::string module = CopyHelper("version.exe");
    // Linux keeps the file version as text in the table; on Windows the
    // helper carries a version resource of 1.2.3.4 and this blob is only
    // one more raw-data resource.
    COsResource osresource;
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), "FILEVERSION", 1, 7, "1.2.3.4", false));

    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "VERSION", 1));
    EXPECT_STREQ("1.2.3.4", static_cast<const char*>(osresource.GetData()));
    EXPECT_EQ(0u, osresource.GetSize());
    osresource.Unload();

    // The program reads its own version the same way.
    testsupport::RunResult run = testsupport::Run({module, "fileversion"});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("00010002 00030004", run.out);

    // The type does not matter for the version read; elsewhere it does.
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(module.c_str(), "VERSION", 2));
    osresource.Unload();
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(module.c_str(), "FILEVERSION", 2));
    EXPECT_EQ(nullptr, osresource.GetData());
}

TEST_F(Resource, VersionOfAFileWithoutOneIsEmpty) {
    std::string file = m_dir.str("plain.bin");
    restest::WriteBytes(file, "no version here");
    COsResource osresource;
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Load(file.c_str(), "VERSION", 1));
    ASSERT_NE(nullptr, osresource.GetData());
    EXPECT_STREQ("", static_cast<const char*>(osresource.GetData()));
    EXPECT_EQ(0u, osresource.GetSize());
}

TEST_F(Resource, CallingRules) {
    COsResource osresource;
    char name[OS_RESOURCE_NAME_SIZE];
    EXPECT_EQ(EOSSTS_FAILURE, osresource.FindNext(name, sizeof(name)));
    EXPECT_EQ(EOSSTS_INVALIDARG, osresource.Load(nullptr, nullptr, 1));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(nullptr, "BRAND", 2));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(OS_RESOURCE_LOCAL, "NO SUCH RESOURCE", 1));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(m_dir.str("missing.exe").c_str(), "BRAND", 1));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.FindFirst(m_dir.str("missing.exe").c_str(), name, sizeof(name)));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Update(m_dir.str("x").c_str(), "BRAND", 2, 1, "x", false));

    // A front without implementation fails every operation.
    COsResourceImpl* impl = osresource.m_posresourceimpl;
    osresource.m_posresourceimpl = nullptr;
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(nullptr, "BRAND", 1));
    EXPECT_EQ(nullptr, osresource.GetData());
    EXPECT_EQ(0u, osresource.GetSize());
    EXPECT_EQ(EOSSTS_FAILURE, osresource.FindFirst(nullptr, name, sizeof(name)));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.FindNext(name, sizeof(name)));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Update("x", "BRAND", 1, 1, "x", true));
    osresource.Unload();
    osresource.FindClose();
    osresource.m_posresourceimpl = impl;
}

TEST_F(Resource, TheRunningTestHasNoResources) {
    char buffer[16];
    uint32_t size = 99;
    EXPECT_FALSE(ResourceLoadLocal("BRAND", buffer, sizeof(buffer), &size));
    EXPECT_EQ(0u, size);
}

TEST_F(Resource, TheNameListIsBounded) {
    // PE resources may have long names, the appended table 31 characters at
    // most and 62 entries.
    const bool pe = osplat::ResSystemUpdateAvailable();
    const size_t length = pe ? 60 : 31;
    const int count = pe ? 80 : 62;
    std::string module = CopyHelper("names.exe");
    std::set<std::string> written;
    COsResource osresource;
    for (int i = 0; i < count; ++i) {
        std::string name = "N" + std::to_string(i);
        name += std::string(length - name.size(), 'X');
        ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), name.c_str(), 1, 1, "x", false)) << name;
        written.insert(name);
    }
    std::string longname(70, 'L');
    if (pe) {
        ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(module.c_str(), longname.c_str(), 1, 1, "x", false));
    }

    EOSSTS first = EOSSTS_SUCCESS;
    std::set<std::string> names = Names(module.c_str(), &first);
    size_t bytes = 0;
    for (const std::string& name : names) {
        EXPECT_EQ(1u, written.count(name)) << name;
        bytes += name.size() + 1;
    }
    EXPECT_LT(bytes, OS_RESOURCE_NAMELIST_SIZE);
    if (pe) {
        EXPECT_EQ(0u, names.count(longname));
        EXPECT_EQ(OS_RESOURCE_NAMELIST_SIZE / (length + 1), names.size());
    } else {
        EXPECT_EQ(written, names);
    }
}
