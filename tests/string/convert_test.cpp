// Conversions between UTF-8, the language code page (1252 by default) and UTF-16.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "os/locale/locale.h"
#include "os/platform/codepage.h"
#include "os/platform/error.h"
#include "os/string/convert.h"

namespace {

// A destination of exactly the capacity, so that a write past it is caught by the sanitizers
// and by the guard test below.
template <typename C>
struct Buffer {
    explicit Buffer(size_t a_size) : data(a_size + 4, static_cast<C>('#')), size(a_size) {}
    C* get() { return data.data(); }
    bool GuardIntact() const {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != static_cast<C>('#')) return false;
        return true;
    }
    std::vector<C> data;
    size_t size;
};

enum class Fn { UnicodeFromString, StringFromUnicode, MultibyteFromUnicode, UnicodeFromMultibyte, StringFromUtf8,
                Utf8FromUnicode, Utf8FromAnsi, AnsiFromUtf8 };

struct CapacityCase {
    const char* name;
    Fn fn;
    uint32_t size;   // bytes for UnicodeFromMultibyte, units elsewhere
    int32_t result;  // for the source "abc"
};

// "abc" plus its terminator is 4 units; the functions differ in the room they give the system.
const CapacityCase kCapacityCases[] = {
    {"UnicodeFromString_exact", Fn::UnicodeFromString, 4, 4},
    {"UnicodeFromString_short", Fn::UnicodeFromString, 3, 0},
    {"UnicodeFromString_zero", Fn::UnicodeFromString, 0, 0},
    {"StringFromUnicode_exact", Fn::StringFromUnicode, 4, 4},
    {"StringFromUnicode_short", Fn::StringFromUnicode, 3, 0},
    {"MultibyteFromUnicode_keeps_one", Fn::MultibyteFromUnicode, 5, 4},
    {"MultibyteFromUnicode_short", Fn::MultibyteFromUnicode, 4, 0},
    {"MultibyteFromUnicode_room_zero", Fn::MultibyteFromUnicode, 1, 0},
    {"UnicodeFromMultibyte_bytes", Fn::UnicodeFromMultibyte, 8, 4},
    {"UnicodeFromMultibyte_odd_bytes", Fn::UnicodeFromMultibyte, 9, 4},
    {"UnicodeFromMultibyte_short", Fn::UnicodeFromMultibyte, 7, 0},
    {"UnicodeFromMultibyte_room_zero", Fn::UnicodeFromMultibyte, 1, 0},
    {"StringFromUtf8_keeps_one", Fn::StringFromUtf8, 5, 4},
    {"StringFromUtf8_short", Fn::StringFromUtf8, 4, 0},
    {"StringFromUtf8_room_zero", Fn::StringFromUtf8, 1, 0},
    {"Utf8FromUnicode_keeps_one", Fn::Utf8FromUnicode, 5, 4},
    {"Utf8FromUnicode_short", Fn::Utf8FromUnicode, 4, 0},
    {"Utf8FromUnicode_room_zero", Fn::Utf8FromUnicode, 1, 0},
    {"Utf8FromAnsi_keeps_one", Fn::Utf8FromAnsi, 5, 4},
    {"Utf8FromAnsi_short", Fn::Utf8FromAnsi, 4, 0},
    {"Utf8FromAnsi_room_zero", Fn::Utf8FromAnsi, 1, 0},
    {"AnsiFromUtf8_keeps_one", Fn::AnsiFromUtf8, 5, 4},
    {"AnsiFromUtf8_short", Fn::AnsiFromUtf8, 4, 0},
    {"AnsiFromUtf8_room_zero", Fn::AnsiFromUtf8, 1, 0},
};

class Capacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, FailsRatherThanWritingNothingOrTooMuch) {
    const CapacityCase& c = GetParam();
    Buffer<char> narrow(c.size);
    Buffer<char16_t> wide(c.fn == Fn::UnicodeFromMultibyte ? c.size / 2 : c.size);
    int32_t result = -1;
    switch (c.fn) {
        case Fn::UnicodeFromString: result = CopyUnicodeFromString(wide.get(), c.size, "abc"); break;
        case Fn::StringFromUnicode: result = CopyStringFromUnicode(narrow.get(), c.size, u"abc"); break;
        case Fn::MultibyteFromUnicode: result = CopyMultibyteFromUnicode(narrow.get(), c.size, u"abc"); break;
        case Fn::UnicodeFromMultibyte: result = CopyUnicodeFromMultibyte(wide.get(), c.size, "abc"); break;
        case Fn::StringFromUtf8: result = CopyStringFromUtf8(wide.get(), c.size, "abc"); break;
        case Fn::Utf8FromUnicode: result = CopyUtf8FromUnicode(narrow.get(), c.size, u"abc", -1); break;
        case Fn::Utf8FromAnsi: result = CopyUtf8FromAnsi(narrow.get(), c.size, "abc"); break;
        case Fn::AnsiFromUtf8: result = CopyAnsiFromUtf8(narrow.get(), c.size, "abc"); break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(narrow.GuardIntact());
    EXPECT_TRUE(wide.GuardIntact());
    bool wideOut = c.fn == Fn::UnicodeFromString || c.fn == Fn::UnicodeFromMultibyte || c.fn == Fn::StringFromUtf8;
    if (result > 0 && wideOut) {
        EXPECT_EQ(std::u16string(wide.get()), u"abc");
    }
    if (result > 0 && !wideOut) {
        EXPECT_STREQ(narrow.get(), "abc");
    }
    // After a failure the destination holds no text (where it has room for a terminator).
    if (result == 0 && wideOut && wide.size > 0) {
        EXPECT_EQ(wide.get()[0], u'\0');
    }
    if (result == 0 && !wideOut && narrow.size > 0) {
        EXPECT_EQ(narrow.get()[0], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Capacity, testing::ValuesIn(kCapacityCases),
                         [](const testing::TestParamInfo<CapacityCase>& a_info) { return std::string(a_info.param.name); });

TEST(Convert, PathCapacityKeepsOneUnitBack) {
    std::vector<char16_t> wide(260);
    EXPECT_EQ(CopyStringFromUtf8(wide.data(), 260, std::string(259, 'p').c_str()), 0);
    EXPECT_EQ(CopyStringFromUtf8(wide.data(), 260, std::string(258, 'p').c_str()), 259);
    EXPECT_EQ(std::u16string(wide.data()), std::u16string(258, u'p'));
}

// The locale object's members behave as the free functions, at the same limits.
TEST(Convert, LocaleMembersMatchTheFreeFunctions) {
    COsLocale locale;
    std::vector<char16_t> wide(260);
    EXPECT_EQ(locale.CopyStringFromUtf8(wide.data(), 260, std::string(259, 'p').c_str()), 0);
    EXPECT_EQ(locale.CopyStringFromUtf8(wide.data(), 260, "h\xc3\xa9"), 3);
    EXPECT_EQ(std::u16string(wide.data()), u"h\u00e9");
    char narrow[8];
    EXPECT_EQ(locale.CopyUtf8FromUnicode(narrow, 8, u"h\u00e9", -1), 4);
    EXPECT_STREQ(narrow, "h\xc3\xa9");
    EXPECT_EQ(locale.CopyUtf8FromUnicode(narrow, 8, u"abcdef", 2), 2);
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(locale.CopyUtf8FromUnicode(narrow, 2, u"ab", 2), 0);
    EXPECT_STREQ(narrow, "");
}

TEST(Convert, NullArgumentsFail) {
    char narrow[8];
    char16_t wide[8];
    EXPECT_EQ(CopyStringFromUtf8(wide, 8, nullptr), 0);
    EXPECT_EQ(CopyStringFromUtf8(nullptr, 8, "a"), 0);
    EXPECT_EQ(CopyUtf8FromUnicode(narrow, 8, nullptr, -1), 0);
    EXPECT_EQ(CopyUtf8FromUnicode(narrow, 8, u"a", -2), 0);
    EXPECT_EQ(CopyUtf8FromAnsi(narrow, 8, nullptr), 0);
    EXPECT_EQ(CopyAnsiFromUtf8(nullptr, 8, "a"), 0);
    EXPECT_EQ(Utf8WideLength(nullptr), 0);
}

TEST(Convert, ExplicitCountIsTerminated) {
    std::vector<char> narrow(8, '#');
    EXPECT_EQ(CopyUtf8FromUnicode(narrow.data(), 8, u"abcdef", 2), 2);
    EXPECT_STREQ(narrow.data(), "ab");
    EXPECT_EQ(narrow[3], '#');
    // The count is in units: one character outside the basic plane is two.
    EXPECT_EQ(CopyUtf8FromUnicode(narrow.data(), 8, u"\U0001F600z", 2), 4);
    EXPECT_STREQ(narrow.data(), "\xf0\x9f\x98\x80");
    // A count that covers the terminator converts it and counts it.
    EXPECT_EQ(CopyUtf8FromUnicode(narrow.data(), 8, u"ab", 3), 3);
    EXPECT_STREQ(narrow.data(), "ab");
    // Two units need three bytes of capacity.
    EXPECT_EQ(CopyUtf8FromUnicode(narrow.data(), 2, u"ab", 2), 0);
    EXPECT_STREQ(narrow.data(), "");
}

TEST(Convert, EmptySources) {
    char narrow[4] = "xy";
    EXPECT_EQ(CopyUtf8FromAnsi(narrow, sizeof(narrow), ""), 0);
    EXPECT_STREQ(narrow, "");
    SCOPED_TRACE("ansi");
    narrow[0] = 'x';
    EXPECT_EQ(CopyAnsiFromUtf8(narrow, sizeof(narrow), ""), 0);
    EXPECT_STREQ(narrow, "");
    char16_t wide[4];
    EXPECT_EQ(CopyStringFromUtf8(wide, 4, ""), 1);
    EXPECT_EQ(wide[0], u'\0');
    EXPECT_EQ(Utf8WideLength(""), 0);
}

TEST(Convert, WideLength) {
    EXPECT_EQ(Utf8WideLength("\xe2\x82\xac"), 1);
    EXPECT_EQ(Utf8WideLength("a\xf0\x9f\x98\x80"), 3);
    EXPECT_EQ(Utf8WideLength("\xff"), 1);
}

// Windows-1252 bytes 0x80 to 0x9F; the five gaps stay C1 controls, as Windows keeps them.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

TEST(CodePage1252, HighBytesRoundTrip) {
    ASSERT_EQ(OsConvertCodePage(), 1252u);
    for (int b = 0x80; b <= 0x9F; ++b) {
        char byte[2] = {static_cast<char>(b), '\0'};
        char16_t wide[4] = {};
        ASSERT_EQ(CopyUnicodeFromString(wide, 4, byte), 2) << std::hex << b;
        EXPECT_EQ(wide[0], kCp1252High[b - 0x80]) << std::hex << b;
        char back[4] = {};
        ASSERT_EQ(CopyStringFromUnicode(back, 4, wide), 2) << std::hex << b;
        EXPECT_EQ(static_cast<unsigned char>(back[0]), b);
        // The same byte through UTF-8 and back.
        char utf8[8] = {};
        ASSERT_GT(CopyUtf8FromAnsi(utf8, sizeof(utf8), byte), 0) << std::hex << b;
        char ansi[4] = {};
        ASSERT_EQ(CopyAnsiFromUtf8(ansi, sizeof(ansi), utf8), 2) << std::hex << b;
        EXPECT_EQ(static_cast<unsigned char>(ansi[0]), b);
    }
}

TEST(CodePage1252, WholeTextAndUnmappable) {
    char utf8[32];
    EXPECT_EQ(CopyUtf8FromAnsi(utf8, sizeof(utf8), "\x80 caf\xe9"), 10);
    EXPECT_STREQ(utf8, "\xe2\x82\xac caf\xc3\xa9");
    char ansi[16];
    // A character the page lacks becomes the default character.
    EXPECT_EQ(CopyAnsiFromUtf8(ansi, sizeof(ansi), "\xe4\xb8\xad-\xc3\xa9"), 4);
    EXPECT_STREQ(ansi, "?-\xe9");
    char16_t wide[8];
    EXPECT_EQ(CopyUnicodeFromMultibyte(wide, sizeof(wide), "\xff\xe9"), 3);
    EXPECT_EQ(std::u16string(wide), u"\u00ff\u00e9");
    char multibyte[8];
    EXPECT_EQ(CopyMultibyteFromUnicode(multibyte, sizeof(multibyte), u"\u00ff\u20ac"), 3);
    EXPECT_STREQ(multibyte, "\xff\x80");
}

TEST(TwoStep, SharedBufferLimits) {
    std::vector<char> out(10000);
    // Through the language page: 8191 characters and the terminator fill the buffer.
    EXPECT_EQ(CopyUtf8FromAnsi(out.data(), 10000, std::string(8191, 'a').c_str()), 8192);
    EXPECT_EQ(CopyUtf8FromAnsi(out.data(), 10000, std::string(8192, 'a').c_str()), 0);
    EXPECT_STREQ(out.data(), "");
    // From UTF-8 the first step has room for 8191 units, terminator included.
    EXPECT_EQ(CopyAnsiFromUtf8(out.data(), 10000, std::string(8190, 'a').c_str()), 8191);
    EXPECT_EQ(CopyAnsiFromUtf8(out.data(), 10000, std::string(8191, 'a').c_str()), 0);
}

TEST(TwoStep, ThreadsSharingTheBuffersGetTheirOwnText) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            // Each thread's text differs in length and content, so a mix-up shows.
            std::string ansi(100 + t * 37, static_cast<char>('a' + t));
            ansi += "\xe9\x80";
            std::string utf8(100 + t * 37, static_cast<char>('a' + t));
            utf8 += "\xc3\xa9\xe2\x82\xac";
            char out[512];
            for (int i = 0; i < 500; ++i) {
                if (CopyUtf8FromAnsi(out, sizeof(out), ansi.c_str()) != static_cast<int32_t>(utf8.size() + 1) ||
                    utf8 != out)
                    ++failures[t];
                if (CopyAnsiFromUtf8(out, sizeof(out), utf8.c_str()) != static_cast<int32_t>(ansi.size() + 1) ||
                    ansi != out)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

struct Utf8Case {
    const char* name;
    const char* utf8;
    std::u16string wide;
};

// Each maximal ill-formed part becomes one U+FFFD.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "plain", u"plain"},
    {"two_three_four_bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"\u00e9\u20ac\U0001F600"},
    {"lone_lead_at_end", "a\xc3", u"a\uFFFD"},
    {"cut_three_byte", "a\xe2\x82z", u"a\uFFFDz"},
    {"lone_continuation", "\x80\xbf", u"\uFFFD\uFFFD"},
    {"overlong_two", "\xc0\xaf", u"\uFFFD\uFFFD"},
    {"overlong_three", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
    {"surrogate_encoded", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"beyond_10ffff", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid_lead", "\xf8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"max_scalar", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
};

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, DecodesLikeWindows) {
    const Utf8Case& c = GetParam();
    std::vector<char16_t> wide(64);
    int32_t n = CopyStringFromUtf8(wide.data(), 64, c.utf8);
    EXPECT_EQ(n, static_cast<int32_t>(c.wide.size() + 1));
    EXPECT_EQ(std::u16string(wide.data()), c.wide);
    EXPECT_EQ(Utf8WideLength(c.utf8), static_cast<int32_t>(c.wide.size()));
    // Back to UTF-8: well-formed text returns unchanged.
    std::vector<char> back(64);
    ASSERT_GT(CopyUtf8FromUnicode(back.data(), 64, wide.data(), -1), 0);
    if (c.wide.find(u'\uFFFD') == std::u16string::npos) {
        EXPECT_STREQ(back.data(), c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8, testing::ValuesIn(kUtf8Cases),
                         [](const testing::TestParamInfo<Utf8Case>& a_info) { return std::string(a_info.param.name); });

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    char out[16];
    EXPECT_EQ(CopyUtf8FromUnicode(out, sizeof(out), lone, -1), 9);
    EXPECT_STREQ(out, "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST(PlatformCodePage, OtherPagesAndUnknownOnes) {
    size_t n = 0;
    char16_t wide[8] = {};
    // Shift-JIS hiragana a.
    ASSERT_TRUE(osplat::CodePageToUtf16(932, "\x82\xa0", 2, wide, 8, n));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(wide[0], 0x3042);
    char narrow[8] = {};
    ASSERT_TRUE(osplat::Utf16ToCodePage(932, wide, 1, narrow, 8, n));
    EXPECT_EQ(std::string(narrow, n), "\x82\xa0");
    ASSERT_TRUE(osplat::CodePageToUtf16(28591, "\xe9", 1, wide, 8, n));
    EXPECT_EQ(wide[0], 0x00E9);
    // Measuring only.
    ASSERT_TRUE(osplat::CodePageToUtf16(1252, "abc", 3, nullptr, 0, n));
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(osplat::CodePageToUtf16(1252, "abc", 3, wide, 2, n));
    EXPECT_EQ(osplat::GetLastError(), osplat::ERR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(osplat::CodePageToUtf16(12345, "abc", 3, wide, 8, n));
    EXPECT_EQ(osplat::GetLastError(), osplat::ERR_INVALID_PARAMETER);
}

}  // namespace
