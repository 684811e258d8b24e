#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "os/xml/xml.h"

namespace {

struct TagCase {
    const char* name;
    const char* text;
    const char* open;
    const char* close;
    size_t capacity;
    const char* expected;
};

const TagCase kCases[] = {
    {"nested element", "<a><b>x</b></a>", "<b>", "</b>", 64, "x"},
    {"absent element", "<a><b>x</b></a>", "<c>", "</c>", 64, ""},
    {"cdata around a path", "<p><![CDATA[C:\\x]]></p>", "<p>", "</p>", 64, "C:\\x"},
    {"empty cdata", "<p><![CDATA[]]></p>", "<p>", "</p>", 64, ""},
    {"cdata without its end keeps the text", "<p><![CDATA[x</p>", "<p>", "</p>", 64, "<![CDATA[x"},
    {"cdata opener alone", "<p><![CDATA[</p>", "<p>", "</p>", 64, "<![CDATA["},
    {"closing tag only before the opening one", "</b>junk<b>x", "<b>", "</b>", 64, ""},
    {"empty element", "<b></b>", "<b>", "</b>", 64, ""},
    {"first of two", "<b>1</b><b>2</b>", "<b>", "</b>", 64, "1"},
    {"cut to capacity", "<b>abcdefgh</b>", "<b>", "</b>", 4, "abc"},
    {"capacity one", "<b>abc</b>", "<b>", "</b>", 1, ""},
    {"cdata cut to capacity", "<b><![CDATA[abcdef]]></b>", "<b>", "</b>", 3, "ab"},
};

class XmlGetTagTextTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(XmlGetTagTextTest, ExtractsBoundedValue) {
    const TagCase& c = GetParam();
    std::string out(c.capacity + 8, '#');
    XmlGetTagText(c.text, c.open, c.close, out.data(), c.capacity);
    EXPECT_STREQ(out.c_str(), c.expected);
    // Nothing past the capacity is touched.
    EXPECT_EQ(out.substr(c.capacity), std::string(8, '#'));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlGetTagTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TagCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(XmlGetTagText, NullArgumentsLeaveEmptyOutput) {
    char out[8] = "junk";
    XmlGetTagText(nullptr, "<a>", "</a>", out, sizeof(out));
    EXPECT_STREQ(out, "");
    XmlGetTagText("<a>x</a>", nullptr, "</a>", out, sizeof(out));
    EXPECT_STREQ(out, "");
    XmlGetTagText("<a>x</a>", "<a>", "</a>", nullptr, 8);  // must not crash
}

TEST(XmlContains, BothNeedlesMustOccur) {
    EXPECT_FALSE(XmlContainsBoth("<arguments> only", "<arguments>", "</arguments>", -1));
    EXPECT_TRUE(XmlContainsBoth("</arguments><arguments>", "<arguments>", "</arguments>", -1));
    EXPECT_TRUE(XmlContains("abcdef", "cde", 5));
    EXPECT_FALSE(XmlContains("abcdef", "cde", 4));
}

}  // namespace
