// Shared helpers of the log tests: a log in a temporary folder and its lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os/log/log.h"
#include "os/platform/process.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace logtest {

constexpr uint32_t kNoTimes = OS_LOG_NOTIMES;

inline bool IsSessionLine(const std::string& a_line) { return a_line.find(" ### (") != std::string::npos; }

// The file's lines without their CR LF; a last line without CR LF is kept
// with a marker so that a torn line shows.
inline std::vector<std::string> AllLines(const std::string& a_path) {
    std::string text = testsupport::ReadFile(a_path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<torn>" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The lines without the header's once-only lines (the session line stays).
inline std::vector<std::string> Lines(const std::string& a_path) {
    std::vector<std::string> lines;
    for (auto& line : AllLines(a_path))
        if (IsSessionLine(line) || !testsupport::IsHeaderLine(line)) lines.push_back(line);
    return lines;
}

// The message part of every line but the header's.
inline std::vector<std::string> Messages(const std::string& a_path) {
    std::vector<std::string> messages;
    for (const auto& line : Lines(a_path)) {
        if (testsupport::IsHeaderLine(line)) continue;
        size_t at = line.find(" V", 16 + 32);
        messages.push_back(at == std::string::npos || line.size() < at + 4 ? "<bad>" + line : line.substr(at + 4));
    }
    return messages;
}

// The prefix a line gets under Debug bit 0x20 from this thread.
inline std::string Prefix(const char* a_szUnit, int a_iLine, char a_cLetter, int a_iState = 9) {
    char prefix[256];
    std::snprintf(prefix, sizeof(prefix), "00000 000000000 %-32.32s %5d     0 T%04llu S%d V%c ", a_szUnit, a_iLine,
                  static_cast<unsigned long long>(osplat::ThreadId()), a_iState, a_cLetter);
    return prefix;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"ZRN_LOGDIR", "ZRN_DEBUGDIR", "ZRN_ASSERT", "ZRN_TESTLOGVAR"})
            testsupport::SetEnvVar(name, std::nullopt);
    }
    void TearDown() override { m_log.reset(); }

    COsLog* Make(const std::string& a_pattern, uint32_t a_u32Debug, const char* a_szFilter = nullptr,
                 const char* a_szName = "logtest") {
        m_log.reset();
        m_log = std::make_unique<COsLog>(a_szName, a_pattern.empty() ? nullptr : a_pattern.c_str(), a_u32Debug,
                                         a_szFilter);
        return m_log.get();
    }
    std::string Path() const { return m_dir.str("test.log"); }
    std::string LogFilename() const {
        char buffer[OS_PATH_SIZE] = {};
        EXPECT_EQ(m_log->GetLogFilename(buffer, sizeof(buffer)), EOSSTS_SUCCESS);
        return buffer;
    }

    testsupport::TempDir m_dir;
    testsupport::EnvGuard m_env{{"ZRN_LOGDIR", "ZRN_DEBUGDIR", "ZRN_ASSERT", "ZRN_TESTLOGVAR"}};
    std::unique_ptr<COsLog> m_log;
};

}  // namespace logtest
