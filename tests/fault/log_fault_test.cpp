// Log lines written while the log's open or append fails at each step: the
// lines before stay as they were, a line the disk cut short never runs into
// the next one, and the log writes again once the disk has room.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_support.h"
#include "tests/log/log_support.h"

namespace {

using logtest::AllLines;
using logtest::Prefix;

constexpr int kLines = 4;

std::string Whole(const std::string& a_message) { return Prefix("unit", 1, 'E') + a_message; }

class LogFaultTest : public logtest::LogTest {};

TEST_F(LogFaultTest, AFailedOpenOrAppendLeavesEarlierLinesAndNoLineRunningIntoTheNext) {
    for (const auto& fault : faulttest::kFileFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            const std::string path = m_dir.str("f" + std::to_string(steps.n()) + ".log");
            osplat::FaultArm(osplat::FaultMask(osplat::FaultCall::Open) | osplat::FaultMask(osplat::FaultCall::Write),
                             steps.n(), fault.error, fault.sticky);
            COsLog* log = Make(path, logtest::kNoTimes | 1);
            std::vector<std::string> before;  // the lines that went out before anything failed
            for (int i = 0; i < kLines; ++i) {
                LogPrintf(log, "unit", 1, OS_LOG_ERROR, "line %d", i);
                if (!osplat::FaultStruck()) before.push_back(Whole("line " + std::to_string(i)));
            }
            bool struck = steps.Struck();
            LogPrintf(log, "unit", 1, OS_LOG_ERROR, "after");
            m_log.reset();

            std::vector<std::string> lines = AllLines(path);
            ASSERT_FALSE(lines.empty());
            auto at = lines.begin();
            for (const auto& want : before) {
                at = std::find(at, lines.end(), want);
                EXPECT_TRUE(at != lines.end()) << "missing or out of order: " << want;
            }
            // Once the disk has room, lines go out whole again.
            EXPECT_TRUE(std::find(at, lines.end(), Whole("after")) != lines.end()) << "no whole line \"after\"";
            // Each line of ours starts a line of its own: a piece a full
            // disk left stands alone, never in front of the next line.
            for (const auto& line : lines) {
                EXPECT_EQ(line.rfind("<torn>", 0), std::string::npos) << line;
                size_t prefix = line.find(Prefix("unit", 1, 'E'));
                EXPECT_TRUE(prefix == 0 || prefix == std::string::npos) << line;
            }
            if (!struck) {
                EXPECT_EQ(before.size(), static_cast<size_t>(kLines));
                break;
            }
        }
    }
}

}  // namespace
