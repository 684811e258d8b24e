#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/system/identify.h"
#include "os/system/security.h"
#include "os/file/file.h"
#include "os/platform/path.h"
#include "os/platform/security.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool IsLinux() { return OsPathSeparator() == '/'; }

class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override { CreateSecurityTemplates("unittest"); }
    void TearDown() override { FreeSecurityTemplates(); }
};

TEST(SecurityText, TheLabelComesFromVistaOn) {
    const struct {
        int32_t ordinal;
        bool label;
    } cases[] = {{1, false}, {7, false}, {8, false}, {10, true}, {17, true}};
    for (const char* tmpl : {OS_SECURITY_DIRECTORY_TEMPLATE, OS_SECURITY_EVENT_TEMPLATE, OS_SECURITY_MUTEX_TEMPLATE}) {
        for (const auto& c : cases) {
            char text[512];
            SecurityTemplateText(tmpl, c.ordinal, text, sizeof(text));
            std::string expected = std::string(tmpl) + (c.label ? "S:(ML;OICI;NW;;;LW)" : "");
            EXPECT_EQ(std::string(text), expected) << c.ordinal;
        }
    }
}

TEST(SecurityText, EveryTemplateWithAndWithoutLabelIsAccepted) {
    for (const char* tmpl : {OS_SECURITY_DIRECTORY_TEMPLATE, OS_SECURITY_EVENT_TEMPLATE, OS_SECURITY_MUTEX_TEMPLATE}) {
        for (int32_t ordinal : {8, 10}) {
            char text[512];
            SecurityTemplateText(tmpl, ordinal, text, sizeof(text));
            void* descriptor = nullptr;
            EXPECT_TRUE(osplat::SecurityDescriptorFromText(text, &descriptor)) << text;
            osplat::SecurityDescriptorFree(descriptor);
        }
    }
    for (const char* bad : {"D:(A;OICI;SDGA;;;WD", "D:(X;;GA;;;WD)", "Q:(A;;GA;;;WD)", "D:(A;;GA;;WD)"}) {
        void* descriptor = nullptr;
        EXPECT_FALSE(osplat::SecurityDescriptorFromText(bad, &descriptor)) << bad;
        osplat::SecurityDescriptorFree(descriptor);
    }
}

TEST_F(SecurityTest, RecordsAreFilledAndZeroedAgain) {
    for (auto* record : {GetDirectorySecurityAttributes(), GetEventSecurityAttributes(), GetMutexSecurityAttributes()}) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->nLength, sizeof(osplat::SecurityAttributes));
        EXPECT_NE(record->lpSecurityDescriptor, nullptr);
        EXPECT_EQ(record->bInheritHandle, 0);
    }
    FreeSecurityTemplates();
    for (auto* record : {GetDirectorySecurityAttributes(), GetEventSecurityAttributes(), GetMutexSecurityAttributes()}) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->nLength, 0u);
        EXPECT_EQ(record->lpSecurityDescriptor, nullptr);
    }
    EXPECT_EQ(SetDirectorySecurity(".", 3), GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0) <= 7 && !IsLinux() ? EOSSTS_SUCCESS
                                                                                                    : EOSSTS_FAILURE);
}

// Everyone may read, write and delete, and new entries inherit it.
void ExpectOpenToEveryone(const std::string& a_path) {
    std::string description = osplat::SecurityDescribe(a_path.c_str());
    if (IsLinux()) {
        EXPECT_NE(description.find("mode:0777"), std::string::npos) << description;
        EXPECT_NE(description.find("default:"), std::string::npos) << description;
        EXPECT_NE(description.find("o::rwx"), std::string::npos) << description;
        return;
    }
    // Wine keeps file rights as Unix modes and reads them back as 0x1301ff.
    bool found = false;
    for (const char* entry : {"(A;OICI;FA;;;WD)", "(A;OICI;0x1f01ff;;;WD)", "(A;OICI;0x1301ff;;;WD)", "(A;OICI;SDGA;;;WD)"})
        found = found || description.find(entry) != std::string::npos;
    EXPECT_TRUE(found) << description;
}

TEST_F(SecurityTest, DirectoriesCreatedWithTheTemplateAreOpenToEveryone) {
    TempDir dir;
    std::string path = dir.str("shared/common");
    ASSERT_EQ(OsFileCreateDirectory(path.c_str(), GetDirectorySecurityAttributes()), EOSSTS_SUCCESS);
    if (!IsLinux()) {
        // Wine 8 ignores the security attributes of CreateDirectoryW, so the
        // rights cannot be read back there; SetDirectorySecurity is checked below.
        EXPECT_NE(osplat::SecurityDescribe(path.c_str()).find(";;;WD)"), std::string::npos);
        return;
    }
    ExpectOpenToEveryone(dir.str("shared"));
    ExpectOpenToEveryone(path);
    // A directory made later below inherits the rights whatever the umask.
    fs::create_directory(fs::u8path(path + "/later"));
    EXPECT_NE(osplat::SecurityDescribe((path + "/later").c_str()).find("mode:0777"), std::string::npos);
}

TEST_F(SecurityTest, SetDirectorySecurityOnlyActsOnReadWrite) {
    TempDir dir;
    std::string path = dir.str("existing");
    fs::create_directory(fs::u8path(path));
    fs::permissions(fs::u8path(path), fs::perms::owner_all);
    std::string before = osplat::SecurityDescribe(path.c_str());
    for (int32_t access : {1, 2, 4}) EXPECT_EQ(SetDirectorySecurity(path.c_str(), access), EOSSTS_SUCCESS);
    EXPECT_EQ(osplat::SecurityDescribe(path.c_str()), before);
    int32_t ordinal = GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0);
    EOSSTS eossts = SetDirectorySecurity((path + testsupport::NativePath("//")).c_str(), 3);
    if (!IsLinux() && ordinal >= 10 && eossts == EOSSTS_FAILURE)
        GTEST_SKIP() << "the system refused the integrity label (Wine 8 answers access denied)";
    EXPECT_EQ(eossts, EOSSTS_SUCCESS);
    if (IsLinux() || ordinal > 7) ExpectOpenToEveryone(path);
}

// The directory template's access list alone, applied and read back on
// every back end (Wine too, which refuses the integrity label).
TEST(SecurityApply, TheDirectoryAccessListReadsBack) {
    TempDir dir;
    std::string path = dir.str("target");
    fs::create_directory(fs::u8path(path));
    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText(OS_SECURITY_DIRECTORY_TEMPLATE, &descriptor));
    EXPECT_TRUE(osplat::SecurityApplyToPath(path.c_str(), descriptor, false));
    osplat::SecurityDescriptorFree(descriptor);
    ExpectOpenToEveryone(path);
}

TEST_F(SecurityTest, APlantedLinkIsNotGivenTheRights) {
    TempDir dir;
    fs::create_directory(fs::u8path(dir.str("outside")));
    fs::permissions(fs::u8path(dir.str("outside")), fs::perms::owner_all);
    fs::create_directory(fs::u8path(dir.str("shared")));
    fs::permissions(fs::u8path(dir.str("shared")), fs::perms::all);
    std::error_code ec;
    fs::create_directory_symlink(fs::u8path(dir.str("outside")), fs::u8path(dir.str("shared/evil")), ec);
    if (ec || !fs::is_symlink(fs::symlink_status(fs::u8path(dir.str("shared/evil")), ec)))
        GTEST_SKIP() << "this system cannot make directory links";
    std::string before = osplat::SecurityDescribe(dir.str("outside").c_str());
    EXPECT_EQ(SetDirectorySecurity(dir.str("shared/evil").c_str(), 3), EOSSTS_FAILURE);
    EXPECT_EQ(osplat::SecurityDescribe(dir.str("outside").c_str()), before);
}

}  // namespace

namespace {

// What the Linux reader makes of the SDDL forms it accepts.
TEST(SecurityText, TheLinuxReaderTurnsEntriesIntoModes) {
    if (OsPathSeparator() != '/') GTEST_SKIP() << "Linux modes only";
    const struct {
        const char* text;
        const char* mode;
        bool inherited;
    } cases[] = {
        {"D:(A;OICI;GA;;;WD)", "mode:0777", true},
        {"D:(A;;GR;;;BU)", "mode:0755", false},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)", "mode:0700", false},
        {"D:P(A;OICI;0x1F01FF;;;WD)", "mode:0777", true},
        {"D:(A;OICI;GA;;;WD)(D;;GW;;;WD)", "mode:0755", true},
        {"O:BAG:SYD:(A;CI;GRGX;;;AU)S:(ML;OICI;NW;;;LW)", "mode:0755", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        void* descriptor = nullptr;
        ASSERT_TRUE(osplat::SecurityDescriptorFromText(c.text, &descriptor)) << c.text;
        EXPECT_TRUE(osplat::SecurityApplyToPath(dir.str().c_str(), descriptor, false)) << c.text;
        osplat::SecurityDescriptorFree(descriptor);
        std::string description = osplat::SecurityDescribe(dir.str().c_str());
        EXPECT_EQ(description.rfind(c.mode, 0), 0u) << c.text << " -> " << description;
        EXPECT_EQ(description.find("default:") != std::string::npos, c.inherited) << c.text << " -> " << description;
    }
}

}  // namespace
