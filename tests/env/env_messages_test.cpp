// The lines the environment and registry reads log when a call fails, word
// for word: support staff search the log for these texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os/platform/registry.h"
#include "os/system/env.h"
#include "os/system/registry.h"
#include "tests/support/log_capture.h"

using testsupport::EnvGuard;
using testsupport::ExpectEachLogs;
using testsupport::MessageCase;
using testsupport::LogCapture;
using testsupport::SetEnvVar;
using testsupport::TempDir;

TEST(EnvMessages, EachFailureLogsItsOwnText) {
    EnvGuard guard({"ZRN_MSGTEST", "ZRN_MSGUNSET", "ZRN_REGISTRYDIR"});
    TempDir registry;
    SetEnvVar("ZRN_REGISTRYDIR", registry.str());
    SetEnvVar("ZRN_MSGTEST", std::string(40, 'v'));
    SetEnvVar("ZRN_MSGUNSET", std::nullopt);
    ASSERT_TRUE(osplat::RegistryWriteString(osplat::RegistryHive::CurrentUser, "Software\\ZrnMsgTest", nullptr, "d"));
    char value[64] = {};
    const char* none = nullptr;
    const std::vector<MessageCase> cases = {
        {"read without a name", [&] { EXPECT_EQ(GetEnv(nullptr, nullptr, 32, value), EOSSTS_INVALIDARG); },
         {"E a_szEnvName is null"}},
        {"read of an empty name", [&] { EXPECT_EQ(GetEnv("", nullptr, 32, value), EOSSTS_INVALIDARG); },
         {"E a_szEnvName is empty"}},
        {"read into nothing", [&] { EXPECT_EQ(GetEnv("ZRN_MSGTEST", nullptr, 32, nullptr), EOSSTS_INVALIDARG); },
         {"E a_szValue is null...<ZRN_MSGTEST>"}},
        {"read into one byte", [&] { EXPECT_EQ(GetEnv("ZRN_MSGTEST", "0", 1, value), EOSSTS_INVALIDARG); },
         {"E a_sizetBytes <= 1...<ZRN_MSGTEST> 1"}},
        {"read of a value too long", [&] { EXPECT_EQ(GetEnv("ZRN_MSGTEST", nullptr, 32, value), EOSSTS_BUFFERTOOSMALL); },
         {"E GetEnv error, buffer too small...<ZRN_MSGTEST> (41 > 32)"}},
        {"wide read of a value too long",
         [&] { EXPECT_EQ(GetEnv("ZRN_MSGTEST", nullptr, 32, value, true), EOSSTS_BUFFERTOOSMALL); },
         {"E GetEnv error, buffer too small...<ZRN_MSGTEST> (41 > 32)"}},
        {"default too long", [&] { EXPECT_EQ(GetEnv("ZRN_MSGUNSET", "abcdef", 4, value), EOSSTS_BUFFERTOOSMALL); },
         {"E GetEnv error...<ZRN_MSGUNSET> <abcdef> 4"}},
        {"boolean without a name", [&] { EXPECT_EQ(GetEnvBool(nullptr, 1), 0); }, {"A a_szEnvName is null..."}},
        {"boolean of another word",
         [&] {
             SetEnvVar("ZRN_MSGUNSET", "yes");
             EXPECT_EQ(GetEnvBool("ZRN_MSGUNSET", 1), 1);
             SetEnvVar("ZRN_MSGUNSET", std::nullopt);
         },
         {"A unrecognized value...<yes>, returning default...1"}},
        {"number without a name", [&] { EXPECT_EQ(GetEnvInt(nullptr, 5), 0); }, {"A a_szEnvName is null..."}},
        {"presence without a name", [&] { EXPECT_EQ(IsEnvMissing(nullptr), 1); }, {"A a_szEnvName is null..."}},
        {"write without a name", [&] { EXPECT_EQ(SetEnv(none, "x"), EOSSTS_INVALIDARG); }, {"E SetEnv bad arg..."}},
        {"wide write without a name", [&] { EXPECT_EQ(SetEnvWide(none, "x"), EOSSTS_INVALIDARG); },
         {"E SetEnv bad arg..."}},
        {"registry without a key",
         [&] { EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, nullptr, value, 64, false), EOSSTS_INVALIDARG); },
         {"E bad a_szKey..."}},
        {"registry into nothing",
         [&] { EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "a\\b", nullptr, 64, false), EOSSTS_INVALIDARG); },
         {"E bad a_szBuffer..."}},
        {"registry of another hive",
         [&] {
             EXPECT_EQ(RegistryGetString(static_cast<EOSCFGREGISTRY>(3), "a\\b", value, 64, false), EOSSTS_INVALIDARG);
         },
         {"E bad a_eoscfgregistry...3"}},
        {"registry key that is not there",
         [&] {
             EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software/NoSuchKeyZrn/v", value, 64, false),
                       EOSSTS_INVALIDARG);
         },
         {". RegOpenKeyEx failed...2 <Software\\NoSuchKeyZrn>"}},
        {"registry value that is not there",
         [&] {
             EXPECT_EQ(RegistryGetString(EOSCFGREGISTRY_CURRENTUSER, "Software\\ZrnMsgTest\\Absent", value, 64, false),
                       EOSSTS_INVALIDARG);
         },
         {". RegQueryValueEx failed...2 <Software\\ZrnMsgTest> <Absent>"}},
    };

    LogCapture log;
    ExpectEachLogs(log, cases);
}
