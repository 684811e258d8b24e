// Trimming, measuring, searching, tokens, wildcards, numbers and line input.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "os/string/sstr.h"
#include "tests/support/test_support.h"

namespace {

TEST(Trim, Table) {
    struct Case {
        const char* src;
        uint32_t size;
        const char* expected;  // null: destination unchanged
    } cases[] = {
        {"  ab  ", 3, "ab"},
        {"  ab  ", 2, nullptr},
        {" \t\n\v\f\rx y\r\n", 4, "x y"},
        {"   ", 1, ""},
        {"", 1, ""},
        {"\xa0z\x85", 8, "\xa0z\x85"},  // bytes above 0x7F are never white space
    };
    for (const auto& c : cases) {
        char dst[16] = "before";
        SStrTrim(dst, c.size, c.src);
        EXPECT_STREQ(dst, c.expected ? c.expected : "before") << "<" << c.src << "> size " << c.size;
    }
}

TEST(Trim, InPlace) {
    char text[] = "  in place \t";
    SStrTrim(text, sizeof(text), text);
    EXPECT_STREQ(text, "in place");
    SStrTrim(nullptr, 4, text);
    SStrTrim(text, 4, nullptr);
    EXPECT_STREQ(text, "in place");
}

TEST(Len, StopsAtTheLimit) {
    EXPECT_EQ(SStrLen("abc", 3), -1);
    EXPECT_EQ(SStrLen("abc", 4), 3);
    EXPECT_EQ(SStrLen("", 1), 0);
    EXPECT_EQ(SStrLen(nullptr, 4), -1);
    // The message about an unterminated text shows no byte past the limit.
    const char unterminated[2] = {'a', 'b'};
    EXPECT_EQ(SStrLen(unterminated, 2), -1);
}

TEST(Nstr, WithinTheLimit) {
    const char* text = "aaab";
    EXPECT_EQ(StrNstr(text, "aab", 4), text + 1);
    EXPECT_EQ(StrNstr(text, "aab", 3), nullptr);
    EXPECT_EQ(StrNstr(text, "b", 100), text + 3);
    EXPECT_EQ(StrNstr(text, "", 4), nullptr);
    const char* empty = "";
    EXPECT_EQ(StrNstr(empty, "", 1), empty);
    EXPECT_EQ(StrNstr(empty, "", 0), nullptr);
    EXPECT_EQ(StrNstr(nullptr, "a", 1), nullptr);
    EXPECT_EQ(StrNstr(text, nullptr, 1), nullptr);
}

TEST(Tok, SplitsAndSkipsRunsOfDelimiters) {
    char text[] = ",,a,b;;c;";
    char* context = nullptr;
    EXPECT_STREQ(SStrTok(text, ",;", &context), "a");
    EXPECT_STREQ(SStrTok(nullptr, ",;", &context), "b");
    EXPECT_STREQ(SStrTok(nullptr, ",;", &context), "c");
    EXPECT_EQ(SStrTok(nullptr, ",;", &context), nullptr);
    EXPECT_EQ(SStrTok(nullptr, ",;", &context), nullptr);
}

TEST(Tok, ComparesWholeUtf8Characters) {
    // "\xc3\xa9" is e-acute; "\xc3\xa3" (a-tilde) shares its first byte and is no delimiter.
    char text[] = "x\xc3\xa9y\xc3\xa3z";
    char* context = nullptr;
    EXPECT_STREQ(SStrTok(text, "\xc3\xa9", &context), "x");
    EXPECT_STREQ(SStrTok(nullptr, "\xc3\xa9", &context), "y\xc3\xa3z");
    EXPECT_EQ(SStrTok(nullptr, "\xc3\xa9", &context), nullptr);
}

TEST(Tok, BadArguments) {
    char text[] = "a b";
    char* context = nullptr;
    EXPECT_EQ(SStrTok(text, nullptr, &context), nullptr);
    EXPECT_EQ(SStrTok(text, " ", nullptr), nullptr);
    EXPECT_EQ(SStrTok(nullptr, " ", &context), nullptr);
    char16_t* wideContext = nullptr;
    EXPECT_EQ(SWcsTok(nullptr, u" ", &wideContext), nullptr);
    EXPECT_EQ(SWcsTok(nullptr, nullptr, &wideContext), nullptr);
}

TEST(Tok, Wide) {
    char16_t text[] = u"  one two\u00e9three ";
    char16_t* context = nullptr;
    EXPECT_EQ(std::u16string(SWcsTok(text, u" \u00e9", &context)), u"one");
    EXPECT_EQ(std::u16string(SWcsTok(nullptr, u" \u00e9", &context)), u"two");
    EXPECT_EQ(std::u16string(SWcsTok(nullptr, u" \u00e9", &context)), u"three");
    EXPECT_EQ(SWcsTok(nullptr, u" \u00e9", &context), nullptr);
}

TEST(Skip, SpaceAndNonSpace) {
    const char* text = "ab \t cd";
    EXPECT_EQ(StrSkipToSpace(text), text + 2);
    EXPECT_EQ(StrSkipSpace(text + 2), text + 5);
    const char* none = "\xa0word";
    EXPECT_EQ(StrSkipSpace(none), none);
    EXPECT_EQ(*StrSkipToSpace(none), '\0');
    EXPECT_EQ(StrSkipToSpace(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(StrSkipSpace(static_cast<const char*>(nullptr)), nullptr);
}

TEST(Wildcard, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"a*c", "abbc", true},   {"a?c", "ac", false},     {"*", "", true},         {"", "", true},
        {"", "a", false},        {"a", "", false},         {"a*", "a", true},       {"*a", "ba", true},
        {"*ab", "aab", true},    {"a*b*c", "axbxxc", true}, {"a*c", "abcd", false}, {"A", "a", false},
        {"?", "", false},        {"**?", "x", true},       {"*.log", "x.log.1", false}, {"*.log*", "x.log.1", true},
        {"a*ba", "abba", true},  {"a*bab", "ababab", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrMatchWildcard(c.pattern, c.text) == 0, c.matches) << c.pattern << " vs " << c.text;
}

TEST(Hex, Table) {
    EXPECT_EQ(StrHexToNum("0x1fz"), 31u);
    EXPECT_EQ(StrHexToNum("0XaB"), 0xABu);
    EXPECT_EQ(StrHexToNum("g1"), 0u);
    EXPECT_EQ(StrHexToNum("0x"), 0u);
    EXPECT_EQ(StrHexToNum("123456789"), 0x23456789u);  // the top digit shifts out
    EXPECT_EQ(StrHexToNum64("0x1234567890abcdef1"), 0x234567890abcdef1u);
    EXPECT_EQ(StrHexToNum64("FFFFFFFFFF"), 0xFFFFFFFFFFu);
    EXPECT_EQ(StrNhexToNum("ffff", 2), 255u);
    EXPECT_EQ(StrNhexToNum("0xffff", 2), 255u);  // the count starts after the prefix
    EXPECT_EQ(StrNhexToNum("f", 8), 15u);
    EXPECT_EQ(StrNhexToNum("ff", 0), 0u);
    EXPECT_EQ(StrHexToNum(nullptr), 0u);
}

TEST(Version, Table) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1020304", "1.2.3.4"}, {"1020300", "1.2.3"}, {"1020000", "1.2"},   {"0", "0.0"},
        {"abc", "0.0"},         {" +1020304x", "1.2.3.4"}, {"12345678", "12.34.56.78"}, {"100", "0.0.1"},
    };
    for (const auto& c : cases) {
        char dst[32];
        SStrVersion(dst, sizeof(dst), c.text);
        EXPECT_STREQ(dst, c.expected) << c.text;
    }
    char small[4];
    EXPECT_EQ(SStrVersion(small, sizeof(small), "1020304"), -1);
    EXPECT_STREQ(small, "");
}

// Points standard input at a file holding the text for one test.
class StdinFile {
public:
    explicit StdinFile(const std::string& a_text) {
        std::string path = m_dir.str("input.txt");
        std::ofstream(path, std::ios::binary) << a_text;
        EXPECT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    }

private:
    testsupport::TempDir m_dir;
};

TEST(Get, DropsOnlyARealLineEnd) {
    StdinFile input("hello\r\nworld\nabcdef\nlast");
    char dst[16];
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), dst);
    EXPECT_STREQ(dst, "hello");
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), dst);
    EXPECT_STREQ(dst, "world");
    // A line longer than the room keeps all it read; the rest follows on the next call.
    EXPECT_EQ(SStrGet(dst, 4), dst);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(SStrGet(dst, 4), dst);
    EXPECT_STREQ(dst, "def");
    // As with fgets, the line end that did not fit is read as an empty line.
    EXPECT_EQ(SStrGet(dst, 4), dst);
    EXPECT_STREQ(dst, "");
    // A last line without a line end keeps its last character.
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), dst);
    EXPECT_STREQ(dst, "last");
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), nullptr);
    EXPECT_STREQ(dst, "");
}

TEST(Get, EmptyLineAndBadArguments) {
    StdinFile input("\n");
    char dst[8] = "junk";
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), dst);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(SStrGet(dst, sizeof(dst)), nullptr);
    EXPECT_EQ(SStrGet(nullptr, 8), nullptr);
    EXPECT_EQ(SStrGet(dst, 0), nullptr);
}

}  // namespace
