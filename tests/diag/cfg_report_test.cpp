// The configuration report: where it goes, what it holds, and that it never
// writes through a planted link nor keeps an older report's tail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <cstring>
#include <string>

#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/mem/mem.h"
#include "os/platform/osversion.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SetEnvVar;

// Writes configuration reports into temporary folders and reads them back to check their name,
// contents, access rights and error codes. The fixture sets the environment first, and Build then
// makes the single store that a test fills through SetItem before it calls WriteConfigReport.
// Store and memory object are held by raw pointers and freed by the destructor, the store first.
// The six variables are process-wide state, so each one set in the constructor is also named to
// the guard.
class CfgReportTest : public ::testing::Test {
protected:
    CfgReportTest()
        : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_SHGETFOLDERPATH", "ZRN_OVERRIDEINI", "ZRN_OSCFGDIR",
                 "ZRN_TESTREPORT"}) {
        SetEnvVar("ZRN_APPDATADIR", m_appdata.str());
        SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
        SetEnvVar("ZRN_SHGETFOLDERPATH", std::nullopt);
        SetEnvVar("ZRN_OVERRIDEINI", std::nullopt);
        // The dump variable overrides the folder passed to WriteConfigReport and changes the file
        // name. A value inherited from the machine would move the report away from the place where
        // the other tests look for it.
        SetEnvVar("ZRN_OSCFGDIR", std::nullopt);
        SetEnvVar("ZRN_TESTREPORT", "hello");
    }
    // This body runs before the members are destroyed, so both objects go while the temporary
    // folders and the environment guard still exist. Without a Build the store pointer is null,
    // and deleting it does nothing.
    ~CfgReportTest() override {
        delete m_cfg;
        delete m_mem;
    }
    // Replaces the current store, so a pointer kept from an earlier call dangles afterwards. The
    // fixture remains the owner of what is returned, and callers must not delete it.
    COsCfg* Build(EOSCFGENTITY a_entity = EOSCFGENTITY_APPLICATION) {
        delete m_cfg;
        m_cfg = new COsCfg("brevane", a_entity, nullptr, nullptr, false);
        return m_cfg;
    }
    std::string Out(const std::string& a_name = "") const { return m_out.str(a_name); }

    testsupport::TempDir m_appdata;
    testsupport::TempDir m_out;
    testsupport::EnvGuard m_env;
    COsMem* m_mem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    COsCfg* m_cfg = nullptr;
};

TEST_F(CfgReportTest, PathFollowsTheEntityAndTheDumpVariable) {
    // The same item is set for both entities, so only the entity can explain the two names:
    // zrnoscfg.txt for the application, zrnoscfg_abc.txt for the utility.
    Build()->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "abc");
    EXPECT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(Out("zrnoscfg.txt"))));

    Build(EOSCFGENTITY_UTILITY)->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "abc");
    EXPECT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(Out("zrnoscfg_abc.txt"))));

    testsupport::TempDir dump;
    // The store already exists when the variable is set, so the check passes only if the variable
    // is consulted at the time of writing. The Out() argument is still given and must lose against
    // it.
    SetEnvVar("ZRN_OSCFGDIR", dump.str());
    EXPECT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    int found = 0;
    for (const auto& entry : fs::directory_iterator(dump.path())) {
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), std::regex("zrnoscfg_\\d{17}\\.txt")))
            << entry.path();
        ++found;
    }
    // Without this count an empty folder would pass, as the loop above would then check nothing.
    EXPECT_EQ(found, 1);
}

TEST_F(CfgReportTest, LogDirectoryIsTheDefaultAndItIsCreated) {
    // The store keeps the pointer, not a copy.
    static std::string s_logs;
    // The fixture deletes the store after the test body has ended, when a local string would
    // already be gone. The value is assigned apart from the declaration because a static is
    // initialised once, while a repeated run has a new folder.
    s_logs = m_out.str("made/logs");
    Build()->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, s_logs.c_str());
    // With no argument the log directory item decides. Neither "made" nor "made/logs" exists yet,
    // so both levels have to be created.
    EXPECT_EQ(m_cfg->WriteConfigReport(), EOSSTS_SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(testsupport::NativePath(Out("made/logs/zrnoscfg.txt")))));
}

TEST_F(CfgReportTest, PartsInOrderWithTheirFixedTexts) {
    // Tag 62 is listed by number, in hexadecimal with six digits: 62 is 3 * 16 + 14, hence
    // 0x00003e. Tags 216 and 215 below are listed by name, as the first size (N00) and the last
    // quantization table (CBCR_100).
    Build()->SetItem(OS_CFGSECTION_MAIN, 62, "sixty-two");
    m_cfg->SetItem(OS_CFGSECTION_SUPPORTEDSIZES, 216, "A4");
    m_cfg->SetItem(OS_CFGSECTION_ZRN_ALL, 215, "q100");
    ASSERT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    const std::string text = testsupport::ReadFile(Out("zrnoscfg.txt"));

    const char* const inOrder[] = {
        "\r\n*** Environmentals ***************************************\r\n\r\n",
        "ZRN_TESTREPORT=hello\r\n",
        "\r\n*** CFG Info *********************************************\r\n\r\nOS_CFGINFO_OS_BUILDSTRING.............",
        "\r\nOS_CFGINFO_MEM_LOAD...................",
        "\r\nOS_CFGINFO_CPU_VENDORSTRING...........",
        "\r\n*** OS Library Items *************************************\r\n\r\nOS_CFGSECTION_MAIN\r\n",
        "0x00003e                                         <sixty-two>\r\n",
        "\r\nOS_CFGSECTION_SUPPORTEDSIZES\r\nN00                                              <A4>\r\n",
        "N50                                              <>\r\n",
        "\r\nOS_CFGSECTION_ZRN_ALL\r\nOS_CFGTAG_JPEGQUANTIZATION_Y_00                  <>\r\n"
        "OS_CFGTAG_JPEGQUANTIZATION_CBCR_00               <>\r\nOS_CFGTAG_JPEGQUANTIZATION_Y_05                  <>\r\n",
        "OS_CFGTAG_JPEGQUANTIZATION_CBCR_100              <q100>\r\n",
        "\r\n*** There are no local items ************************\r\n",
        "\r\n*** Directories *************************************\r\n\r\n---\r\nm_szSystemDirectory                 = <",
        "m_szProductName                     = <",
    };
    size_t at = 0;
    // Each search starts behind the previous match, so a piece that is present but too early fails
    // as well. The assertion has to stop the test, because the next start is computed from the
    // position found.
    for (const char* piece : inOrder) {
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + std::strlen(piece);
    }
    // The closing text is eight characters long: one for the bracket, two for each of the two line
    // ends, three for the dashes.
    EXPECT_EQ(text.rfind(">\r\n---\r\n"), text.size() - 8);
    EXPECT_EQ(text.find("\r\n*** Environmentals"), 0u);
    // 172 main tags, 51 sizes, 42 quantization tables.
    size_t items = 0;
    // Counts rows by their ending ">\r\n", beginning at the first section so that the CFG Info
    // rows stay out. The directory rows end the same way but lie behind "*** There", where the
    // loop stops; npos is not below that position either, so running out of matches also ends it.
    for (size_t p = text.find("OS_CFGSECTION_MAIN"); (p = text.find(">\r\n", p + 1)) < text.find("*** There");) ++items;
    EXPECT_EQ(items, 172u + 51u + 42u);
}

TEST_F(CfgReportTest, ShorterReportLeavesNoTailOfTheOlderOne) {
    // The old file holds 1 << 20, that is 1048576, bytes of X, far more than a report needs. Its
    // stream sits in a block of its own so that it is flushed and closed before the report is
    // written.
    Build();
    { std::ofstream(fs::u8path(Out("zrnoscfg.txt")), std::ios::binary) << std::string(1 << 20, 'X'); }
    ASSERT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    const std::string text = testsupport::ReadFile(Out("zrnoscfg.txt"));
    // Five in a row are looked for, since a single X may well occur in a genuine report.
    EXPECT_EQ(text.find('X' + std::string("XXXX")), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "---\r\n");
}

TEST_F(CfgReportTest, NewReportIsTheOwnersAlone) {
    if (*osplat::OsFamilyName() == '\0') GTEST_SKIP() << "Windows: the rights are an access list";
    Build();
    ASSERT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_SUCCESS);
    auto perms = fs::status(fs::u8path(Out("zrnoscfg.txt"))).permissions();
    // Only the group and other bits are masked out and compared; the owner's own rights are left
    // open.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(CfgReportTest, LinkPlantedAtTheReportPathIsRefused) {
    const std::string target = m_appdata.str("precious.txt");
    { std::ofstream(target, std::ios::binary) << "precious"; }
    std::error_code ec;
    fs::permissions(m_out.path(), fs::perms::all, ec);
    // This call overwrites ec, so a failure to widen the folder's rights is ignored and the skip
    // below depends on the link alone.
    fs::create_symlink(target, Out("zrnoscfg.txt"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    Build();
    // The refusal must reach the caller as a status, and the file behind the link, which lies in
    // another folder, must keep its contents.
    EXPECT_EQ(m_cfg->WriteConfigReport(Out().c_str()), EOSSTS_CANNOTCREATE);
    EXPECT_EQ(testsupport::ReadFile(target), "precious");
}

TEST_F(CfgReportTest, FailureMessages) {
    Build();
    { std::ofstream(fs::u8path(Out("file")), std::ios::binary) << "x"; }
    fs::create_directory(fs::u8path(Out("dir")));
    // A directory takes the report's own name, so the folder exists but the file cannot be opened.
    // The plain file made above serves the other case: no folder can be created beneath it.
    fs::create_directory(fs::u8path(Out("dir/zrnoscfg.txt")));
    const std::string underFile = testsupport::NativePath(Out("file/sub"));
    const std::string onDirectory = testsupport::NativePath(Out("dir/zrnoscfg.txt"));
    COsCfg empty("x", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    COsCfgImpl* impl = empty.m_poscfgimpl;
    // Detaching the implementation gives a front whose pointer is null, which the last case needs.
    // The pointer is saved first and put back at the end.
    empty.m_poscfgimpl = nullptr;
    // After the stores: making one reconfigures the process's log.
    testsupport::LogCapture log;
    testsupport::ExpectEachLogs(
        log,
        {
            {"directory cannot be made",
             [&] { EXPECT_EQ(m_cfg->WriteConfigReport(underFile.c_str()), EOSSTS_CANNOTCREATE); },
             {"E Error creating...<" + underFile + ">"}},
            {"file cannot be opened",
             [&] { EXPECT_EQ(m_cfg->WriteConfigReport(testsupport::NativePath(Out("dir")).c_str()), EOSSTS_CANNOTCREATE); },
             {"E Error creating...<" + onDirectory + ">"}},
            {"no folder: not the file system's root",
             [&] { EXPECT_EQ(m_cfg->WriteConfigReport(""), EOSSTS_CANNOTCREATE); },
             {"E Error creating...<>"}},
            {"front without implementation",
             [&] { EXPECT_EQ(empty.WriteConfigReport(Out().c_str()), EOSSTS_FAILURE); },
             {"A m_poscfgimpl is null..."}},
        },
        true);
    // Has to happen before the object goes out of scope, so that its destructor finds it as it was
    // built.
    empty.m_poscfgimpl = impl;
}

}  // namespace
