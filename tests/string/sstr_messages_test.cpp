// The lines the bounded string family logs on each failure, word for word:
// support staff search the log for these texts.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "os/string/sstr.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::MessageCase;
using testsupport::LogCapture;

namespace {

int Vprintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) {
    va_list args;
    va_start(args, a_szFormat);
    int n = SStrVprintf(a_szDst, a_u32Size, a_szFormat, args);
    va_end(args);
    return n;
}

}  // namespace

TEST(SStrMessages, EachFailureLogsItsOwnText) {
    char dst[8] = {};
    char16_t wdst[4] = {};
    const char* none = nullptr;
    char* context = nullptr;
    char text[] = "a b";
    const std::vector<MessageCase> cases = {
        // Argument checks: the values in order, addresses left alone.
        {"copy without a source", [&] { SStrCpy(dst, 8, nullptr); }, {"A SStrCpy failed...%p 8 %p"}},
        {"copy into no room", [&] { SStrCpy(dst, 0, "x"); }, {"A SStrCpy failed...%p 0 %p"}},
        {"bounded copy of no characters", [&] { SStrNcpy(dst, 8, "x", 0); }, {"A SStrNcpy failed...%p 8 %p 0"}},
        {"append without a source", [&] { SStrCat(dst, 8, nullptr); }, {"A SStrCat failed...%p 8 %p"}},
        {"bounded append into nothing", [&] { SStrNcat(nullptr, 8, "x", 3); }, {"A SStrNcat failed...%p %p %p 3"}},
        {"print without a format", [&] { EXPECT_EQ(SStrPrintf(dst, 8, none), -1); },
         {"A SStrPrintf failed...%p 8 %p"}},
        {"print after without a format", [&] { EXPECT_EQ(SStrCatf(dst, 8, none), -1); },
         {"A SStrCatf failed...%p 8 %p"}},
        {"print from a list into no room", [&] { EXPECT_EQ(Vprintf(dst, 0, "x"), -1); },
         {"A SStrVprintf failed...%p 0 %p"}},
        {"multibyte print into nothing", [&] { EXPECT_EQ(SMbsPrintf(nullptr, 8, "x"), -1); },
         {"A SMbsPrintf failed...%p 8 %p"}},
        {"number into no room", [&] { EXPECT_EQ(SStrFromNum(5, dst, 0, 10), nullptr); },
         {"A SStrFromNum failed...%p 0"}},
        {"64-bit number into nothing", [&] { EXPECT_EQ(SStrFromNum64(5, nullptr, 8, 10), nullptr); },
         {"A SStrFromNum64 failed...%p 8"}},
        {"wide copy without a source", [&] { SWcsCpy(wdst, 4, nullptr); }, {"A SWcsCpy failed...%p 4 %p"}},
        {"wide bounded copy of no characters", [&] { SWcsNcpy(wdst, 4, u"x", 0); },
         {"A SWcsNcpy failed...%p 4 %p 0"}},
        {"wide append into no room", [&] { SWcsCat(wdst, 0, u"x"); }, {"A SWcsCat failed...%p 0 %p"}},
        {"wide bounded append without a source", [&] { SWcsNcat(wdst, 4, nullptr, 2); },
         {"A SWcsNcat failed...%p 4 %p 2"}},
        {"wide print without a format", [&] { EXPECT_EQ(SWcsPrintf(wdst, 4, nullptr), -1); },
         {"A SWcsPrintf failed...%p 4 %p"}},
        {"pointer text into nothing", [&] { EXPECT_EQ(PtrToStr(nullptr, 9, 1), 0); }, {"A PtrToStr failed...%p 9"}},
        {"line into no room", [&] { EXPECT_EQ(SStrGet(dst, 0), nullptr); }, {"A SStrGet failed...%p 0"}},
        {"trim without a source", [&] { SStrTrim(dst, 8, nullptr); }, {"A SStrTrim failed...%p 8 %p"}},
        {"search without a pattern", [&] { EXPECT_EQ(StrNstr("abc", nullptr, 3), nullptr); },
         {"A StrNstr failed...%p %p"}},
        {"token without delimiters", [&] { EXPECT_EQ(SStrTok(text, nullptr, &context), nullptr); },
         {"A SStrTok failed...%p %p"}},
        {"skip to space in nothing", [&] { EXPECT_EQ(StrSkipToSpace(none), nullptr); }, {"A a_szSrc is null..."}},
        {"skip space in nothing", [&] { EXPECT_EQ(StrSkipSpace(none), nullptr); }, {"A a_szSrc is null..."}},
        // The operation failed: the text shown between angle brackets.
        {"copy that does not fit", [&] { SStrCpy(dst, 8, "12345678"); }, {"A SStrCpy failed...<12345678>"}},
        {"bounded copy that does not fit", [&] { SStrNcpy(dst, 8, "123456789", 8); },
         {"A SStrNcpy failed...<12345678>"}},
        {"append that overflows", [&] { SStrCpy(dst, 8, "1234"); SStrCat(dst, 8, "5678"); },
         {"A SStrCat failed...<5678>"}},
        {"bounded append that overflows", [&] { SStrCpy(dst, 8, "1234"); SStrNcat(dst, 8, "5678", 4); },
         {"A SStrNcat failed...<5678>"}},
        {"print that does not fit", [&] { EXPECT_EQ(SStrPrintf(dst, 8, "%s-%d", "abcdef", 1), -1); },
         {"A SStrPrintf failed...<%s-%d>"}},
        {"print after that does not fit", [&] { SStrCpy(dst, 8, "1234"); EXPECT_EQ(SStrCatf(dst, 8, "%d", 56789), -1); },
         {"A SStrCatf failed...<%d>"}},
        {"print from a list that does not fit", [&] { EXPECT_EQ(Vprintf(dst, 4, "<%s>", "abc"), -1); },
         {"A SStrVprintf failed...<<%s>>"}},
        {"multibyte print that does not fit", [&] { EXPECT_EQ(SMbsPrintf(dst, 2, "%u", 100u), -1); },
         {"A SMbsPrintf failed...<%u>"}},
        {"number that does not fit", [&] { SStrFromNum(-1234567, dst, 8, 10); }, {"A SStrFromNum failed...<>"}},
        {"64-bit number that does not fit", [&] { SStrFromNum64(123456789012LL, dst, 8, 10); },
         {"A SStrFromNum64 failed...<>"}},
        {"wide copy that does not fit", [&] { SWcsCpy(wdst, 4, u"\u00e9t\u00e9s"); }, {"A SWcsCpy failed...<\u00e9t\u00e9s>"}},
        {"wide bounded copy that does not fit", [&] { SWcsNcpy(wdst, 4, u"abcdef", 5); },
         {"A SWcsNcpy failed...<abcde>"}},
        {"wide append that overflows", [&] { SWcsCpy(wdst, 4, u"ab"); SWcsCat(wdst, 4, u"cd"); },
         {"A SWcsCat failed...<cd>"}},
        {"wide bounded append that overflows", [&] { SWcsCpy(wdst, 4, u"ab"); SWcsNcat(wdst, 4, u"cd", 2); },
         {"A SWcsNcat failed...<cd>"}},
        {"wide print that does not fit", [&] { EXPECT_EQ(SWcsPrintf(wdst, 4, u"%d", 1234), -1); },
         {"A SWcsPrintf failed...<%d>"}},
        {"pointer text into too little room", [&] { EXPECT_EQ(PtrToStr(dst, 8, 1), 0); },
         {"A a_lValueSizeInBytes too small..."}},
        {"trim that does not fit", [&] { SStrTrim(dst, 2, "  ab  "); }, {"A SStrTrim failed...<  ab  >"}},
        {"length without a terminator", [&] { EXPECT_EQ(SStrLen("abc", 3), -1); }, {"A SStrLen failed...<             abc>"}},
        {"length of a long text without a terminator",
         [&] { EXPECT_EQ(SStrLen("0123456789abcdefghij", 18), -1); }, {"A SStrLen failed...<0123456789abcdef>"}},
        {"version of nothing", [&] { EXPECT_EQ(SStrVersion(dst, 8, "0"), 3); }, {"E version is zero...<0>"}},
    };

    LogCapture log;
    ExpectEachLogs(log, cases);
}
