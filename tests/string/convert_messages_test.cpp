// The lines the conversions log when they fail, word for word: support staff
// search the log for these texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os/string/convert.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::MessageCase;
using testsupport::LogCapture;

TEST(ConvertMessages, EachFailureLogsItsOwnText) {
    char dst[4] = {};
    char16_t wdst[4] = {};
    // Eight characters of 'x': too long for every destination here.
    const std::string big(8, 'x');
    const std::u16string wbig(8, u'x');
    const std::vector<MessageCase> cases = {
        {"language text to wide", [&] { EXPECT_EQ(CopyUnicodeFromString(wdst, 4, big.c_str()), 0); },
         {"E CopyUnicodeFromString failed <" + big + ">"}},
        {"wide to language text", [&] { EXPECT_EQ(CopyStringFromUnicode(dst, 4, wbig.c_str()), 0); },
         {"E CopyStringFromUnicode failed <" + big + ">"}},
        {"wide to multibyte", [&] { EXPECT_EQ(CopyMultibyteFromUnicode(dst, 4, u"abcd"), 0); },
         {"A CopyMultibyteFromUnicode failed <abcd>"}},
        {"multibyte to wide, room in bytes", [&] { EXPECT_EQ(CopyUnicodeFromMultibyte(wdst, 8, "abcde"), 0); },
         {"A CopyUnicodeFromMultibyte failed <abcde>"}},
        {"UTF-8 to wide", [&] { EXPECT_EQ(CopyStringFromUtf8(wdst, 4, "\xc3\xa9t\xc3\xa9"), 0); },
         {"A CopyStringFromUtf8 failed <\xc3\xa9t\xc3\xa9>"}},
        {"wide to UTF-8", [&] { EXPECT_EQ(CopyUtf8FromUnicode(dst, 4, u"abcd", -1), 0); },
         {"A WideCharToMultiByte failed..."}},
        {"language text to UTF-8", [&] { EXPECT_EQ(CopyUtf8FromAnsi(dst, 4, "abcd"), 0); },
         {"A WideCharToMultiByte overflow...<abcd>"}},
        {"UTF-8 to language text", [&] { EXPECT_EQ(CopyAnsiFromUtf8(dst, 4, "abcd"), 0); },
         {"A MultiByteToWideChar overflow...<abcd>"}},
        {"UTF-8 length of nothing", [&] { EXPECT_EQ(Utf8WideLength(nullptr), 0); },
         {"A MultiByteToWideChar failed <(null)>"}},
    };

    LogCapture log;
    ExpectEachLogs(log, cases);
}
