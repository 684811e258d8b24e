// The lines the resource service logs when a call fails, word for word:
// support staff search the log for these texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "os/platform/resource.h"
#include "os/resource/resource.h"
#include "tests/support/log_capture.h"

using testsupport::LinesMatch;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::WithoutMemoryTraces;

namespace {

struct Case {
    const char* what;
    bool detached;  // run without an implementation
    std::function<void(COsResource&)> call;
    std::vector<std::string> lines;  // "<letter> <message>", in order
};

}  // namespace

TEST(ResourceMessages, EachFailureLogsItsOwnText) {
    COsMem osmem(OS_MEM_METHOD_MALLOC, 1);
    TempDir dir;
    const std::string plain = dir.str("plain.bin"), missing = dir.str("missing.exe"), full = dir.str("full.bin");
    std::ofstream(std::filesystem::u8path(plain), std::ios::binary) << "base";
    std::ofstream(std::filesystem::u8path(full), std::ios::binary) << "base";
    const std::string longName(OS_RESOURCE_TABLENAME_MAX + 1, 'N');
    // Where the system has its own resource update, a missing file fails there.
    const std::vector<std::string> systemUpdateOfMissing =
        osplat::ResSystemUpdateAvailable()
            ? std::vector<std::string>{". BeginUpdateResource failed...<" + missing + ">"}
            : std::vector<std::string>{". CreateFileW failed...257 0xc0000000 0x3 0x3 0x80 <" + missing + ">",
                                       "E osfileBinary.Open...<" + missing + ">"};
    char name[OS_RESOURCE_NAME_SIZE];
    const Case cases[] = {
        {"load while loaded", false,
         [&](COsResource& r) {
             ASSERT_EQ(r.Load(plain.c_str(), "VERSION", 1), EOSSTS_SUCCESS);
             EXPECT_EQ(r.Load(plain.c_str(), "VERSION", 1), EOSSTS_FAILURE);
         },
         {"A this osresource is already in use..."}},
        {"load without a name", false, [&](COsResource& r) { EXPECT_EQ(r.Load(nullptr, nullptr, 1), EOSSTS_INVALIDARG); },
         {"A a_szResourceName is NULL..."}},
        {"load of another type", false, [&](COsResource& r) { EXPECT_EQ(r.Load(nullptr, "BRAND", 2), EOSSTS_FAILURE); },
         {"A Unrecognized resource type: 2"}},
        {"load of a missing resource", false,
         [&](COsResource& r) { EXPECT_EQ(r.Load(OS_RESOURCE_LOCAL, "NOSUCH", 1), EOSSTS_FAILURE); },
         {". FindResource failed...<NOSUCH>"}},
        {"next before first", false, [&](COsResource& r) { EXPECT_EQ(r.FindNext(name, sizeof(name)), EOSSTS_FAILURE); },
         {"E must call FindFirst first..."}},
        {"names of a missing module", false,
         [&](COsResource& r) { EXPECT_EQ(r.FindFirst(missing.c_str(), name, sizeof(name)), EOSSTS_FAILURE); },
         {"E LoadLibraryEx failed...<" + missing + ">"}},
        {"names without a memory service", false,
         [&](COsResource& r) {
             g_posmem = nullptr;
             EXPECT_EQ(r.FindFirst(nullptr, name, sizeof(name)), EOSSTS_FAILURE);
             g_posmem = &osmem;
         },
         {"E mem>>> m_posmemimpl is null...", "A OsMemAlloc failed..."}},
        {"update of another type", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(plain.c_str(), "X", 2, 1, "x", true), EOSSTS_FAILURE); },
         {"E Unrecognized resource type: 2"}},
        {"update of no file", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(nullptr, "X", 1, 1, "x", true), EOSSTS_INVALIDARG); },
         {"E a_szFilename is NULL..."}},
        {"update of no name", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(plain.c_str(), nullptr, 1, 1, "x", true), EOSSTS_INVALIDARG); },
         {"E a_szResourceName is NULL..."}},
        {"update of a missing file", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(missing.c_str(), "X", 1, 1, "x", false), EOSSTS_FAILURE); },
         systemUpdateOfMissing},
        {"table update of a missing file", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(missing.c_str(), "X", 1, 1, "x", true), EOSSTS_FAILURE); },
         {". CreateFileW failed...257 0xc0000000 0x3 0x3 0x80 <" + missing + ">",
          "E osfileBinary.Open...<" + missing + ">"}},
        {"table update with a name too long", false,
         [&](COsResource& r) { EXPECT_EQ(r.Update(plain.c_str(), longName.c_str(), 1, 1, "x", true), EOSSTS_INVALIDARG); },
         {"E a_szResourceName too long...<" + longName + ">"}},
        {"table update with every entry taken", false,
         [&](COsResource& r) {
             for (int i = 0; i < 62; ++i)
                 ASSERT_EQ(r.Update(full.c_str(), ("R" + std::to_string(i)).c_str(), 1, 1, "x", true), EOSSTS_SUCCESS);
             EXPECT_EQ(r.Update(full.c_str(), "ONEMORE", 1, 1, "x", true), EOSSTS_FAILURE);
         },
         {"E no free slots..."}},
        {"load without implementation", true,
         [&](COsResource& r) { EXPECT_EQ(r.Load(nullptr, "BRAND", 1), EOSSTS_FAILURE); },
         {"A m_posresourceimpl is null..."}},
        {"data without implementation", true, [&](COsResource& r) { EXPECT_EQ(r.GetData(), nullptr); },
         {"A m_posresourceimpl is null..."}},
        {"update without implementation", true,
         [&](COsResource& r) { EXPECT_EQ(r.Update(plain.c_str(), "X", 1, 1, "x", true), EOSSTS_FAILURE); },
         {"A m_posresourceimpl is null..."}},
    };

    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COsResource osresource;
        COsResourceImpl* impl = osresource.m_posresourceimpl;
        if (c.detached) osresource.m_posresourceimpl = nullptr;
        size_t mark = log.Mark();
        c.call(osresource);
        osresource.m_posresourceimpl = impl;
        EXPECT_TRUE(LinesMatch(WithoutMemoryTraces(log.Since(mark)), c.lines));
    }
}
