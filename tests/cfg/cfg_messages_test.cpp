// The lines the configuration store and its profiles log when a call fails,
// word for word: support staff search the log for these texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
#include "os/platform/clock.h"
#include "os/platform/path.h"
#include "os/system/security.h"
#include "tests/support/log_capture.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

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

    // A configuration file that opens but cannot be read: on Linux the
    // process's own memory file, whose first page is no memory. On Windows
    // one whose bytes another handle holds locked; Wine lets that read
    // through, so the row runs on Linux only.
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

    std::vector<MessageCase> cases = {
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
    if (locks)  // the unreadable file, see above
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const MessageCase& c) { return std::string(c.what).find("cannot be read") != std::string::npos; }),
                    cases.end());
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

// Every reason a brand root is refused, in the log's words.
TEST(CfgMessages, EachRefusedBrandRootSaysWhy) {
    TempDir appdata;  // the built-in root the store falls back to goes here
    EnvGuard guard({"ZRN_COMPANYNAMESHORT", "ZRN_APPDATADIR"});
    SetEnvVar("ZRN_APPDATADIR", appdata.str());
    const struct {
        const char* brand;
        const char* reason;
    } cases[] = {
        {"a<b", "must not contain '<', '>', '\"' or '|'"},
        {". .", "must not be only dots and blanks"},
        {"Acme.", "must not end in a dot or a blank"},
        {"com1.txt", "must not be a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)"},
    };
    LogCapture log(0);
    COsMem mem(OS_MEM_METHOD_MALLOC, 0);
    for (const auto& c : cases) {
        SetEnvVar("ZRN_COMPANYNAMESHORT", c.brand);
        size_t mark = log.Mark();
        COsCfg cfg("cfgbrand", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
        g_poslog->Configure(log.Path().c_str(), OS_LOG_APPEND, nullptr, nullptr);
        std::vector<std::string> lines = log.Since(mark, true);
        ASSERT_FALSE(lines.empty()) << c.brand;
        EXPECT_EQ(lines.front(), std::string("E brand root refused...<") + c.brand + "> <" + c.reason + ">");
    }
}

// A folder the root step cannot take (here a file stands under its name; a
// link, or another account's folder this run may not take, the same way)
// is named in the log.
TEST(CfgMessages, AFolderThatIsNotTakenIsNamed) {
    TempDir dir;
    std::ofstream(std::filesystem::u8path(dir.str("Acme"))) << "not a folder";
    LogCapture log(0);
    size_t mark = log.Mark();
    uint32_t error = 0;
    EXPECT_EQ(TakeDirectory(dir.str("Acme").c_str(), &error), EOSSTS_ACCESSDENIED);
    std::vector<std::string> lines = log.Since(mark, true);
    EXPECT_EQ(lines, (std::vector<std::string>{"E folder not taken..." + std::to_string(error) + " <" + dir.str("Acme") +
                                               ">"}));
    EXPECT_NE(error, 0u);
}

#if !defined(_WIN32)
// A log folder named by the start time that another account made ahead is
// not used, and the store says so.
TEST(CfgMessages, APlantedLogFolderIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
    TempDir appdata;
    EnvGuard guard({"ZRN_COMPANYNAMESHORT", "ZRN_APPDATADIR"});
    SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
    SetEnvVar("ZRN_APPDATADIR", appdata.str());
    const osplat::ClockOverride pinned = {INT64_C(1614589507042), 0};
    osplat::SetClockOverride(&pinned);
    LogCapture log(0);
    COsMem mem(OS_MEM_METHOD_MALLOC, 0);
    std::string folder;
    {
        COsCfg cfg("cfglog", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
        folder = cfg.m_poscfgimpl->m_szLogDirectory;
    }
    g_poslog->Configure(log.Path().c_str(), OS_LOG_APPEND, nullptr, nullptr);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    size_t mark = log.Mark();
    {
        COsCfg cfg("cfglog", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
        EXPECT_STREQ(cfg.m_poscfgimpl->m_szLogDirectory, "");
        EXPECT_STREQ(cfg.m_poscfgimpl->m_szLogFilename, "");
    }
    g_poslog->Configure(log.Path().c_str(), OS_LOG_APPEND, nullptr, nullptr);
    osplat::SetClockOverride(nullptr);
    std::vector<std::string> lines = log.Since(mark, true);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "E Log directory not ours...<" + folder + ">"), lines.end());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}
#endif
