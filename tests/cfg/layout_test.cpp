#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/resource/resource.h"
#include "os/time/time.h"
#include "os/platform/process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvGuard;
using testsupport::NativePath;
using testsupport::SetEnvVar;

// A store built for a program named by a_unique, with the machine-wide folder
// in a temporary folder and the brand Acme.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest()
        : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_SHGETFOLDERPATH", "ZRN_OVERRIDEINI"}) {
        SetEnvVar("ZRN_APPDATADIR", m_appdata.str());
        SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
        SetEnvVar("ZRN_SHGETFOLDERPATH", std::nullopt);
        SetEnvVar("ZRN_OVERRIDEINI", std::nullopt);
    }
    ~LayoutTest() override {
        delete m_cfg;
        delete m_mem;
        if (!m_override.empty()) fs::remove(fs::u8path(m_override));
    }
    COsCfgImpl* Build(const char* a_unique = "brevane", EOSCFGENTITY a_entity = EOSCFGENTITY_APPLICATION,
                      const OsCfgStartup& a_startup = {}) {
        delete m_cfg;
        m_cfg = new COsCfg(a_unique, a_entity, nullptr, nullptr, false, a_startup);
        return m_cfg->m_poscfgimpl;
    }
    // The appdata folder joined with a relative path written with '/'.
    std::string At(const std::string& a_relative) { return NativePath(m_appdata.str() + "/" + a_relative); }
    // The override file sits beside the running program.
    void WriteOverride(const std::string& a_text) {
        std::string module;
        osplat::ModulePath(module);
        fs::path path = fs::u8path(module);
        path.replace_extension();
        auto stem = path.u8string();
        m_override = std::string(stem.begin(), stem.end()) + "_override.ini";
        std::ofstream(fs::u8path(m_override)) << a_text;
    }
    static std::string WithoutDrive(const std::string& a_path) {
        return a_path.size() > 1 && a_path[1] == ':' ? a_path.substr(2) : a_path;
    }

    testsupport::TempDir m_appdata;
    EnvGuard m_env;
    COsMem* m_mem = new COsMem(OS_MEM_METHOD_MALLOC, 1);  // profiles live in tracked memory
    COsCfg* m_cfg = nullptr;
    std::string m_override;
};

TEST_F(LayoutTest, ApplicationUnderTheBrandRoot) {
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_szRootWriteableDirectory), At("Acme"));
    EXPECT_EQ(std::string(p->m_szSharedRootWriteableDirectory), At("Acme"));
    EXPECT_EQ(std::string(p->m_szRootCommonDirectory), At("Acme/common"));
    EXPECT_EQ(std::string(p->m_szUserRootDirectory), At("Acme/brevane"));
    EXPECT_EQ(std::string(p->m_szCommonDirectory), At("Acme/brevane/common"));
    EXPECT_EQ(std::string(p->m_szUserDirectory), At("Acme/brevane/brevane"));
    EXPECT_EQ(std::string(p->m_szLogDirectory), At("Acme/brevane/brevane/log." + std::string(p->m_szLogTimeStamp)));
    EXPECT_EQ(std::string(p->m_szConfigFilename), At("Acme/brevane/brevane/brevane.ini"));
    EXPECT_EQ(std::string(p->m_szLogFilename), std::string(p->m_szLogDirectory) + NativePath("/brevane.log"));
    EXPECT_EQ(std::string(p->m_szTmpDirectory), std::string(p->m_szLogDirectory) + NativePath("/tmp"));
    EXPECT_EQ(std::string(p->m_szSharedDeviceDirectory), At("Acme/brevane/device"));
    EXPECT_STREQ(p->m_szModelDirectory, "brevane");
    EXPECT_STREQ(p->m_szModelDirectoryReal, "brevane");
    EXPECT_EQ(m_cfg->GetItem(1, 13), p->m_szUserRootDirectory);
    for (const char* made : {"Acme/common", "Acme/brevane/common", "Acme/brevane/brevane"})
        EXPECT_TRUE(fs::is_directory(fs::u8path(At(made)))) << made;
    EXPECT_TRUE(fs::is_directory(fs::u8path(p->m_szLogDirectory)));
    EXPECT_EQ(p->m_eosstsLogDirectory, EOSSTS_SUCCESS);
}

// The brand root from the environment passes the same check as the
// utility's argument: anything but one plain name falls back to the
// built-in root, so nothing is made outside the machine folder.
TEST_F(LayoutTest, AnInheritedBrandRootThatIsNotOnePlainNameFallsBack) {
    for (const char* brand : {"../out", "a/b", "..", "a\\b", "c:x", "a*"}) {
        SetEnvVar("ZRN_COMPANYNAMESHORT", brand);
        COsCfgImpl* p = Build();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->m_szRootWriteableDirectory), At("zrn_tamsa")) << brand;
        EXPECT_EQ(m_cfg->GetRootStatus(nullptr, 0), EOSSTS_SUCCESS) << brand;
    }
    EXPECT_FALSE(fs::exists(m_appdata.path().parent_path() / "out"));
}

TEST_F(LayoutTest, InheritedRootTakesTheWriteableTreeButNotTheShared) {
    const std::string inherited = At("inherited");
    OsCfgStartup startup;
    startup.szInheritedRootPath = inherited.c_str();
    COsCfgImpl* p = Build("brevane", EOSCFGENTITY_APPLICATION, startup);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_szRootWriteableDirectory), inherited);
    EXPECT_EQ(std::string(p->m_szUserDirectory), At("inherited/brevane/brevane"));
    EXPECT_EQ(std::string(p->m_szSharedRootWriteableDirectory), At("Acme"));
}

TEST_F(LayoutTest, OverrideFileMovesTheWriteableRoot) {
    testsupport::TempDir other;
    WriteOverride("[main]\nroot=" + other.str() + "\n");
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_szRootWriteableDirectory), other.str() + WithoutDrive(At("Acme")));
    EXPECT_EQ(std::string(p->m_szSharedRootWriteableDirectory), At("Acme"));
    EXPECT_EQ(testsupport::GetEnvVar("ZRN_OVERRIDEINI"), other.str());
    // An override root puts the user's files beside the program's.
    EXPECT_EQ(std::string(p->m_szDesktopDirectory), other.str() + WithoutDrive(At("Acme/brevane/userfiles")));
}

TEST_F(LayoutTest, ShellFolderOverrideMakesSharedEqualOwn) {
    testsupport::TempDir other;
    SetEnvVar("ZRN_SHGETFOLDERPATH", other.str());
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    std::string root = other.str() + WithoutDrive(At("Acme"));
    EXPECT_EQ(std::string(p->m_szRootWriteableDirectory), root);
    EXPECT_STREQ(p->m_szSharedRootWriteableDirectory, p->m_szRootWriteableDirectory);
    EXPECT_STREQ(p->m_szSharedUserRootDirectory, p->m_szUserRootDirectory);
    EXPECT_STREQ(p->m_szSharedCommonDirectory, p->m_szCommonDirectory);
    EXPECT_STREQ(p->m_szSharedConfigFilename, p->m_szConfigFilename);
    EXPECT_STREQ(p->m_szSharedDeviceDirectory, p->m_szCommonDirectory);
}

TEST(LayoutQuery, FolderAndParentOfTheModule) {
    char folder[64], parent[64];
    ASSERT_EQ(CfgQueryFolders("c:\\drv\\acme\\lib", folder, sizeof(folder), parent, sizeof(parent)), EOSSTS_SUCCESS);
    EXPECT_STREQ(folder, "acme");
    EXPECT_STREQ(parent, "drv");
    ASSERT_EQ(CfgQueryFolders("/opt/drv/acme/bin/", folder, sizeof(folder), parent, sizeof(parent)), EOSSTS_SUCCESS);
    EXPECT_STREQ(folder, "bin");
    EXPECT_STREQ(parent, "acme");
    EXPECT_EQ(CfgQueryFolders("noslash", folder, sizeof(folder), nullptr, 0), EOSSTS_FAILURE);
}

TEST_F(LayoutTest, UniqueNameZrnUsesTwainAndConstIni) {
    COsCfgImpl* p = Build("zrn");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_szUserDirectory), At("Acme/zrn/twain"));
    EXPECT_EQ(std::string(p->m_szConfigFilename), At("Acme/zrn/twain/const.ini"));
}

TEST_F(LayoutTest, SharedConstIniAndItsTextTwin) {
    fs::create_directories(fs::u8path(At("Acme/brevane/brevane")));
    std::ofstream(fs::u8path(At("Acme/brevane/brevane/const.ini.txt"))) << "[dsIdentity]\nForceMaxMsg=77\n";
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_szConfigFilename), At("Acme/brevane/brevane/const.ini.txt"));
    EXPECT_EQ(std::string(p->m_szSharedConfigFilename), At("Acme/brevane/brevane/const.ini.txt"));
    EXPECT_STREQ(m_cfg->GetItem(1, 106), "77");  // the defaults read it

    std::ofstream(fs::u8path(At("Acme/brevane/brevane/const.ini"))) << "[dsIdentity]\nForceMaxMsg=88\n";
    p = Build();
    EXPECT_EQ(std::string(p->m_szConfigFilename), At("Acme/brevane/brevane/const.ini"));
    EXPECT_STREQ(m_cfg->GetItem(1, 106), "88");
}

TEST_F(LayoutTest, ConfigurationFileOverridesButNotTheDirectories) {
    fs::create_directories(fs::u8path(At("Acme/brevane/brevane")));
    std::ofstream(fs::u8path(At("Acme/brevane/brevane/brevane.ini")))
        << "[dsIdentity]\r\nUserRootDirectory=/elsewhere\r\nVersion.MinorNum=7\r\n[Brand]\r\nProductName=X\r\n";
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_cfg->GetItem(1, 13), p->m_szUserRootDirectory);
    EXPECT_STREQ(m_cfg->GetItem(1, 49), "7");
    EXPECT_EQ(p->m_u8VersionOverridden, 1);
    EXPECT_STREQ(m_cfg->GetItem(2, 169), "X");
    // The overridden version comes from the tags.
    EXPECT_STREQ(m_cfg->GetVersionString(false), "00070000");
    EXPECT_STREQ(m_cfg->GetVersionString(true), "0.7");
}

TEST_F(LayoutTest, VersionStringWithoutPackageVersionFallsBackToTheTags) {
    OsVersionBlock version = {{"01", "02", "03", "04", "00", "00", "0000"}};
    delete m_cfg;
    m_cfg = new COsCfg("brevane", EOSCFGENTITY_APPLICATION, nullptr, &version, false);
    ASSERT_NE(m_cfg->m_poscfgimpl, nullptr);
    EXPECT_EQ(m_cfg->m_poscfgimpl->m_u8VersionOverridden, 0);
    ASSERT_EQ(GetPackageVersion(), nullptr);  // the test program carries none
    EXPECT_STREQ(m_cfg->GetVersionString(false), "01020304");
    EXPECT_STREQ(m_cfg->GetVersionString(true), "1.2.3.4");
    m_cfg->SetItem(1, 50, "0x10");  // automatic base
    EXPECT_STREQ(m_cfg->GetVersionString(false), "01021604");
    EXPECT_STREQ(m_cfg->GetVersionString(true), "1.2.16.4");
}

TEST_F(LayoutTest, UtilityPlacesItselfByItsLogFile) {
    // The log file names the instance: four folders up from it is "mdl".
    const std::string logFolder = At("owner/mdl/dare/log/tool_x");
    const std::string logFile = logFolder + NativePath("/tool_x_mdl.log");
    COsLog log("tool_x", logFile.c_str(), 0, "");
    struct {
        EOSCFGENTITY entity;
        std::string setupFolder;
    } cases[] = {{EOSCFGENTITY_UTILITY, At("Acme/mdl/tool")}, {EOSCFGENTITY_APPUTILITY, logFolder}};
    for (const auto& c : cases) {
        COsCfgImpl* p = Build("tool_x", c.entity);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->m_szUserRootDirectory), At("Acme/mdl")) << c.entity;
        EXPECT_EQ(std::string(p->m_szCommonDirectory), At("Acme/mdl/tool")) << c.entity;
        EXPECT_EQ(std::string(p->m_szSharedCommonDirectory), At("Acme/mdl/tool")) << c.entity;
        EXPECT_EQ(std::string(p->m_szUserDirectory), logFolder) << c.entity;
        EXPECT_STREQ(p->m_szSharedUserDirectory, "(not valid)") << c.entity;
        EXPECT_EQ(std::string(p->m_szLogDirectory), logFolder) << c.entity;
        EXPECT_EQ(std::string(p->m_szLogFilename), logFile) << c.entity;
        EXPECT_EQ(std::string(p->m_szFwDirectory), At("owner/mdl/dare/log/firmware/")) << c.entity;
        EXPECT_EQ(std::string(p->m_szConfigFilename), At("Acme/mdl/tool/tool_x.ini")) << c.entity;
        EXPECT_STREQ(p->m_szModelDirectory, "mdl") << c.entity;
        EXPECT_EQ(std::string(m_cfg->GetItem(1, 33)), c.setupFolder + NativePath("/setup001.ini")) << c.entity;
        EXPECT_TRUE(fs::is_directory(fs::u8path(At("Acme/mdl/tool")))) << c.entity;
    }
    delete m_cfg;
    m_cfg = nullptr;
}

TEST_F(LayoutTest, UtilityWithoutALogFileCannotPlaceItself) {
    COsCfgImpl* p = Build("tool_x", EOSCFGENTITY_UTILITY);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(m_cfg->GetItem(1, 13), "");
    EXPECT_STREQ(p->m_szUserRootDirectory, "");
}

}  // namespace

namespace {

// Five older log directories beside the store's own.
class LogCleanTest : public LayoutTest {
protected:
    void SetUp() override {
        m_p = Build();
        ASSERT_NE(m_p, nullptr);
        for (int i = 1; i <= 5; ++i) {
            std::string dir = At("Acme/brevane/brevane/log.2020010100000000" + std::to_string(i));
            fs::create_directories(fs::u8path(dir));
            std::ofstream(fs::u8path(dir + NativePath("/old.log"))) << "old";
            Age(dir);
        }
    }
    // Sets a directory's last-write time to now minus a_i64Seconds, through
    // the file object (the runtime library cannot touch directories on Windows).
    static void Age(const std::string& a_dir, int64_t a_i64Seconds = 3600) {
        OsTimeRecord now = {};
        OsTimeSystem(&now);
        uint64_t fileTime = 0;
        OsTimeToFileTime(&now, &fileTime);
        OsTimeRecord then = {};
        OsTimeFromFileTime(fileTime - static_cast<uint64_t>(a_i64Seconds) * 10000000ULL, &then);
        COsFile dir;
        ASSERT_EQ(dir.Open(a_dir.c_str(), EOSFILEOPEN_DIRECTORY, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE),
                  EOSSTS_SUCCESS);
        ASSERT_EQ(dir.SetFileTimes(&then, &then), EOSSTS_SUCCESS);
    }
    std::set<int> Remaining() {
        std::set<int> left;
        for (int i = 1; i <= 5; ++i)
            if (fs::exists(fs::u8path(At("Acme/brevane/brevane/log.2020010100000000" + std::to_string(i))))) left.insert(i);
        return left;
    }
    COsCfgImpl* m_p = nullptr;
};

TEST_F(LogCleanTest, KeepsTheNewestAsConfigured) {
    m_cfg->SetItem(1, 63, "3");
    CfgCleanOldLogDirectories(m_p);
    EXPECT_EQ(Remaining(), (std::set<int>{3, 4, 5}));
    EXPECT_TRUE(fs::is_directory(fs::u8path(m_p->m_szLogDirectory)));
    // The store now holds its own directory's lock file.
    ASSERT_NE(m_p->m_posfileLogLock, nullptr);
    EXPECT_TRUE(fs::exists(fs::u8path(std::string(m_p->m_szLogDirectory) + NativePath("/log.lock"))));
}

TEST_F(LogCleanTest, AnEnabledLogKeepsTwoMore) {
    m_cfg->SetItem(1, 63, "3");
    m_cfg->SetItem(1, 35, "1");
    CfgCleanOldLogDirectories(m_p);
    EXPECT_EQ(Remaining(), (std::set<int>{1, 2, 3, 4, 5}));
}

TEST_F(LogCleanTest, MinusOneTouchesNothingAndZeroKeepsNothing) {
    m_cfg->SetItem(1, 63, "-1");
    CfgCleanOldLogDirectories(m_p);
    EXPECT_EQ(Remaining(), (std::set<int>{1, 2, 3, 4, 5}));
    m_cfg->SetItem(1, 63, "0");
    CfgCleanOldLogDirectories(m_p);
    EXPECT_EQ(Remaining(), (std::set<int>{}));
}

TEST_F(LogCleanTest, YoungAndLockedDirectoriesStay) {
    m_cfg->SetItem(1, 63, "0x1");  // automatic base
    Age(At("Acme/brevane/brevane/log.20200101000000002"), 0);
    std::string lockDir = At("Acme/brevane/brevane/log.20200101000000001");
    COsFile holder;
    ASSERT_EQ(holder.Open((lockDir + NativePath("/log.lock")).c_str(), EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE,
                          EOSFILESHARE_EXCLUSIVE),
              EOSSTS_SUCCESS);
    Age(lockDir);
    CfgCleanOldLogDirectories(m_p);
    // 5 is the newest and kept by count; 2 is too young; 1 is in use.
    EXPECT_EQ(Remaining(), (std::set<int>{1, 2, 5}));
}

}  // namespace

namespace {

TEST_F(LayoutTest, TooLongMachineFolderFailsInsteadOfFallingBack) {
    SetEnvVar("ZRN_APPDATADIR", "/" + std::string(300, 'a'));
    COsCfgImpl* p = Build();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(m_cfg->GetItem(1, 13), "");
    EXPECT_STREQ(p->m_szRootWriteableDirectory, "");
}

}  // namespace
