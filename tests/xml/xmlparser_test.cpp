// The parser: what atoms a document gives, what it refuses, and that a
// refused document leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/xml/xmlparser.h"
#include "os/xml/xmlparser_impl.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

std::string Text(COsXml& a_xml, int32_t a_lOffset, int32_t a_lLength) {
    return std::string(a_xml.GetDocument() + a_lOffset, static_cast<size_t>(a_lLength));
}

std::string Nest(int a_iLevels) {
    std::string text;
    for (int i = 0; i < a_iLevels; ++i) text += "<e>";
    for (int i = 0; i < a_iLevels; ++i) text += "</e>";
    return text;
}

}  // namespace

TEST(XmlParser, AtomsComeInDocumentOrder) {
    COsXml xml;
    ASSERT_EQ(xml.Load("<a x='1' y='22'><b/>t</a>"), EOSSTS_SUCCESS);
    COsXmlImpl* impl = xml.m_posxmlimpl;
    ASSERT_EQ(impl->m_lAtomsInUse, 4);
    struct Expected {
        EOSXMLTYPE type;
        int32_t depth;
        const char* name;
        const char* data;
    } expected[] = {{OS_XML_TYPE_TAG, 0, "a", "<b/>t"},
                    {OS_XML_TYPE_PROPERTY, 0, "x", "1"},
                    {OS_XML_TYPE_PROPERTY, 0, "y", "22"},
                    {OS_XML_TYPE_TAG, 1, "b", ""}};
    for (int i = 0; i < 4; ++i) {
        const OsXmlAtom& atom = impl->m_posxmlatoms[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(atom.eosxmltype, expected[i].type);
        EXPECT_EQ(atom.lDepth, expected[i].depth);
        EXPECT_EQ(atom.lIndex, i);
        EXPECT_EQ(Text(xml, atom.szName, atom.lName), expected[i].name);
        EXPECT_EQ(Text(xml, atom.szData, atom.lData), expected[i].data);
        EXPECT_EQ(atom.pCallbacks, nullptr);
    }
}

TEST(XmlParser, ReadsWhatTheGrammarAllows) {
    struct Case {
        const char* document;
        const char* data;  // of the first element
    } cases[] = {
        {"<a><![CDATA[x<y]]></a>", "x<y"},
        {"  \r\n\t<a>lead</a>", "lead"},
        {"<a x ='1'>blank in name</a>", "blank in name"},
        {"<a>x</ab>", "x"},  // closed over the opening name's length
        {"<a>x</a>\0<b>", "x"},  // the document ends at its first NUL
        {"<a><![CDATA[]]></a>", ""},
        {"<a x='1'/>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        COsXml xml;
        int32_t length = static_cast<int32_t>(std::string(c.document).size());
        if (std::string(c.document) == "<a>x</a>") length = 12;
        ASSERT_EQ(xml.Load(c.document, length), EOSSTS_SUCCESS);
        char data[64];
        EXPECT_EQ(xml.NodeGetData(data, sizeof(data)), EOSSTS_SUCCESS);
        EXPECT_STREQ(data, c.data);
    }
}

TEST(XmlParser, DeclarationProperties) {
    COsXml xml;
    ASSERT_EQ(xml.Load("<?xml version='1.0' encoding='UTF-8'?>\n<a/>"), EOSSTS_SUCCESS);
    char value[8];
    EXPECT_EQ(xml.GetDeclarationProperty("xml version", value, sizeof(value)), EOSSTS_SUCCESS);
    EXPECT_STREQ(value, "1.0");
    EXPECT_EQ(xml.GetDeclarationProperty("encoding", value, sizeof(value)), EOSSTS_SUCCESS);
    EXPECT_STREQ(value, "UTF-8");
    EXPECT_EQ(xml.GetDeclarationProperty("encoding", value, 5), EOSSTS_BUFFERTOOSMALL);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(xml.GetDeclarationProperty("standalone", value, sizeof(value)), EOSSTS_FAILURE);
    ASSERT_EQ(xml.Load("<a>no declaration</a>"), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.GetDeclarationProperty("xml version", value, sizeof(value)), EOSSTS_NOMORENAMES);
}

TEST(XmlParser, SixtyFourLevelsAndNoMore) {
    COsXml xml;
    EXPECT_EQ(xml.Load(Nest(64).c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.Load(Nest(65).c_str()), EOSSTS_FAILURE);
}

// The list is taken once, as long as the document's tags and properties
// can need (no doubling slack, no copy); a smaller document after it keeps
// it and reads only its own atoms.
TEST(XmlParser, AtomListIsTakenOnceForTheDocument) {
    std::string text = "<r>";
    for (int i = 0; i < 5000; ++i) text += "<e a='1'/>";
    text += "</r>";
    COsXml xml;
    ASSERT_EQ(xml.Load(text.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.m_posxmlimpl->m_lAtomsInUse, 10001);
    EXPECT_EQ(xml.m_posxmlimpl->m_lAllocatedAtoms, 10002);
    // Only as many atoms as a third of the text could hold, whatever it is made of.
    const std::string marks = "<r>" + std::string(30000, '=') + "</r>";
    ASSERT_EQ(xml.Load(marks.c_str()), EOSSTS_SUCCESS);
    EXPECT_LE(xml.m_posxmlimpl->m_lAllocatedAtoms, static_cast<int32_t>(marks.size() / 3 + 1));
    ASSERT_EQ(xml.Load("<a><b x='2'/></a>"), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.m_posxmlimpl->m_lAtomsInUse, 3);
    EXPECT_EQ(xml.NodeFirstChild(), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.NodeNextSibling(), EOSSTS_NOMORENAMES);
    char value[8];
    EXPECT_EQ(xml.NodeGetProperty("x", value, sizeof(value)), EOSSTS_SUCCESS);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(xml.SetGrowth(1000), 256);
    EXPECT_EQ(xml.SetGrowth(255), 1000);  // ignored
    EXPECT_EQ(xml.SetGrowth(256), 1000);
}

// A refused document leaves the object unloaded with nothing of the old one.
TEST(XmlParser, FailedLoadLeavesNothingLoaded) {
    LogCapture log;
    COsXml xml;
    ASSERT_EQ(xml.Load("<?xml version='1.0'?><a>a longer first document</a>"), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.Load("<a><b></a>"), EOSSTS_FAILURE);
    COsXmlImpl* impl = xml.m_posxmlimpl;
    EXPECT_EQ(impl->m_lState, OS_XML_STATE_FREE);
    EXPECT_EQ(impl->m_lAtomsInUse, 0);
    EXPECT_EQ(impl->m_lPiAtomsInUse, 0);
    EXPECT_EQ(impl->m_lDocumentCapacity, 0);
    EXPECT_EQ(xml.GetDocument(), nullptr);
    char value[8];
    EXPECT_EQ(xml.GetDeclarationProperty("xml version", value, sizeof(value)), EOSSTS_FAILURE);
    // The next, shorter document gets a buffer of its own.
    EXPECT_EQ(xml.Load("<b>short</b>"), EOSSTS_SUCCESS);
    EXPECT_EQ(impl->m_lState, OS_XML_STATE_LOADED);
    EXPECT_EQ(xml.Unload(), EOSSTS_SUCCESS);
    EXPECT_EQ(impl->m_lState, OS_XML_STATE_FREE);
    EXPECT_EQ(xml.NodeRoot(), EOSSTS_FAILURE);
}

TEST(XmlParser, PrintsItsAtoms) {
    COsXml xml;
    ASSERT_EQ(xml.Load("<a x='1'/>"), EOSSTS_SUCCESS);
    testing::internal::CaptureStdout();
    xml.PrintDocument();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("pod.m_lAtomsInUse=2\n"), std::string::npos);
    EXPECT_NE(out.find("\nAtom 1:\n"), std::string::npos);
    EXPECT_NE(out.find("eosxmltype=OS_XML_TYPE_PROPERTY\n"), std::string::npos);
    EXPECT_NE(out.find("szName,lName=3,1 \"x\"\n"), std::string::npos);
    EXPECT_NE(out.find("szData,lData=6,1 \"1\"\n"), std::string::npos);
    EXPECT_NE(out.find("pCallbacks=null\n"), std::string::npos);
    OsXmlAtom odd = {};
    odd.eosxmltype = static_cast<EOSXMLTYPE>(9);
    testing::internal::CaptureStdout();
    xml.PrintAtom(&odd);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("eosxmltype=<<invalid>>\n"), std::string::npos);
}

// Every refusal, word for word, with the offset where the fault lies.
TEST(XmlParserMessages, EachFailureLogsItsOwnText) {
    COsXml xml;
    auto refuse = [&xml](const std::string& a_document) {
        return [&xml, a_document] { EXPECT_EQ(xml.Load(a_document.c_str()), EOSSTS_FAILURE) << a_document; };
    };
    const std::vector<MessageCase> cases = {
        {"null", [&] { EXPECT_EQ(xml.Load(nullptr, 10), EOSSTS_FAILURE); }, {"A a_szDocument is null..."}},
        {"short", refuse("<a/>  "), {"A a_lDocumentLength is too small..."}},
        {"first char", refuse("x<a></a>"), {"A XML abort...first char not <"}},
        {"comment", refuse("<a><!-- c --></a>"), {"A XML abort...invalid CDATA section. pos=<3>"}},
        {"cdata before the first element", refuse("<![CDATA[x]]><a/>"),
         {"A XML abort...invalid CDATA section. pos=<0>"}},
        {"cdata after the last element", refuse("<a/><![CDATA[x]]>"),
         {"A XML abort...invalid CDATA section. pos=<4>"}},
        {"cdata not right after <!", refuse("<a><! [CDATA[x]]></a>"),
         {"A XML abort...invalid CDATA section. pos=<3>"}},
        {"unfinished cdata", refuse("<a><![CDATA[x</a>"), {"A XML abort...nesting problem in document."}},
        {"closing without opening", refuse("<a/></b>"), {"A XML abort...more closing tags than opens. pos=<4>"}},
        {"closing without >", refuse("<a>xxxx</a"), {"A XML abort...didn't find '>' in closing tag.  pos=<7>"}},
        {"closing empty", refuse("<a>xxxx</>"), {"A XML abort...didn't find '>' in closing tag.  pos=<7>"}},
        {"closing shorter", refuse("<ab>x</a>"),
         {"A XML abort...tags out of synch (closing doesn't match opening) 1 7 9 <ab>x</a>"}},
        {"closing name past the end", refuse("<abcdef>x</ab>"),
         {"A XML abort...tags out of synch (closing doesn't match opening) 1 11 14 <abcdef>x</ab>"}},
        {"pi without =", refuse("<?xml version?><a/>"), {"A XML abort...didn't find '=' in property name. pos=<2>"}},
        {"pi double quote", refuse("<?xml version=\"1\"?><a/>"), {"A XML abort...expected single quote. pos=<14>"}},
        {"pi empty value", refuse("<?xml version=''?><a/>"),
         {"A XML abort...didn't find ending single quote in property. pos=<15>"}},
        {"pi without ?", refuse("<?xml version='1'><a/>"), {"A XML abort...expected '?' character. pos=<17>"}},
        {"pi without >", refuse("<?xml version='1'?<a/>"), {"A XML abort...expected '>'. pos=<18>"}},
        {"depth", refuse(Nest(65)), {"A XML abort...exceeded max tag depth. pos=<192>"}},
        {"tag without end", refuse("<abcdefg"), {"A XML abort...can't find ' ' or '>' or '/>' in tag. pos=<0>"}},
        {"empty tag name", refuse("<a>< ></a>"), {"A XML abort...can't find ' ' or '>' or '/>' in tag. pos=<3>"}},
        {"slash without >", refuse("<a/x><a/>"), {"A XML abort...can't find ' ' or '>' or '/>' in tag. pos=<2>"}},
        {"property without =", refuse("<a x></a>"), {"A XML abort...can't find '=' in property. pos=<3>"}},
        {"blank after =", refuse("<a x= '1'></a>"),
         {"A XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<5>"}},
        {"double quote", refuse("<a x=\"1\"></a>"),
         {"A XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<5>"}},
        {"empty value", refuse("<a x=''></a>"), {"A XML abort...can't find closing ' in property data.  pos=<6>"}},
        {"after a value", refuse("<a x='1'y='2'></a>"),
         {"A XML abort...expected closing bracket '>' or '/>'.  pos=<8>"}},
        {"property slash without >", refuse("<a x='1'/ ><a/>"),
         {"A XML abort...expected closing bracket '>' or '/>'.  pos=<8>"}},
        {"unclosed", refuse("<a><b></b>"), {"A XML abort...nesting problem in document."}},
        {"length and growth past the limit",
         [&] {
             xml.SetGrowth(INT32_MAX);
             EXPECT_EQ(xml.Load("<a>x</a>"), EOSSTS_FAILURE);
             xml.m_posxmlimpl->m_lGrowth = 256;
         },
         {"A a_lDocumentLength is too large..."}},
        {"declaration when nothing is loaded",
         [&] {
             char value[4];
             EXPECT_EQ(xml.GetDeclarationProperty("v", value, sizeof(value)), EOSSTS_FAILURE);
             EXPECT_EQ(xml.GetDeclarationProperty(nullptr, value, sizeof(value)), EOSSTS_FAILURE);
             EXPECT_EQ(xml.GetDeclarationProperty("v", nullptr, 4), EOSSTS_FAILURE);
             EXPECT_EQ(xml.GetDeclarationProperty("v", value, 0), EOSSTS_FAILURE);
         },
         {"A Must call COsXmlImpl::Load first...", "A a_szProperty is null...", "A a_szValue is null...",
          "A a_lValue is too small...0"}},
        {"front without its implementation",
         [] {
             COsXml broken;
             COsXmlImpl* impl = broken.m_posxmlimpl;
             broken.m_posxmlimpl = nullptr;
             EXPECT_EQ(broken.Load("<a>x</a>"), EOSSTS_FAILURE);
             EXPECT_EQ(broken.NodeGetDepth(), -1);
             broken.m_posxmlimpl = impl;
         },
         {"A xml>>> m_posxmlimpl is null...", "A xml>>> m_posxmlimpl is null..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}
