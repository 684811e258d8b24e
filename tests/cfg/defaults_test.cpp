#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/cfg/brand_impl.h"
#include "os/cfg/caller_impl.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "test_support.h"

namespace {

using testsupport::EnvGuard;
using testsupport::SetEnvVar;

class DefaultsTest : public ::testing::Test {
protected:
    DefaultsTest() : m_env({"ZRN_COMPANYNAMESHORT", "SANETWAIN_VERSION", "ZRN_APPDATADIR"}) {
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("SANETWAIN_VERSION", std::nullopt);
        SetEnvVar("ZRN_APPDATADIR", m_dir.str());
    }
    ~DefaultsTest() override { delete m_cfg; }
    void Build(EOSCFGENTITY a_entity = EOSCFGENTITY_APPLICATION) {
        m_cfg = new COsCfg("unittest", a_entity, nullptr, nullptr, false);
        ASSERT_NE(m_cfg->m_poscfgimpl, nullptr);
    }
    const char* Item(uint32_t s, uint32_t t) { return m_cfg->GetItem(s, t); }

    testsupport::TempDir m_dir;
    EnvGuard m_env;
    COsCfg* m_cfg = nullptr;
};

TEST_F(DefaultsTest, FixedDefaults) {
    Build();
    struct {
        uint32_t s, t;
        const char* value;
    } expected[] = {{1, 37, "0"},
                    {1, 63, "3"},
                    {1, 67, "-1"},
                    {1, 88, "WinSta0\\Default"},
                    {1, 95, "16777216"},
                    {1, 102, "1800000000"},
                    {1, 149, "1"},
                    {1, 56, ""},
                    {1, 35, "0"},
                    {1, 38, "512"},
                    {2, 165, "Tamsa Pelvor Inc."},
                    {2, 166, "Tamsa"},
                    {2, 168, "Brightfold"},
                    {2, 169, "TAMSA dOZEV Scanner"},
                    {3, 41, "false"},
                    {5, 174, ""},
                    {5, 196, ""},
                    {4, 216, ""}};
    for (const auto& e : expected) EXPECT_STREQ(Item(e.s, e.t), e.value) << e.s << "/" << e.t;
    EXPECT_STREQ(Item(1, 57), "00000000");
}

TEST_F(DefaultsTest, JpegTables) {
    Build();
    std::string ones;
    for (int i = 0; i < 64; ++i) ones += "01";
    int withValue = 0;
    for (uint32_t tag = 174; tag <= 215; ++tag) {
        std::string hex = Item(5, tag);
        if (hex.empty()) continue;
        ++withValue;
        ASSERT_EQ(hex.size(), 128u) << tag;
        ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << tag;
        if ((tag - 174) % 2 == 1) continue;
        // The luminance tables are symmetric about the diagonal; the stored
        // chrominance tables are not, and stay exactly as they are.
        auto at = [&](int row, int col) { return hex.substr(static_cast<size_t>(2 * (row * 8 + col)), 2); };
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < r; ++c) EXPECT_EQ(at(r, c), at(c, r)) << tag << " " << r << "," << c;
    }
    EXPECT_EQ(withValue, 10);
    EXPECT_EQ(std::string(Item(5, 214)), ones);
    EXPECT_EQ(std::string(Item(5, 215)), ones);
    EXPECT_STREQ(Item(5, 191),
                 "0C202020252B343F202023282E353E4A20272E3945505C6934373E4B5C70859B4D4F57657893B3D86E717A89A0C1EBFF9EA2"
                 "ACBFDBFFFFFFE5EAF7FFFFFFFFFF");
}

TEST_F(DefaultsTest, BrandFromEnvironment) {
    SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
    Build();
    EXPECT_STREQ(m_cfg->m_poscfgimpl->m_szRootDirectory, "Acme");
    EXPECT_STREQ(Item(2, 165), "Acme");
    EXPECT_STREQ(Item(2, 166), "Acme");
    EXPECT_STREQ(Item(1, 56), "Acme");
    EXPECT_STREQ(Item(2, 167), "Tamsa Pelvor Inc.");
    EXPECT_STREQ(Item(2, 168), "Brightfold");
}

TEST_F(DefaultsTest, BuiltinBrandWithoutVariableOrResource) {
    Build();
    EXPECT_STREQ(m_cfg->m_poscfgimpl->m_szRootDirectory, "zrn_tamsa");
    EXPECT_STREQ(Item(1, 56), "");
}

TEST_F(DefaultsTest, BrandDocumentTags) {
    Build();
    COsCfgImpl* impl = m_cfg->m_poscfgimpl;
    CfgBrandApplyDocument(impl, "<brand><companynameshort>tamsa</companynameshort></brand>");
    EXPECT_STREQ(impl->m_szRootDirectory, "zrn_tamsa");
    CfgBrandApplyDocument(impl, "<brand><companynameshort>Acme</companynameshort></brand>");
    EXPECT_STREQ(impl->m_szRootDirectory, "Acme");
    CfgBrandApplyDocument(impl, "<brand><companyname>Acme Corp</companyname><urlsupport>u</urlsupport></brand>");
    EXPECT_STREQ(impl->m_szProductFamily, "Ordovex");
    CfgBrandStore(impl);
    EXPECT_STREQ(Item(2, 165), "Acme Corp");
    EXPECT_STREQ(Item(2, 171), "u");
    EXPECT_STREQ(Item(1, 56), "Acme Corp");
}

TEST_F(DefaultsTest, ConfigurationFileRules) {
    Build();
    COsCfgImpl* impl = m_cfg->m_poscfgimpl;
    char text[] =
        "ForceVersion=9\r\n"              // before any section: ignored
        "[DSIDENTITY]\r\n"
        "ForceThreadAffinity=3\n"
        "ForceStartDelay = 4\n"           // a space before '=' makes another key
        "ForceMaxMsg=\t 12\r"
        ";Magic=1\n"
        "\n\n"
        "Nosuchkey=1\n"
        "[Brand]\n"
        "ProductName=Scanner X\n"
        "[nosuchsection]\n"
        "Magic=5\n"
        "[ZRN_all.ds]\n"
        "n3=too late\n";
    CfgApplyFileText(impl, text);
    EXPECT_STREQ(Item(1, 147), "0");
    EXPECT_STREQ(Item(1, 138), "3");
    EXPECT_STREQ(Item(1, 137), "0");
    EXPECT_STREQ(Item(1, 106), "12");
    EXPECT_STREQ(Item(1, 78), "0");
    EXPECT_STREQ(Item(2, 169), "Scanner X");
    EXPECT_STREQ(Item(5, 219), "too late");  // any tag is a slot in any section
}

TEST_F(DefaultsTest, SaneTwainVersionFromEnvironment) {
    SetEnvVar("SANETWAIN_VERSION", "01020304");
    Build();
    EXPECT_STREQ(Item(1, 57), "01020304");
}

TEST_F(DefaultsTest, ProgramIsIdentified) {
    Build();
    EXPECT_NE(std::string(Item(1, 150)).find("test_cfg"), std::string::npos) << Item(1, 150);
    for (uint32_t tag = 151; tag <= 162; ++tag) EXPECT_STREQ(Item(1, tag), "0") << tag;
}

TEST(CallerList, NamesAreKnownFlags) {
    int wia = 0;
    for (const OsCallerProgram* p = g_aoscallerprogram; p->szFileName; ++p) {
        EXPECT_GE(p->u32Tag, 151u);
        EXPECT_LE(p->u32Tag, 164u);
        if (p->u32Tag == 155) ++wia;
    }
    EXPECT_EQ(wia, 2);
}

}  // namespace
