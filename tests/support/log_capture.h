// A process log written into a temporary folder, for tests that check the
// lines a service logs when something fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

class COsLog;

namespace testsupport {

// One logged line taken apart: the unit, the source line, the level letter
// (E error, A assertion, P process, '.' any other) and the message.
struct LoggedLine {
    std::string unit;
    int line = 0;
    char letter = '.';
    std::string text;
};

// True for the lines of the session header (the session line and the
// system, OS, application and module lines).
bool IsHeaderLine(const std::string& a_line);

// Makes itself the process's log for its lifetime. Debug 0 still writes the
// error and assertion lines, and only those.
class LogCapture {
public:
    explicit LogCapture(uint32_t a_u32Debug = 1);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line but the header's, in order.
    std::vector<LoggedLine> All() const;
    // A mark to read from later: the count of lines so far.
    size_t Mark() const { return All().size(); }
    // "<letter> <message>" of each line since the mark; with a_bFailuresOnly
    // only the error and assertion lines, so traces do not get in the way.
    std::vector<std::string> Since(size_t a_sizetMark, bool a_bFailuresOnly = false) const;
    const std::string& Path() const { return m_path; }

private:
    TempDir m_dir;
    std::string m_path;
    std::unique_ptr<COsLog> m_log;
};

// The lines without the memory service's traces (blocks taken and given
// back, objects made and deleted), whose sizes and counts are not the point.
std::vector<std::string> WithoutMemoryTraces(const std::vector<std::string>& a_lines);

// True when a logged text equals an expected one in which each "%p" stands
// for whatever address the C library printed (addresses differ between them).
bool TextMatches(const std::string& a_actual, const std::string& a_expected);

// One failure to drive and the lines it must log ("<letter> <message>", in
// order), for the tables of failure messages.
struct MessageCase {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> lines;
};

// Runs each case and checks the lines it logged (only the error and
// assertion lines with a_bFailuresOnly).
void ExpectEachLogs(const LogCapture& a_log, const std::vector<MessageCase>& a_cases, bool a_bFailuresOnly = false);

// Checks the lines against the expected "<letter> <message>" texts.
::testing::AssertionResult LinesMatch(const std::vector<std::string>& a_actual,
                                      const std::vector<std::string>& a_expected);

}  // namespace testsupport
