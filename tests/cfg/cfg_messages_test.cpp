// The lines the configuration store and its profiles log when a call fails,
// word for word: support staff search the log for these texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "os/cfg/caller_impl.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/path.h"
#include "tests/support/log_capture.h"

using testsupport::EnvGuard;
using testsupport::ExpectEachLogs;
using testsupport::MessageCase;
using testsupport::LogCapture;
using testsupport::SetEnvVar;
using testsupport::TempDir;

TEST(CfgMessages, EachFailureLogsItsOwnText) {
    EnvGuard guard({"ZRN_COMPANYNAMESHORT"});
    SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
    LogCapture log(0);
    COsMem mem(OS_MEM_METHOD_MALLOC, 0);  // profiles live in tracked memory
    COsCfg cfg("cfgmsg", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    COsCfg empty("cfgmsgempty", EOSCFGENTITY_NONE, nullptr, nullptr, false);
    delete empty.m_poscfgimpl;
    empty.m_poscfgimpl = nullptr;
    // The store moved the log to its own file: bring it back to the capture,
    // appending, so the lines read so far stay where they are.
    g_poslog->Configure(log.Path().c_str(), OS_LOG_APPEND, nullptr, nullptr);

    TempDir dir;
    const std::string profile = dir.str("p.ini");
    std::ofstream(std::filesystem::u8path(profile)) << "[s]\nk=v\n";
    const std::string big(140000, 'x');  // more than a profile holds
    const std::string unread = dir.str("unread.ini");
    char out[16];

    // A configuration file that opens but cannot be read: on Windows one
    // whose bytes another handle holds locked; on Linux, where locks only
    // advise, the process's own memory file, whose first page is no memory.
    std::ofstream(std::filesystem::u8path(unread)) << "[Main]\nDebug=1\n";
    const bool locks = osplat::OsPathSeparator() == '\\';
    const std::string unreadable = locks ? unread : "/proc/self/mem";
    COsFile holder;
    if (locks) {
        ASSERT_EQ(holder.Open(unread.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ,
                              EOSFILESHARE_READWRITE),
                  EOSSTS_SUCCESS);
        ASSERT_EQ(holder.Lock(0, 100, 0), EOSSTS_SUCCESS);
    }
    auto loadUnreadable = [&] {
        COsCfgImpl* impl = cfg.m_poscfgimpl;
        std::string saved = impl->m_szSharedConfigFilename;
        std::snprintf(impl->m_szSharedConfigFilename, sizeof(impl->m_szSharedConfigFilename), "%s", unreadable.c_str());
        std::vector<char> buffer(4096);
        EXPECT_EQ(CfgLoadFile(impl, buffer.data(), buffer.size()), EOSSTS_FAILURE);
        std::snprintf(impl->m_szSharedConfigFilename, sizeof(impl->m_szSharedConfigFilename), "%s", saved.c_str());
    };
    const std::string unheld = dir.str("unheld.ini");

    const std::vector<MessageCase> cases = {
        {"a front without its store", [&] { EXPECT_EQ(empty.SetDefaults(), EOSSTS_FAILURE); },
         {"A m_poscfgimpl is null..."}},
        {"a profile read without a store",
         [&] { EXPECT_EQ(empty.ProfileGetString(profile.c_str(), "s", "k", out, sizeof(out)), EOSSTS_FAILURE); },
         {"A m_poscfgimpl is null..."}},
        {"the root status without a store", [&] { EXPECT_EQ(empty.GetRootStatus(nullptr, 0), EOSSTS_FAILURE); },
         {"A m_poscfgimpl is null..."}},
        {"an empty key set in a section",
         [&] { EXPECT_EQ(cfg.ProfileSetString(profile.c_str(), "s", "", "v"), EOSSTS_FAILURE); },
         {"E bad key...<" + profile + ">"}},
        {"an empty key deleted from a section",
         [&] { EXPECT_EQ(cfg.ProfileDeleteKey(profile.c_str(), "s", ""), EOSSTS_FAILURE); },
         {"E bad key...<" + profile + ">"}},
        {"a value too big for the profile",
         [&] { EXPECT_EQ(cfg.ProfileSetString(profile.c_str(), "s", "k", big.c_str()), EOSSTS_FAILURE); },
         {"E profile is full...<" + profile + ">"}},
        {"a configuration file that cannot be read", loadUnreadable, {"E ReadFile failed...<" + unreadable + ">"}},
        // Only a profile the table holds can be written.
        {"a profile written that was never read",
         [&] { EXPECT_EQ(cfg.ProfileWrite(unheld.c_str()), EOSSTS_FAILURE); },
         {"E s_aoscfgprofile is full...sorry...<" + unheld + ">"}},
    };
    ExpectEachLogs(log, cases, true);
}

// A brand root from the environment that is not one plain name is refused
// in the log's words, and the built-in root is used instead.
TEST(CfgMessages, ARefusedBrandRootSaysWhy) {
    EnvGuard guard({"ZRN_COMPANYNAMESHORT"});
    SetEnvVar("ZRN_COMPANYNAMESHORT", "../out");
    LogCapture log(0);
    COsMem mem(OS_MEM_METHOD_MALLOC, 0);
    size_t mark = log.Mark();
    COsCfg cfg("cfgbrand", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    std::vector<std::string> lines = log.Since(mark, true);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "E brand root refused...<../out> <must not contain '/', '\\' or ':'>");
}
