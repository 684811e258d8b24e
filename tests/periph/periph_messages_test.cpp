// The lines the peripheral services log on each failure, word for word.
#include <gtest/gtest.h>

#include "os/device/device.h"
#include "os/file/file.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

// Each case holds a name, a call and the log lines that call must produce; the lambda checks the
// returned status and ExpectEachLogs the lines. The object file is whole and gets the bad
// arguments, while detached has lost its implementation and gets valid ones, so one thing is wrong
// per call.
TEST(PeriphMessages, FailuresLogTheirLines) {
    LogCapture log;
    COsFile file;
    COsFile detached;
    // Kept so that the pointer can be put back at the end; until then calls on detached meet a
    // null implementation.
    COsFileImpl* impl = detached.m_posfileimpl;
    detached.m_posfileimpl = nullptr;
    // Eight bytes, the size the prompt cases pass, except the one that passes 1 and expects that
    // number back in its log line.
    char answer[8] = {};
    ExpectEachLogs(log, {
        {"write without implementation", [&] { EXPECT_EQ(detached.ConsoleWrite("x"), EOSSTS_FAILURE); },
         {"A m_posfileimpl is null..."}},
        {"write of null", [&] { EXPECT_EQ(file.ConsoleWrite(nullptr), EOSSTS_INVALIDARG); }, {"E a_szText is null..."}},
        {"prompt without implementation",
         [&] { EXPECT_EQ(detached.ConsolePrompt("", "?", answer, 8), nullptr); }, {"A m_posfileimpl is null..."}},
        {"prompt without answer", [&] { EXPECT_EQ(file.ConsolePrompt("", "?", nullptr, 8), nullptr); },
         {"E a_szAnswer is null..."}},
        {"prompt of size 1", [&] { EXPECT_EQ(file.ConsolePrompt("", "?", answer, 1), nullptr); },
         {"E a_u32Size is too small...<1>"}},
        {"print without implementation", [&] { EXPECT_EQ(detached.PrintRaw("q", "x", 1), EOSSTS_FAILURE); },
         {"A m_posfileimpl is null..."}},
        {"print without printer", [&] { EXPECT_EQ(file.PrintRaw(nullptr, "x", 1), EOSSTS_INVALIDARG); },
         {"E a_szPrinter is null..."}},
        {"print without data", [&] { EXPECT_EQ(file.PrintRaw("q", nullptr, 1), EOSSTS_INVALIDARG); },
         {"E a_pData is null..."}},
        {"sound without implementation", [&] { EXPECT_EQ(detached.PlaySoundFile("a.wav"), EOSSTS_FAILURE); },
         {"A m_posfileimpl is null..."}},
        {"sound without a name", [&] { EXPECT_EQ(file.PlaySoundFile(nullptr), EOSSTS_INVALIDARG); },
         {"E a_szSoundName is NULL..."}},
        {"protected copy without source", [&] { EXPECT_EQ(OsFileProtectedModeCopy(nullptr, "b"), EOSSTS_INVALIDARG); },
         {"A a_szFilename is null..."}},
        {"protected copy without destination",
         [&] { EXPECT_EQ(OsFileProtectedModeCopy("a", nullptr), EOSSTS_INVALIDARG); },
         {"A a_szNewFilename is NULL..."}},
    });
    // detached must be destroyed with the pointer it was built with. A failed EXPECT does not end
    // the test, so this line is still reached.
    detached.m_posfileimpl = impl;
}
