// Coloured console output and the prompt, against a terminal and a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/file/file.h"
#include "periph_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

using periphtest::StdinFeed;
using periphtest::StdoutCapture;
using periphtest::Target;
using testsupport::EnvGuard;
using testsupport::SetEnvVar;

namespace {

std::string Written(Target a_target, const std::string& a_text) {
    COsFile file;
    StdoutCapture capture(a_target);
    EXPECT_TRUE(capture.Ready());
    EXPECT_EQ(file.ConsoleWrite(a_text.c_str()), EOSSTS_SUCCESS);
    return capture.Take();
}

// Longer than any one buffer the write might use, with two-byte characters
// and a colour change past the 2047th byte.
std::string LongText(const std::string& a_sequence) {
    std::string text;
    while (text.size() < 2040) text += "abc\xC3\xA9";
    return text + a_sequence + std::string(1500, 'z') + "\xC3\xA9";
}

}  // namespace

TEST(Console, WritesColoursToATerminalAndPlainTextElsewhere) {
    EnvGuard env({"NO_COLOR"});
    struct Case {
        const char* what;
        std::string text;
        std::string terminal;  // a terminal, NO_COLOR unset
        std::string plain;     // a pipe, or a terminal with NO_COLOR set
    };
    const std::string esc = "\x1b";
    const std::vector<Case> cases = {
        {"red, then the first colours", esc + "[31merror" + esc + "[0mdone", esc + "[31merror" + esc + "[0mdone",
         "errordone"},
        {"dark grey", esc + "[30mgrey", esc + "[90mgrey", "grey"},
        {"bright on blue", esc + "[1m" + esc + "[44mx" + esc + "[37my", esc + "[1m" + esc + "[44mx" + esc + "[37my",
         "xy"},
        {"unknown sequence kept without its ESC", "a" + esc + "[2Jb", "a[2Jb", "a[2Jb"},
        {"sequence-like text before any ESC", "[31mplain", "[31mplain", "[31mplain"},
        {"lone ESC at the end", "end" + esc, "end", "end"},
        {"over 2047 bytes", LongText(esc + "[32m"), LongText(esc + "[32m"), LongText("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvVar("NO_COLOR", std::nullopt);
        EXPECT_EQ(Written(Target::Pipe, c.text), c.plain);
        if (!periphtest::OnLinux()) continue;
        EXPECT_EQ(Written(Target::Terminal, c.text), c.terminal);
        SetEnvVar("NO_COLOR", "");
        EXPECT_EQ(Written(Target::Terminal, c.text), c.terminal);
        SetEnvVar("NO_COLOR", "1");
        EXPECT_EQ(Written(Target::Terminal, c.text), c.plain);
    }
}

TEST(Console, PromptReadsOneLineAtATime) {
    struct Call {
        uint32_t size;
        const char* answer;  // null: the prompt returns null
    };
    struct Case {
        const char* what;
        std::string input;
        std::string prefix;
        std::string prompt;
        std::vector<Call> calls;
        std::string shown;  // on a pipe
    };
    const std::string longPrompt(100, 'p');
    const std::vector<Case> cases = {
        {"lines in turn, then the end", "yes\n\nno\r\n", "", "? ", {{16, "yes"}, {16, ""}, {16, "no"}, {16, nullptr}},
         "? ? ? ? "},
        {"the rest of a long line is not the next answer", "abcdefghij\nnext\n", "", ">",
         {{6, "abcd"}, {6, "next"}, {6, nullptr}}, ">>>"},
        {"size 2 holds nothing but still takes the line", "abc\nd", "", "", {{2, ""}, {2, ""}, {2, nullptr}}, ""},
        {"sizes 0 and 1 refused, nothing read", "left\n", "", "x", {{0, nullptr}, {1, nullptr}, {8, "left"}}, "x"},
        {"a long coloured prompt shown whole", "ok\n", "\x1b[33m", longPrompt, {{8, "ok"}}, longPrompt + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COsFile file;
        StdinFeed feed(c.input);
        ASSERT_TRUE(feed.Ready());
        StdoutCapture capture;
        ASSERT_TRUE(capture.Ready());
        for (const auto& call : c.calls) {
            char answer[32];
            std::fill(std::begin(answer), std::end(answer), '#');
            char* got = file.ConsolePrompt(c.prefix.c_str(), c.prompt.c_str(), answer, call.size);
            if (!call.answer) {
                EXPECT_EQ(got, nullptr);
                continue;
            }
            ASSERT_EQ(got, answer);
            EXPECT_STREQ(got, call.answer);
        }
        EXPECT_EQ(capture.Take(), c.shown);
    }
}
