// The lines the time records log when a call fails, word for word: support
// staff search the log for these texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/time/time.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::MessageCase;
using testsupport::LogCapture;

TEST(TimeMessages, EachFailureLogsItsOwnText) {
    OsTimeRecord record{2024, 5, 3, 17, 12, 30, 45, 250};
    OsTimeRecord other{2024, 5, 4, 18, 12, 30, 45, 250};
    OsTimeRecord noDate{2024, 13, 0, 40, 12, 30, 45, 250};
    char text[32] = {};
    uint64_t fileTime = 0;
    const std::vector<MessageCase> cases = {
        {"local time into nothing", [&] { EXPECT_EQ(OsTimeLocal(nullptr), EOSSTS_INVALIDARG); },
         {"E a_ptimerecord is NULL..."}},
        {"local time before 1970", [&] { EXPECT_EQ(OsTimeLocal(&record, -86400), EOSSTS_FAILURE); },
         {"E localtime failed..."}},
        {"system time into nothing", [&] { EXPECT_EQ(OsTimeSystem(nullptr), EOSSTS_INVALIDARG); },
         {"E a_ptimerecord is NULL..."}},
        {"stamp into nothing", [&] { EXPECT_EQ(OsTimeToString(&record, nullptr, 32), EOSSTS_FAILURE); },
         {"A a_szTime is null..."}},
        {"stamp into 18 bytes", [&] { EXPECT_EQ(OsTimeToString(&record, text, 18), EOSSTS_FAILURE); },
         {"A a_lTimeSize must be at least 18...18"}},
        {"stamp of nothing", [&] { EXPECT_EQ(OsTimeToString(nullptr, text, 32), EOSSTS_INVALIDARG); },
         {"E a_ptimerecord is NULL..."}},
        {"compare with nothing", [&] { EXPECT_EQ(OsTimeCompare(&record, nullptr), -1); }, {"A argument is null..."}},
        {"compare with no date", [&] { EXPECT_EQ(OsTimeCompare(&noDate, &other), -1); },
         {"E SystemTimeToFileTime failed..."}},
        {"file time of nothing", [&] { EXPECT_EQ(OsTimeToFileTime(nullptr, &fileTime), EOSSTS_INVALIDARG); },
         {"E a_ptimerecord is NULL..."}},
        {"file time of no date", [&] { EXPECT_EQ(OsTimeToFileTime(&noDate, &fileTime), EOSSTS_FAILURE); },
         {"E SystemTimeToFileTime failed..."}},
        {"record from a file time into nothing", [&] { EXPECT_EQ(OsTimeFromFileTime(0, nullptr), EOSSTS_INVALIDARG); },
         {"E a_ptimerecord is NULL..."}},
        {"record from a file time past every date",
         [&] { EXPECT_EQ(OsTimeFromFileTime(UINT64_MAX, &record), EOSSTS_FAILURE); },
         {"E FileTimeToSystemTime failed..."}},
    };

    LogCapture log;
    ExpectEachLogs(log, cases);
}
