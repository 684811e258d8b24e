#include "log_capture.h"

#include <cstdlib>

#include "os/include/loglevels.h"
#include "os/log/log.h"

namespace testsupport {

namespace {

// Columns of the fixed prefix: unit at 16 (32 wide), source line at 49 (5 wide).
constexpr size_t kUnitAt = 16;
constexpr size_t kUnitWidth = 32;
constexpr size_t kLineAt = kUnitAt + kUnitWidth + 1;

std::string TrimRight(std::string a_text) {
    while (!a_text.empty() && a_text.back() == ' ') a_text.pop_back();
    return a_text;
}

bool IsAddressChar(char a_c) {
    return (a_c >= '0' && a_c <= '9') || (a_c >= 'a' && a_c <= 'z') || (a_c >= 'A' && a_c <= 'Z');
}

}  // namespace

bool IsHeaderLine(const std::string& a_line) {
    for (const char* mark : {" ### (", " ### systemInfo <", " ### osInfo <", " ### appInfo <", " ### dllInfo <"})
        if (a_line.find(mark) != std::string::npos) return true;
    return false;
}

LogCapture::LogCapture(uint32_t a_u32Debug) : m_path(m_dir.str("capture.log")) {
    m_log = std::make_unique<COsLog>("capture", m_path.c_str(), a_u32Debug, nullptr);
    // Assertions would also go to standard error; the file is what we read.
    m_log->SetAssertEcho(false);
}

LogCapture::~LogCapture() { m_log.reset(); }

std::vector<LoggedLine> LogCapture::All() const {
    std::vector<LoggedLine> lines;
    const std::string text = ReadFile(m_path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(start, end - start);
        start = end + 2;
        if (IsHeaderLine(raw)) continue;
        LoggedLine line;
        if (raw.size() > kLineAt + 5) {
            line.unit = TrimRight(raw.substr(kUnitAt, kUnitWidth));
            line.line = std::atoi(raw.substr(kLineAt, 5).c_str());
        }
        size_t at = raw.find(" V", kLineAt);
        if (at == std::string::npos || raw.size() < at + 3) {
            line.text = "<bad line>" + raw;
        } else {
            line.letter = raw[at + 2];
            line.text = raw.size() > at + 4 ? raw.substr(at + 4) : "";
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LogCapture::Since(size_t a_sizetMark, bool a_bFailuresOnly) const {
    std::vector<std::string> texts;
    auto lines = All();
    for (size_t i = a_sizetMark; i < lines.size(); ++i) {
        if (a_bFailuresOnly && lines[i].letter != 'E' && lines[i].letter != 'A') continue;
        texts.push_back(std::string(1, lines[i].letter) + " " + lines[i].text);
    }
    return texts;
}

std::vector<std::string> WithoutMemoryTraces(const std::vector<std::string>& a_lines) {
    std::vector<std::string> kept;
    for (const auto& line : a_lines)
        if (line.compare(0, 9, ". mem>>> ") != 0) kept.push_back(line);
    return kept;
}

bool TextMatches(const std::string& a_actual, const std::string& a_expected) {
    size_t a = 0, e = 0;
    while (e < a_expected.size()) {
        if (a_expected.compare(e, 2, "%p") == 0) {
            size_t from = a;
            if (a_actual.compare(a, 5, "(nil)") == 0) a += 5;  // glibc's null
            while (a < a_actual.size() && IsAddressChar(a_actual[a])) ++a;
            if (a == from) return false;
            e += 2;
            continue;
        }
        if (a >= a_actual.size() || a_actual[a] != a_expected[e]) return false;
        ++a;
        ++e;
    }
    return a == a_actual.size();
}

::testing::AssertionResult LinesMatch(const std::vector<std::string>& a_actual,
                                      const std::vector<std::string>& a_expected) {
    bool same = a_actual.size() == a_expected.size();
    for (size_t i = 0; same && i < a_actual.size(); ++i) same = TextMatches(a_actual[i], a_expected[i]);
    if (same) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure() << "\nexpected:";
    for (const auto& text : a_expected) result << "\n  [" << text << "]";
    result << "\nlogged:";
    for (const auto& text : a_actual) result << "\n  [" << text << "]";
    return result;
}

void ExpectEachLogs(const LogCapture& a_log, const std::vector<MessageCase>& a_cases, bool a_bFailuresOnly) {
    for (const auto& c : a_cases) {
        SCOPED_TRACE(c.what);
        size_t mark = a_log.Mark();
        c.call();
        EXPECT_TRUE(LinesMatch(a_log.Since(mark, a_bFailuresOnly), c.lines));
    }
}

}  // namespace testsupport
