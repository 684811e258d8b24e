#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/system/env.h"
#include "os/system/registry.h"
#include "os/platform/registry.h"
#include "test_support.h"

namespace {

using testsupport::EnvGuard;
using testsupport::SetEnvVar;

TEST(GetEnv, BufferRules) {
    EnvGuard guard({"ZRN_TEST_ENV"});
    char buffer[64];
    SetEnvVar("ZRN_TEST_ENV", std::nullopt);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", "0", 32, buffer), EOSSTS_SUCCESS);
    EXPECT_STREQ(buffer, "0");
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", "0", 1, buffer), EOSSTS_INVALIDARG);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 32, buffer), EOSSTS_SUCCESS);
    EXPECT_STREQ(buffer, "");
    // The default and its terminator must fit.
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", "abcd", 4, buffer), EOSSTS_BUFFERTOOSMALL);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", "abcd", 5, buffer), EOSSTS_SUCCESS);

    std::string forty(40, 'x');
    SetEnvVar("ZRN_TEST_ENV", forty);
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 32, buffer), EOSSTS_BUFFERTOOSMALL);
    EXPECT_EQ(buffer[32], '#');  // nothing written past the given size
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 41, buffer), EOSSTS_SUCCESS);
    EXPECT_EQ(std::string(buffer), forty);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 40, buffer, true), EOSSTS_BUFFERTOOSMALL);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 41, buffer, true), EOSSTS_SUCCESS);

    EXPECT_EQ(GetEnv(nullptr, nullptr, 32, buffer), EOSSTS_INVALIDARG);
    EXPECT_EQ(GetEnv("", nullptr, 32, buffer), EOSSTS_INVALIDARG);
    EXPECT_EQ(GetEnv("ZRN_TEST_ENV", nullptr, 32, nullptr), EOSSTS_INVALIDARG);
}

TEST(GetEnv, TypedReads) {
    EnvGuard guard({"ZRN_TEST_ENV"});
    struct {
        const char* value;
        int deflt;
        int expected;
    } bools[] = {{"TRUE", 0, 1}, {"true", 0, 1}, {"1", 0, 1}, {"False", 1, 0}, {"0", 1, 0}, {"yes", 1, 1}, {"yes", 0, 0},
                 {nullptr, 1, 1}, {nullptr, 0, 0}};
    for (const auto& b : bools) {
        SetEnvVar("ZRN_TEST_ENV", b.value ? std::optional<std::string>(b.value) : std::nullopt);
        EXPECT_EQ(GetEnvBool("ZRN_TEST_ENV", b.deflt), b.expected) << (b.value ? b.value : "(unset)");
    }
    SetEnvVar("ZRN_TEST_ENV", std::nullopt);
    EXPECT_EQ(GetEnvInt("ZRN_TEST_ENV", 7), 7);
    EXPECT_EQ(IsEnvMissing("ZRN_TEST_ENV"), 1);
    SetEnvVar("ZRN_TEST_ENV", "12abc");
    EXPECT_EQ(GetEnvInt("ZRN_TEST_ENV", 7), 12);
    SetEnvVar("ZRN_TEST_ENV", std::string(40, '9'));
    EXPECT_EQ(IsEnvMissing("ZRN_TEST_ENV"), 0);
    EXPECT_EQ(GetEnvInt(nullptr, 7), 0);
    EXPECT_EQ(GetEnvBool(nullptr, 1), 0);
    EXPECT_EQ(IsEnvMissing(nullptr), 1);
}

TEST(SetEnv, SetAndRemove) {
    EnvGuard guard({"ZRN_TEST_ENV"});
    EXPECT_EQ(SetEnv("ZRN_TEST_ENV", "v"), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::GetEnvVar("ZRN_TEST_ENV"), "v");
    EXPECT_EQ(SetEnvWide("ZRN_TEST_ENV", "w\xC3\xA9"), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::GetEnvVar("ZRN_TEST_ENV"), "w\xC3\xA9");
    EXPECT_EQ(SetEnv("ZRN_TEST_ENV", nullptr), EOSSTS_SUCCESS);
    EXPECT_FALSE(testsupport::GetEnvVar("ZRN_TEST_ENV").has_value());
    EXPECT_EQ(SetEnv(nullptr, "v"), EOSSTS_INVALIDARG);
}

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : m_env({"ZRN_REGISTRYDIR"}) { SetEnvVar("ZRN_REGISTRYDIR", m_dir.str()); }
    testsupport::TempDir m_dir;
    EnvGuard m_env;
};

TEST_F(RegistryTest, ReadsValuesAndDefaultValues) {
    ASSERT_TRUE(osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, "Software\\ZrnTest\\Acme", "Path", "D:\\t"));
    ASSERT_TRUE(osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, "Software\\ZrnTest\\Acme", nullptr, "dflt"));
    char buffer[64];
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software/ZrnTest/Acme/Path", buffer, sizeof(buffer), false),
              EOSSTS_SUCCESS);
    EXPECT_STREQ(buffer, "D:\\t");
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "software\\zrntest\\ACME\\path", buffer, sizeof(buffer), false),
              EOSSTS_SUCCESS);
    EXPECT_STREQ(buffer, "D:\\t");
    // Kept slashes are part of the key's name: no such key.
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software/ZrnTest/Acme/Path", buffer, sizeof(buffer), true),
              EOSSTS_INVALIDARG);
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software\\ZrnTest\\Acme\\", buffer, sizeof(buffer), false),
              EOSSTS_SUCCESS);
    EXPECT_STREQ(buffer, "dflt");
    // Too small: refused, never cut or overrun.
    char small[5] = "####";
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software\\ZrnTest\\Acme\\Path", small, 4, false),
              EOSSTS_INVALIDARG);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(small[4], '\0');
}

// A key cut to fit its buffer would name another key: refused instead.
TEST_F(RegistryTest, AKeyPathTooLongIsRefusedNotCut) {
    std::string key = "Software\\" + std::string(255 - 9, 'k');  // exactly what a 255-character cut leaves
    ASSERT_TRUE(osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, key.c_str(), nullptr, "other key"));
    char buffer[64] = "#";
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, (key + "\\Value").c_str(), buffer, sizeof(buffer), false),
              EOSSTS_INVALIDARG);
    EXPECT_STREQ(buffer, "");
}

TEST_F(RegistryTest, Failures) {
    char buffer[16];
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software\\NoSuchKeyZrn\\x", buffer, sizeof(buffer), false),
              EOSSTS_INVALIDARG);
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, nullptr, buffer, sizeof(buffer), false), EOSSTS_INVALIDARG);
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "a\\b", nullptr, 16, false), EOSSTS_INVALIDARG);
    EXPECT_EQ(RegistryGetString(static_cast<EOSCFGREGISTRY>(3), "a\\b", buffer, sizeof(buffer), false), EOSSTS_INVALIDARG);
    EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "..\\..\\etc\\passwd", buffer, sizeof(buffer), false),
              EOSSTS_INVALIDARG);
}

}  // namespace
