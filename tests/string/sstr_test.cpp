// Copy, append and formatting members of the bounded string family, narrow and wide alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/platform/error.h"
#include "os/string/sstr.h"

namespace {

enum class Op { Cpy, Ncpy, Cat, Ncat };

struct CopyCase {
    const char* name;
    Op op;
    const char* initial;  // destination before the call
    uint32_t size;
    const char* src;      // null: a null source
    uint32_t count;
    const char* expected;
};

const CopyCase kCopyCases[] = {
    {"cpy_fits", Op::Cpy, "x", 11, "0123456789", 0, "0123456789"},
    {"cpy_one_short_empties", Op::Cpy, "x", 10, "0123456789", 0, ""},
    {"cpy_null_source_untouched", Op::Cpy, "keep", 10, nullptr, 0, "keep"},
    {"cpy_zero_capacity_untouched", Op::Cpy, "keep", 0, "abc", 0, "keep"},
    {"cpy_empty_source", Op::Cpy, "keep", 1, "", 0, ""},
    {"ncpy_count_shorter", Op::Ncpy, "x", 10, "abcdef", 3, "abc"},
    {"ncpy_count_longer_than_text", Op::Ncpy, "x", 10, "abc", 8, "abc"},
    {"ncpy_count_zero_is_bad_argument", Op::Ncpy, "keep", 10, "abc", 0, "keep"},
    {"ncpy_count_does_not_fit", Op::Ncpy, "x", 3, "abcdef", 3, ""},
    {"ncpy_too_long_empties", Op::Ncpy, "x", 4, "abcdef", 10, ""},
    {"ncpy_truncate_keeps_what_fits", Op::Ncpy, "x", 4, "abcdef", OS_SSTR_TRUNCATE, "abc"},
    {"ncpy_truncate_fits_whole", Op::Ncpy, "x", 7, "abcdef", OS_SSTR_TRUNCATE, "abcdef"},
    {"cat_fits", Op::Cat, "ab", 5, "cd", 0, "abcd"},
    {"cat_overflow_empties_whole_destination", Op::Cat, "ab", 4, "cd", 0, ""},
    {"cat_null_source_untouched", Op::Cat, "ab", 4, nullptr, 0, "ab"},
    {"ncat_count_limits", Op::Ncat, "ab", 5, "cdef", 2, "abcd"},
    {"ncat_count_zero_appends_nothing", Op::Ncat, "ab", 5, "cdef", 0, "ab"},
    {"ncat_overflow_empties", Op::Ncat, "ab", 5, "cdef", 3, ""},
    {"ncat_truncate_keeps_what_fits", Op::Ncat, "ab", 5, "cdef", OS_SSTR_TRUNCATE, "abcd"},
};

std::u16string Wide(const char* a_sz) { return std::u16string(a_sz, a_sz + std::char_traits<char>::length(a_sz)); }

class CopyFamily : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyFamily, NarrowAndWideAgree) {
    const CopyCase& c = GetParam();
    // Exactly the capacity plus a guard that must never change.
    std::vector<char> narrow(c.size + 8, '#');
    std::vector<char16_t> wide(c.size + 8, u'#');
    std::string initial = c.initial;
    initial.copy(narrow.data(), initial.size());
    narrow[initial.size()] = '\0';
    std::u16string initialWide = Wide(c.initial);
    initialWide.copy(wide.data(), initialWide.size());
    wide[initialWide.size()] = u'\0';
    std::u16string srcWide = c.src ? Wide(c.src) : u"";
    const char16_t* pWide = c.src ? srcWide.c_str() : nullptr;

    switch (c.op) {
        case Op::Cpy:
            SStrCpy(narrow.data(), c.size, c.src);
            SWcsCpy(wide.data(), c.size, pWide);
            break;
        case Op::Ncpy:
            SStrNcpy(narrow.data(), c.size, c.src, c.count);
            SWcsNcpy(wide.data(), c.size, pWide, c.count);
            break;
        case Op::Cat:
            SStrCat(narrow.data(), c.size, c.src);
            SWcsCat(wide.data(), c.size, pWide);
            break;
        case Op::Ncat:
            SStrNcat(narrow.data(), c.size, c.src, c.count);
            SWcsNcat(wide.data(), c.size, pWide, c.count);
            break;
    }
    EXPECT_STREQ(narrow.data(), c.expected);
    EXPECT_EQ(std::u16string(wide.data()), Wide(c.expected));
    size_t guardFrom = std::max<size_t>(c.size, initial.size() + 1);
    for (size_t i = guardFrom; i < narrow.size(); ++i) {
        EXPECT_EQ(narrow[i], '#') << "narrow byte " << i;
        EXPECT_EQ(wide[i], u'#') << "wide unit " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CopyFamily, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& a_info) { return std::string(a_info.param.name); });

TEST(CopyFamily, NullDestinationIsRefused) {
    SStrCpy(nullptr, 10, "abc");
    SStrNcat(nullptr, 10, "abc", 2);
    SWcsCpy(nullptr, 10, u"abc");
}

TEST(CopyFamily, CountedCopyReadsNoFurtherThanTheCount) {
    const char unterminated[3] = {'a', 'b', 'c'};
    char dst[8];
    SStrNcpy(dst, sizeof(dst), unterminated, 3);
    EXPECT_STREQ(dst, "abc");
    const char16_t unterminatedWide[2] = {u'x', u'y'};
    char16_t wdst[8];
    SWcsNcpy(wdst, 8, unterminatedWide, 2);
    EXPECT_EQ(std::u16string(wdst), u"xy");
}

TEST(CopyFamily, AppendToUnterminatedDestinationEmptiesIt) {
    char dst[4] = {'a', 'b', 'c', 'd'};
    SStrCat(dst, sizeof(dst), "e");
    EXPECT_STREQ(dst, "");
}

TEST(CopyFamily, MultibyteFormsDoWhatNarrowFormsDo) {
    char dst[6] = "";
    SMbsCpy(dst, sizeof(dst), "ab");
    SMbsCat(dst, sizeof(dst), "cd");
    SMbsNcat(dst, sizeof(dst), "efg", 1);
    EXPECT_STREQ(dst, "abcde");
    SMbsNcpy(dst, sizeof(dst), "xyz", 2);
    EXPECT_STREQ(dst, "xy");
    EXPECT_STREQ(SMbsFromNum(-7, dst, sizeof(dst), 10), "-7");
}

TEST(Printf, FitsOrFailsEmpty) {
    char dst[6];
    EXPECT_EQ(SStrPrintf(dst, sizeof(dst), "%s%d", "ab", 123), 5);
    EXPECT_STREQ(dst, "ab123");
    EXPECT_EQ(SStrPrintf(dst, sizeof(dst), "%s%d", "ab", 1234), -1);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(SStrPrintf(dst, 0, "x"), -1);
    EXPECT_EQ(SStrPrintf(dst, sizeof(dst), nullptr), -1);
}

TEST(Printf, OnlySStrPrintfClearsTheLastError) {
    char dst[8];
    osplat::SetLastError(5);
    EXPECT_EQ(SMbsPrintf(dst, sizeof(dst), "%u", 42u), 2);
    EXPECT_EQ(osplat::GetLastError(), 5u);
    EXPECT_EQ(SStrPrintf(dst, sizeof(dst), "%u", 42u), 2);
    EXPECT_EQ(osplat::GetLastError(), 0u);
    osplat::SetLastError(5);
    EXPECT_EQ(SStrPrintf(dst, sizeof(dst), "%s", "too long for it"), -1);
    EXPECT_EQ(osplat::GetLastError(), 5u);
}

int CallVprintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) {
    va_list args;
    va_start(args, a_szFormat);
    int n = SStrVprintf(a_szDst, a_u32Size, a_szFormat, args);
    va_end(args);
    return n;
}

TEST(Printf, VprintfMatchesPrintf) {
    char dst[8];
    EXPECT_EQ(CallVprintf(dst, sizeof(dst), "%03d|%c", 7, 'z'), 5);
    EXPECT_STREQ(dst, "007|z");
    EXPECT_EQ(CallVprintf(dst, 5, "%03d|%c", 7, 'z'), -1);
    EXPECT_STREQ(dst, "");
}

TEST(Printf, CatfAppendsIntoTheRemainingRoom) {
    char dst[8] = "ab";
    EXPECT_EQ(SStrCatf(dst, sizeof(dst), "%d", 12345), 7);
    EXPECT_STREQ(dst, "ab12345");
    EXPECT_EQ(SStrCatf(dst, sizeof(dst), "%s", ""), 7);
    EXPECT_EQ(SStrCatf(dst, sizeof(dst), "%c", 'x'), -1);
    EXPECT_STREQ(dst, "");
    char unterminated[2] = {'a', 'b'};
    EXPECT_EQ(SStrCatf(unterminated, sizeof(unterminated), "x"), -1);
    EXPECT_EQ(unterminated[0], '\0');
}

TEST(Printf, WideFormatUsesNarrowConversions) {
    char16_t dst[8];
    EXPECT_EQ(SWcsPrintf(dst, 8, u"%s-%d\u00e9", "\xe2\x82\xac", 42), 5);
    EXPECT_EQ(std::u16string(dst), u"\u20ac-42\u00e9");
    // Five units and the terminator need six.
    EXPECT_EQ(SWcsPrintf(dst, 5, u"%s-%d\u00e9", "\xe2\x82\xac", 42), -1);
    EXPECT_EQ(dst[0], u'\0');
    EXPECT_EQ(SWcsPrintf(dst, 8, nullptr), -1);
    // A character outside the basic plane takes two units.
    EXPECT_EQ(SWcsPrintf(dst, 3, u"%s", "\xf0\x9f\x98\x80"), 2);
    EXPECT_EQ(std::u16string(dst), u"\U0001F600");
}

struct NumCase {
    int64_t value;
    int radix;
    uint32_t size;
    const char* expected;
};

TEST(FromNum, Table32) {
    const NumCase cases[] = {
        {0, 10, 2, "0"},
        {-255, 10, 5, "-255"},
        {-255, 10, 4, ""},  // the minus sign needs its room too
        {-1, 16, 9, "ffffffff"},
        {INT32_MIN, 10, 12, "-2147483648"},
        {INT32_MAX, 36, 16, "zik0zj"},
        {5, 2, 4, "101"},
        {5, 1, 8, ""},  // no such radix
        {5, 37, 8, ""},
    };
    for (const NumCase& c : cases) {
        char dst[24] = "junk";
        EXPECT_EQ(SStrFromNum(static_cast<int32_t>(c.value), dst, c.size, c.radix), dst);
        EXPECT_STREQ(dst, c.expected) << c.value << " radix " << c.radix;
    }
    EXPECT_EQ(SStrFromNum(1, nullptr, 8, 10), nullptr);
    char dst[4];
    EXPECT_EQ(SStrFromNum(1, dst, 0, 10), nullptr);
}

TEST(FromNum, Table64) {
    const NumCase cases[] = {
        {INT64_MIN, 10, 21, "-9223372036854775808"},
        {INT64_MIN, 10, 20, ""},
        {-1, 16, 17, "ffffffffffffffff"},
        {-1, 2, 65, "1111111111111111111111111111111111111111111111111111111111111111"},
        {1234567890123, 10, 14, "1234567890123"},
    };
    for (const NumCase& c : cases) {
        char dst[72] = "junk";
        EXPECT_EQ(SStrFromNum64(c.value, dst, c.size, c.radix), dst);
        EXPECT_STREQ(dst, c.expected) << c.value << " radix " << c.radix;
    }
}

TEST(PtrToStr, EightDigitsNeedNineBytes) {
    char dst[16] = "junk";
    EXPECT_EQ(PtrToStr(dst, 9, 0x12AB), 8);
    EXPECT_STREQ(dst, "000012ab");
    EXPECT_EQ(PtrToStr(dst, 16, 0xFFFFFFFFu), 8);
    EXPECT_STREQ(dst, "ffffffff");
    EXPECT_EQ(PtrToStr(dst, 8, 1), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(PtrToStr(nullptr, 9, 1), 0);
    EXPECT_EQ(PtrToStr(dst, 0, 1), 0);
}

}  // namespace
