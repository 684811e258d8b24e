#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/file/file.h"
#include "os/mem/mem.h"
#include "test_support.h"

namespace {

// A store built directly, without the rest of the layer.
class CfgStoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_cfg = new COsCfg("unittest", EOSCFGENTITY_APPLICATION, m_arguments.c_str(), nullptr, false); }
    void TearDown() override { delete m_cfg; }

    std::string m_arguments;
    COsCfg* m_cfg = nullptr;
};

TEST_F(CfgStoreTest, BecomesTheProcessStoreAndLeavesIt) {
    EXPECT_EQ(g_poscfg, m_cfg);
    ASSERT_NE(m_cfg->m_poscfgimpl, nullptr);
    EXPECT_EQ(m_cfg->m_poscfgimpl->m_eoscfgentity, EOSCFGENTITY_APPLICATION);
    EXPECT_STREQ(m_cfg->m_poscfgimpl->m_szFudge, "unittest");
    // The defaults resolved the layout and made the log directory.
    EXPECT_EQ(m_cfg->m_poscfgimpl->m_eosstsLogDirectory, EOSSTS_SUCCESS);
    delete m_cfg;
    m_cfg = nullptr;
    EXPECT_EQ(g_poscfg, nullptr);
}

TEST_F(CfgStoreTest, OutOfRangeReadsAreEmptyNeverNull) {
    const uint32_t pairs[][2] = {{0, 13}, {6, 13}, {1, 0}, {1, 267}, {1000, 5}, {5, 1000}, {1001, 1001}, {UINT32_MAX, UINT32_MAX}};
    for (const auto& p : pairs) {
        const char* value = m_cfg->GetItem(p[0], p[1]);
        ASSERT_NE(value, nullptr) << p[0] << "," << p[1];
        EXPECT_STREQ(value, "") << p[0] << "," << p[1];
    }
}

TEST_F(CfgStoreTest, SetItemStoresThePointerWithinBounds) {
    static const char value[] = "v";
    EXPECT_EQ(m_cfg->SetItem(5, 266, value), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->GetItem(5, 266), value);
    EXPECT_EQ(m_cfg->SetItem(1, 1, value), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->GetItem(1, 1), value);

    EXPECT_EQ(m_cfg->SetItem(1, 267, value), EOSSTS_INVALIDARG);
    EXPECT_EQ(m_cfg->SetItem(0, 1, value), EOSSTS_INVALIDARG);
    EXPECT_EQ(m_cfg->SetItem(6, 1, value), EOSSTS_INVALIDARG);
    EXPECT_EQ(m_cfg->SetItem(1001, 1001, value), EOSSTS_INVALIDARG);  // no local data

    EXPECT_EQ(m_cfg->SetItem(2, 170, nullptr), EOSSTS_SUCCESS);
    EXPECT_STREQ(m_cfg->GetItem(2, 170), "");
}

TEST_F(CfgStoreTest, NameLookupIgnoresLetterCase) {
    static const char value[] = "root";
    m_cfg->SetItem(1, 13, value);
    EXPECT_EQ(m_cfg->GetItemByName("dsIdentity", "UserRootDirectory"), value);
    EXPECT_EQ(m_cfg->GetItemByName("dsidentity", "userrootdirectory"), value);
    EXPECT_EQ(m_cfg->GetItemByName("DSIDENTITY", "USERROOTDIRECTORY"), value);
    EXPECT_STREQ(m_cfg->GetItemByName("nosuchsection", "UserRootDirectory"), "");
    EXPECT_STREQ(m_cfg->GetItemByName("dsIdentity", "nosuchtag"), "");
}

TEST_F(CfgStoreTest, SharedDesktopNameYieldsTagSix) {
    static const char six[] = "six";
    static const char seven[] = "seven";
    m_cfg->SetItem(1, 6, six);
    m_cfg->SetItem(1, 7, seven);
    EXPECT_EQ(m_cfg->GetItemByName("dsIdentity", "DesktopDirectory"), six);
}

std::string FileTempDirectory() {
    char directory[OS_PATH_SIZE] = "unchanged";
    EXPECT_EQ(OsFileGetTempDirectory(directory, sizeof(directory)), EOSSTS_SUCCESS);
    return directory;
}

// The file service gives the process store's temporary directory, and none once the store is gone.
TEST_F(CfgStoreTest, TheFileServiceFollowsTheTemporaryDirectory) {
    EXPECT_EQ(FileTempDirectory(), m_cfg->m_poscfgimpl->m_szTmpDirectory);
    static char moved[OS_PATH_SIZE];
    std::snprintf(moved, sizeof(moved), "%s", m_cfg->m_poscfgimpl->m_szLogDirectory);
    m_cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY, moved);
    EXPECT_EQ(FileTempDirectory(), moved);
    {
        COsCfg newer("newer", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
        m_cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY, nullptr);  // not the process store now
        EXPECT_EQ(FileTempDirectory(), newer.m_poscfgimpl->m_szTmpDirectory);
    }
    EXPECT_EQ(FileTempDirectory(), "");
    delete m_cfg;
    m_cfg = nullptr;
    EXPECT_EQ(FileTempDirectory(), "");
}

TEST(CfgTagTable, HoldsEveryNameOnce) {
    int count = 0;
    bool seen[OS_CFGTAG_LAST + 1] = {};
    for (const OsCfgName* entry = g_aoscfgtag; entry->u32Number; ++entry) {
        ++count;
        ASSERT_LE(entry->u32Number, OS_CFGTAG_LAST);
        EXPECT_FALSE(seen[entry->u32Number]) << entry->u32Number;
        seen[entry->u32Number] = true;
    }
    EXPECT_EQ(count, 264);
    EXPECT_FALSE(seen[62]);
    EXPECT_FALSE(seen[173]);
}

TEST(CfgTagTable, SpotChecks) {
    struct Expected {
        const char* section;
        const char* tag;
        uint32_t s;
        uint32_t t;
    } expected[] = {{"ZRN_ALL.DS", "JpegQuantization_Y_0", 5, 174},
                    {"ZRN_ALL.DS", "JpegQuantization_CbCr_100", 5, 215},
                    {"SupportedSizes", "N0", 4, 216},
                    {"SupportedSizes", "n50", 4, 266},
                    {"Brand", "MacMfgIdentity", 2, 172},
                    {"dsIdentity", "CONST.INI.SHARED", 1, 31},
                    {"dsIdentity", "ForceUsbReset", 1, 149},
                    {"dsIdentity", "ForceThreadAffinity", 1, 138},
                    {"Simulation", "simallowsmallerbwres", 3, 47}};
    COsCfg cfg("names", EOSCFGENTITY_NONE, nullptr, nullptr, false);
    for (const auto& e : expected) {
        static const char marker[] = "marker";
        cfg.SetItem(e.s, e.t, marker);
        EXPECT_EQ(cfg.GetItemByName(e.section, e.tag), marker) << e.tag;
        cfg.SetItem(e.s, e.t, nullptr);
    }
}

// A host with two local sections and three local tags.
const OsCfgName kLocalSections[] = {{"HostA", 1001}, {"HostB", 1002}, {nullptr, 1000}};
const OsCfgName kLocalTags[] = {{"One", 1001}, {"Two", 1002}, {"Three", 1003}, {nullptr, 1000}};
const char* kLocalData[3 * 4] = {};

std::string LocalArguments(bool a_withData) {
    char text[256];
    std::snprintf(text, sizeof(text), "<arguments><cfgsectionptr>0x%" PRIxPTR "</cfgsectionptr><cfgtagptr>%" PRIxPTR
                  "</cfgtagptr>",
                  reinterpret_cast<uintptr_t>(kLocalSections), reinterpret_cast<uintptr_t>(kLocalTags));
    std::string doc = text;
    if (a_withData) {
        std::snprintf(text, sizeof(text), "<cfgdataptr>0X%" PRIXPTR "</cfgdataptr>", reinterpret_cast<uintptr_t>(kLocalData));
        doc += text;
    }
    return doc + "</arguments>";
}

class CfgLocalItemsTest : public CfgStoreTest {
protected:
    void SetUp() override {
        kLocalData[2 * 4 + 3] = "host value";  // (1002, 1003)
        m_arguments = LocalArguments(true);
        CfgStoreTest::SetUp();
    }
};

TEST_F(CfgLocalItemsTest, ReadsTheHostTables) {
    EXPECT_EQ(m_cfg->m_poscfgimpl->m_i32LocalSections, 3);
    EXPECT_EQ(m_cfg->m_poscfgimpl->m_i32LocalTags, 4);
    EXPECT_STREQ(m_cfg->GetItem(1002, 1003), "host value");
    EXPECT_STREQ(m_cfg->GetItem(1003, 1001), "");
    EXPECT_STREQ(m_cfg->GetItem(1002, 1004), "");
    EXPECT_STREQ(m_cfg->GetItem(1001, 5), "");
    EXPECT_STREQ(m_cfg->GetItemByName("hostb", "THREE"), "host value");

    static const char written[] = "written";
    EXPECT_EQ(m_cfg->SetItem(1001, 1002, written), EOSSTS_SUCCESS);
    EXPECT_STREQ(m_cfg->GetItem(1001, 1002), "written");
    EXPECT_EQ(m_cfg->SetItem(1003, 1001, written), EOSSTS_INVALIDARG);
    kLocalData[1 * 4 + 2] = nullptr;
}

class CfgLocalItemsWithoutDataTest : public CfgStoreTest {
protected:
    void SetUp() override {
        m_arguments = LocalArguments(false);
        CfgStoreTest::SetUp();
    }
};

TEST_F(CfgLocalItemsWithoutDataTest, MissingDataPointerMeansNoLocalItems) {
    COsCfgImpl* impl = m_cfg->m_poscfgimpl;
    EXPECT_EQ(impl->m_i32LocalSections, 0);
    EXPECT_EQ(impl->m_i32LocalTags, 0);
    EXPECT_EQ(impl->m_plocalsection, nullptr);
    EXPECT_EQ(impl->m_plocaltag, nullptr);
    EXPECT_EQ(impl->m_ppszLocalData, nullptr);
    EXPECT_STREQ(m_cfg->GetItem(1002, 1003), "");
}

TEST(CfgFront, WithoutImplementationFailsAsDocumented) {
    COsCfg cfg("front", EOSCFGENTITY_NONE, nullptr, nullptr, false);
    delete cfg.m_poscfgimpl;
    cfg.m_poscfgimpl = nullptr;
    EXPECT_EQ(cfg.GetItem(1, 13), nullptr);
    EXPECT_EQ(cfg.GetItemByName("dsIdentity", "UserRootDirectory"), nullptr);
    EXPECT_EQ(cfg.SetItem(1, 13, "x"), EOSSTS_FAILURE);
    EXPECT_EQ(cfg.GetEnvList(), nullptr);
    EXPECT_EQ(cfg.SetDefaults(), EOSSTS_FAILURE);
}

// The environment list is built in virtual blocks of the memory service and
// made read-only: a write into it faults.
TEST(CfgEnvList, IsReadOnlyOnceBuilt) {
    testsupport::EnvGuard env({"ZRN_ENVLISTPROBE"});
    testsupport::SetEnvVar("ZRN_ENVLISTPROBE", "v=1");
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    COsCfg cfg("envlist", EOSCFGENTITY_NONE, nullptr, nullptr, false);
    const OsEnvPair* pairs = cfg.GetEnvList();
    ASSERT_NE(pairs, nullptr);
    const OsEnvPair* probe = pairs;
    while (probe->szName && std::string(probe->szName) != "ZRN_ENVLISTPROBE") ++probe;
    ASSERT_NE(probe->szName, nullptr);
    EXPECT_STREQ(probe->szValue, "v=1");
    for (const void* block : {static_cast<const void*>(cfg.m_poscfgimpl->m_pszEnvBlock), static_cast<const void*>(pairs)}) {
        const OsMemEntry* entry = mem.Manage(block, nullptr, nullptr, EOSMEMTRACKER_FINDADDRESS);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_eosmemtype, EOSMEMTYPE_VIRTUAL);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(const_cast<char*>(probe->szValue)[0] = 'x', "");
    // A new list replaces the read-only one.
    EXPECT_NE(cfg.GetEnvList(), nullptr);
}

}  // namespace
