// The cursor and the dispatcher: which handlers run, in which order, with
// what, and that the document reads the same afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/log/log.h"
#include "os/xml/xmlparser.h"
#include "os/xml/xmlparser_impl.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

// The handlers record what they saw; the dispatcher finds them by name.
class Rec {
public:
    // Filled in call order, so comparing the whole vector checks which handlers ran, their
    // sequence and that no other recording handler ran.
    std::vector<std::string> events;
    std::vector<EOSSTS> reentry;

    // Shared by the handlers that only record. pvObject is the pointer given to DispatchAddObject,
    // not the argument of Dispatch, so the cast holds only while a Rec is registered under the
    // object name. It returns success so that a handler can pass the result on and the dispatch
    // continues.
    static EOSSTS Note(OsXmlCallback* a_pcallback, const char* a_szWhat) {
        auto* rec = static_cast<Rec*>(a_pcallback->pvObject);
        // Name and depth make one string, for example "enter x@1" for an x directly under the
        // root, which has depth 0.
        rec->events.push_back(std::string(a_szWhat) + " " + a_pcallback->szName + "@" +
                              std::to_string(a_pcallback->lDepth));
        return EOSSTS_SUCCESS;
    }
    // The template text 'rec.Enter' selects this function: the object name leads to the class name
    // Rec, and the function looked up is Rec_Enter in that class. Lookup is by exported symbol, so
    // the Rec_ prefix, the export macro and the signature must stay as they are or DispatchLoad
    // fails.
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Enter(OsXmlCallback* a_pcallback) { return Note(a_pcallback, "enter"); }
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Exit(OsXmlCallback* a_pcallback) { return Note(a_pcallback, "exit"); }
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Unknown(OsXmlCallback* a_pcallback) { return Note(a_pcallback, "unknown"); }
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Unordered(OsXmlCallback* a_pcallback) {
        return Note(a_pcallback, "unordered");
    }
    // Both szName and szData are read as C strings, so this handler depends on each being
    // terminated at its own end and on szData being non-null even for an empty element.
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Data(OsXmlCallback* a_pcallback) {
        auto* rec = static_cast<Rec*>(a_pcallback->pvObject);
        rec->events.push_back(std::string(a_pcallback->szName) + "=" + a_pcallback->szData);
        return EOSSTS_SUCCESS;
    }
    // Records before failing, so the event list shows where the dispatch stopped.
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Stop(OsXmlCallback* a_pcallback) {
        Note(a_pcallback, "stop");
        return EOSSTS_FAILURE;
    }
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_User(OsXmlCallback* a_pcallback) {
        auto* rec = static_cast<Rec*>(a_pcallback->pvObject);
        // The user property of the template arrives as a resolved function address, not as text,
        // hence the comparison with the address of this very function.
        rec->events.push_back(a_pcallback->pvNameArg == reinterpret_cast<void*>(&Rec_User) ? "user" : "no user");
        rec->events.push_back(a_pcallback->pvArg == rec ? "arg" : "no arg");
        return EOSSTS_SUCCESS;
    }
    // What frees or replaces the buffer being dispatched is refused.
    static OS_XML_HANDLER_EXPORT EOSSTS Rec_Reenter(OsXmlCallback* a_pcallback) {
        auto* rec = static_cast<Rec*>(a_pcallback->pvObject);
        COsXml* xml = a_pcallback->posxml;
        // A braced list is evaluated from left to right, so the results stand in the order of the
        // calls. Each call targets the parser whose dispatch is running this handler.
        rec->reentry = {xml->Load("<other>x</other>"), xml->Unload(), xml->DispatchUnload(),
                        xml->DispatchLoad("<t enter='rec.Enter'/>"), xml->Dispatch(nullptr)};
        return EOSSTS_SUCCESS;
    }
};

namespace {

// Takes the opening tag whole, so it may carry properties, while the closing tag needs the bare
// name. Nest("<e>", "e", 2) gives "<e><e></e></e>".
std::string Nest(const std::string& a_open, const std::string& a_name, int a_iLevels) {
    std::string text;
    for (int i = 0; i < a_iLevels; ++i) text += a_open;
    for (int i = 0; i < a_iLevels; ++i) text += "</" + a_name + ">";
    return text;
}

// The two texts are borrowed pointers, so a string built at run time must outlive the case that
// refers to it.
struct DispatchCase {
    const char* what;
    const char* templ;
    const char* document;
    std::vector<std::string> events;
};

// Left open on purpose: a user appends the children and "</r>". With four handlers on the root, an
// unexpected or misplaced child shows up as an event instead of passing silently.
const char kRoot[] = "<r enter='rec.Enter' exit='rec.Exit' unknown='rec.Unknown' unordered='rec.Unordered'>";

}  // namespace

// Runs each case through register, load template, load document and dispatch, then compares the
// events and the final cursor position.
TEST(XmlDispatch, RunsTheTemplatesHandlers) {
    const std::string root = kRoot;
    const std::string xy = root + "<x enter='rec.Enter' exit='rec.Exit'/><y enter='rec.Enter' exit='rec.Exit'/></r>";
    const std::string onlyX = root + "<x enter='rec.Enter' exit='rec.Exit'/></r>";
    // In the out-of-order case y arrives while the search stands at x, so unordered runs before
    // enter. The search then goes on after y and wraps round to x, which therefore counts as in
    // order. With x as the only template child, the wrap always lands on x, so repeats are never
    // unordered.
    const DispatchCase cases[] = {
        {"in template order", xy.c_str(), "<r><x/><y/></r>",
         {"enter r@0", "enter x@1", "exit x@1", "enter y@1", "exit y@1", "exit r@0"}},
        {"out of order: unordered before enter", xy.c_str(), "<r><y/><x/></r>",
         {"enter r@0", "unordered y@1", "enter y@1", "exit y@1", "enter x@1", "exit x@1", "exit r@0"}},
        {"repeated element", onlyX.c_str(), "<r><x/><x/><x/></r>",
         {"enter r@0", "enter x@1", "exit x@1", "enter x@1", "exit x@1", "enter x@1", "exit x@1", "exit r@0"}},
        // After z the search starts at y, so x is found away from the start.
        {"unknown element: its children unseen, no exit", xy.c_str(), "<r><z><x/></z><x/></r>",
         {"enter r@0", "unknown z@1", "unordered x@1", "enter x@1", "exit x@1", "exit r@0"}},
        {"unknown start element", xy.c_str(), "<s><x/></s>", {"unknown s@0"}},
        {"template leaf: children unknown, grandchildren unseen",
         "<r enter='rec.Enter'><x enter='rec.Enter' exit='rec.Exit' unknown='rec.Unknown'/></r>",
         "<r><x><p><g/></p><q/></x></r>", {"enter r@0", "enter x@1", "unknown p@2", "unknown q@2", "exit x@1"}},
        {"unknown inherited from the enclosing element",
         "<r unknown='rec.Unknown'><x enter='rec.Enter'><y enter='rec.Enter'/></x></r>", "<r><x><z/></x></r>",
         {"enter x@1", "unknown z@2"}},
        {"a child's handler is not its parent's",
         "<r><x unknown='rec.Unknown'/><y enter='rec.Enter'/></r>", "<r><q/></r>", {}},
        {"a handler that fails stops everything",
         "<r enter='rec.Enter' exit='rec.Exit'><x enter='rec.Stop'/><y enter='rec.Enter'/></r>",
         "<r><x/><y/></r>", {"enter r@0", "stop x@1"}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder and parser for each case keep events, template and cursor from leaking
        // into the next one.
        Rec rec;
        COsXml xml;
        // Registration has to come before DispatchLoad, which resolves the handler names against
        // the registered objects.
        ASSERT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
        ASSERT_EQ(xml.DispatchLoad(c.templ), EOSSTS_SUCCESS);
        ASSERT_EQ(xml.Load(c.document), EOSSTS_SUCCESS);
        // The expected status follows from the template text: only a case that uses rec.Stop may
        // fail. Its event list also shows that the exit handler of the enclosing r is not run
        // after a failure.
        bool stops = std::string(c.templ).find("rec.Stop") != std::string::npos;
        EXPECT_EQ(xml.Dispatch(&rec), stops ? EOSSTS_FAILURE : EOSSTS_SUCCESS);
        EXPECT_EQ(rec.events, c.events);
        // The cursor is back on the start element.
        EXPECT_EQ(xml.m_posxmlimpl->m_lCurrentNode, 0);
        // Checked after the failing case too, so an aborted dispatch must also restore the cursor.
        EXPECT_EQ(xml.NodeGetOsXmlAtom(), &xml.m_posxmlimpl->m_posxmlatoms[0]);
    }
}

// Names and data are terminated in place for the handler and put back after.
TEST(XmlDispatch, HandlersSeeNameAndDataAndTheBufferComesBack) {
    Rec rec;
    COsXml xml;
    ASSERT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
    // x has both handlers and so reports its data twice, while e has only an exit handler, which
    // must run for an element without content as well.
    ASSERT_EQ(xml.DispatchLoad("<r enter='rec.Data'><x enter='rec.Data' exit='rec.Data'/><e exit='rec.Data'/>"
                               "<c enter='rec.Data'/></r>"),
              EOSSTS_SUCCESS);
    const std::string document = "<r a='1'><x b='2'>hello</x><e/><e f='g'/><c><![CDATA[<k>]]></c></r>";
    ASSERT_EQ(xml.Load(document.c_str()), EOSSTS_SUCCESS);
    // A separate copy of the text; keeping only the pointer would compare the buffer with itself
    // after the dispatch.
    const std::string before(xml.GetDocument());
    EXPECT_EQ(xml.Dispatch(&rec), EOSSTS_SUCCESS);
    // The data of r is its raw inner markup, CDATA wrapper included, whereas c yields only "<k>"
    // from inside the wrapper. Both forms of the empty e give an empty string.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"r=<x b='2'>hello</x><e/><e f='g'/><c><![CDATA[<k>]]></c>",
                                                    "x=hello", "x=hello", "e=", "e=", "c=<k>"}));
    EXPECT_EQ(std::string(xml.GetDocument()), before);
    // Together with the check above, this shows that neither Load nor Dispatch leaves a change in
    // the text.
    EXPECT_EQ(before, document);
}

TEST(XmlDispatch, UserProcedureAndArgumentReachTheHandler) {
    Rec rec;
    COsXml xml;
    ASSERT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
    // The enter value has the form object.function, but the user value is the full function name,
    // prefix included and without an object.
    ASSERT_EQ(xml.DispatchLoad("<r enter='rec.User' user='Rec_User'/>"), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.LoadAndDispatch("<r>x</r>", &rec), EOSSTS_SUCCESS);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"user", "arg"}));
}

TEST(XmlDispatch, HandlersCannotPullTheBufferAway) {
    LogCapture log;
    Rec rec;
    COsXml xml;
    ASSERT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
    ASSERT_EQ(xml.DispatchLoad("<r enter='rec.Reenter' exit='rec.Exit'/>"), EOSSTS_SUCCESS);
    ASSERT_EQ(xml.Load("<r>data</r>"), EOSSTS_SUCCESS);
    // Taken after the setup, so only lines written during the dispatch are compared.
    size_t mark = log.Mark();
    EXPECT_EQ(xml.Dispatch(&rec), EOSSTS_SUCCESS);
    EXPECT_EQ(rec.reentry, std::vector<EOSSTS>(5, EOSSTS_FAILURE));
    // The refused calls do not end the dispatch: r still gets its exit event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"exit r@0"}));
    EXPECT_EQ(log.Since(mark, true), std::vector<std::string>(5, "A xml>>> not allowed while dispatching..."));
    EXPECT_STREQ(xml.GetDocument(), "<r>data</r>");
}

// Sixty-four levels fit the cursor; a start deeper in the stack that would
// pass it ends with 2 and the cursor as it was.
TEST(XmlDispatch, DeepestDocumentAndCursorOverflow) {
    Rec rec;
    COsXml xml;
    ASSERT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
    // The template is nested as deeply as the document, because children of a template leaf would
    // be unknown and would not reach rec.Enter.
    ASSERT_EQ(xml.DispatchLoad(Nest("<e enter='rec.Enter'>", "e", 64).c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(xml.Load(Nest("<e>", "e", 64).c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.Dispatch(&rec), EOSSTS_SUCCESS);
    ASSERT_EQ(rec.events.size(), 64u);
    // Depth counts from 0, so the 64th level is 63.
    EXPECT_EQ(rec.events.back(), "enter e@63");

    LogCapture log;
    rec.events.clear();
    // The pushes use up cursor levels without moving to another element, so the next dispatch
    // starts at the root element but from stack index 10.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(xml.NodePush(), EOSSTS_SUCCESS);
    OsXmlAtom* current = xml.NodeGetOsXmlAtom();
    EXPECT_EQ(xml.Dispatch(&rec), EOSSTS_BUFFERTOOSMALL);
    // Indexes 10 to 63 leave room for 54 levels, so 54 elements are entered before the next push
    // is refused.
    EXPECT_EQ(rec.events.size(), 54u);
    EXPECT_EQ(xml.m_posxmlimpl->m_lCurrentNode, 10);
    // Even when the overflow breaks off the dispatch, the stack index and the element under it are
    // those from before the call.
    EXPECT_EQ(xml.NodeGetOsXmlAtom(), current);
    EXPECT_EQ(log.Since(0, true),
              (std::vector<std::string>{"A pod.m_lCurrentNode is in trouble...63", "A XML error...2"}));
}

TEST(XmlDispatch, MapGrowsByItsStep) {
    LogCapture log;
    Rec rec;
    COsXml xml;
    static char names[300][8];
    // Stops at 255 objects, one short of the first capacity, so that the next registration is the
    // one that has to grow the map.
    for (int i = 0; i < 255; ++i) {
        std::snprintf(names[i], sizeof(names[i]), "o%d", i);
        ASSERT_EQ(xml.DispatchAddObject(names[i], "Rec", &rec), EOSSTS_SUCCESS);
    }
    EXPECT_EQ(xml.m_posxmlimpl->m_lMapCapacity, 256);
    size_t mark = log.Mark();
    ASSERT_EQ(xml.DispatchAddObject("last", "Rec", &rec), EOSSTS_SUCCESS);
    // The 256th object already triggers the growth although the capacity was 256, so the map does
    // not wait until the last slot is used.
    EXPECT_EQ(xml.m_posxmlimpl->m_lMapCapacity, 512);
    EXPECT_EQ(testsupport::WithoutMemoryTraces(log.Since(mark)),
              (std::vector<std::string>{". xml>>> growing the dispatch object map...256 -> 512"}));
    // The object found is the one named in full, registered after all the others.
    ASSERT_EQ(xml.DispatchLoad("<r enter='last.Enter'/>"), EOSSTS_SUCCESS);
    // The null argument does not matter to the recorder, which is reached through the registered
    // object.
    EXPECT_EQ(xml.LoadAndDispatch("<r>x</r>", nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"enter r@0"}));
}

TEST(XmlCursor, WalksAndReads) {
    COsXml xml;
    // The root has two element children, a and b, with loose text between them; c sits inside a.
    ASSERT_EQ(xml.Load("<r p='1'><a x='1' xy='2'><c q='3'/></a>t<b>bee</b></r>"), EOSSTS_SUCCESS);
    char text[16];
    EXPECT_EQ(xml.NodeFirstChild(), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.NodeGetName(text, sizeof(text)), EOSSTS_SUCCESS);
    EXPECT_STREQ(text, "a");
    // A property whose name starts the name asked for is found; a child's
    // property is not the element's.
    EXPECT_EQ(xml.NodeGetProperty("xyz", text, sizeof(text)), EOSSTS_SUCCESS);
    // Both x and xy begin the requested "xyz"; the first one in the tag wins, which gives 1 and
    // not 2.
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(xml.NodeGetProperty("q", text, sizeof(text)), EOSSTS_FAILURE);
    // The value "1" needs two bytes with its terminator, so a size of 1 is refused.
    EXPECT_EQ(xml.NodeGetProperty("x", text, 1), EOSSTS_BUFFERTOOSMALL);
    // Saves the position on a, so that the later pop can return there from c.
    EXPECT_EQ(xml.NodePush(), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.NodeFirstChild(), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.NodeGetDepth(), 2);
    EXPECT_EQ(xml.NodeFirstChild(), EOSSTS_NOMORENAMES);
    // c has neither child nor sibling. The failed moves leave the cursor on it, which is why the
    // parent below still has depth 1.
    EXPECT_EQ(xml.NodeNextSibling(), EOSSTS_NOMORENAMES);
    EXPECT_EQ(xml.NodeParent()->lDepth, 1);
    EXPECT_EQ(xml.NodePop(), EOSSTS_SUCCESS);
    // Continues from a, restored by the pop, and steps over the text "t" to the element b.
    EXPECT_EQ(xml.NodeNextSibling(), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.NodeGetData(text, sizeof(text)), EOSSTS_SUCCESS);
    EXPECT_STREQ(text, "bee");
    // Three letters plus the terminator need four bytes.
    EXPECT_EQ(xml.NodeGetData(text, 3), EOSSTS_BUFFERTOOSMALL);
    int32_t offset = 0, size = 0;
    EXPECT_EQ(xml.NodeGetDataOffset(&offset, &size), EOSSTS_SUCCESS);
    // The data is not terminated inside the document, so offset and size have to be used together.
    EXPECT_EQ(std::string(xml.GetDocument() + offset, size), "bee");
    EXPECT_EQ(xml.NodeRoot(), EOSSTS_SUCCESS);
    // The earlier push was popped, so the stack is at index 0 and 63 pushes bring it to its last
    // index, 63. The next one must fail.
    for (int i = 0; i < 63; ++i) ASSERT_EQ(xml.NodePush(), EOSSTS_SUCCESS) << i;
    LogCapture log;
    EXPECT_EQ(xml.NodePush(), EOSSTS_BUFFERTOOSMALL);
    EXPECT_EQ(log.Since(0, true), (std::vector<std::string>{"A pod.m_lCurrentNode is in trouble...63"}));
}

// The cases share their parsers, so their order matters: "add" registers the objects that later
// cases need, and "cursor reads" relies on a parser that "skip" loads only afterwards.
TEST(XmlDispatchMessages, EachFailureLogsItsOwnText) {
    Rec rec;
    COsXml xml;
    // Never gets an object, so its DispatchLoad meets the missing map rather than a problem in the
    // template.
    COsXml empty;
    COsXml free;
    // The returned function runs after this one has ended, so the template pointer is captured by
    // value, while the parser is captured by reference to stay the shared one.
    auto load = [&xml](const char* a_szTemplate) {
        return [&xml, a_szTemplate] { EXPECT_EQ(xml.DispatchLoad(a_szTemplate), EOSSTS_FAILURE); };
    };
    const std::vector<MessageCase> cases = {
        {"no map", [&] { EXPECT_EQ(empty.DispatchLoad("<r enter='rec.Enter'/>"), EOSSTS_FAILURE); },
         {"A Must call DispatchAddObject first (null list)..."}},
        {"add",
         [&] {
             EXPECT_EQ(xml.DispatchAddObject("", "Rec", &rec), EOSSTS_FAILURE);
             EXPECT_EQ(xml.DispatchAddObject("rec", nullptr, &rec), EOSSTS_FAILURE);
             EXPECT_EQ(xml.DispatchAddObject("rec", "Rec", nullptr), EOSSTS_FAILURE);
             EXPECT_EQ(xml.DispatchAddObject("rec", "Rec", &rec), EOSSTS_SUCCESS);
             // Registered so that the later template with 'doc.Enter' has a near match: "doc" only
             // begins "document" and must still not be found.
             EXPECT_EQ(xml.DispatchAddObject("document", "Rec", &rec), EOSSTS_SUCCESS);
         },
         {"A a_szObjectName is null or empty...", "A a_szClassName is null or empty...",
          "A a_pvDispatchObj is null..."}},
        {"no dot", load("<r enter='recEnter'/>"), {"A callback property must be 'object.function'..."}},
        {"a name the map only begins with", load("<r enter='doc.Enter'/>"),
         {"A could not find <doc> in object list. Declare objects in DispatchAddObject() before calling "
          "DispatchLoad()"}},
        {"no such handler", load("<r><x exit='rec.Nope'/></r>"),
         {"A ::GetProcAddress failed...<_ZN3Rec8Rec_NopeEP13OsXmlCallback>",
          "A callback function <Rec_Nope> evaluates to NULL"}},
        {"bad template", load("<r enter='rec.Enter'>"),
         {"A XML abort...nesting problem in document.", "A DocumentLoad failed..."}},
        {"null template",
         [&] {
             EXPECT_EQ(xml.DispatchLoad(nullptr), EOSSTS_FAILURE);
             // The form with a length has its own check, and its message differs from the other
             // only in writing NULL in capitals.
             EXPECT_EQ(xml.DispatchLoad(nullptr, 5), EOSSTS_FAILURE);
         },
         {"A a_szTemplate is null...", "A a_szTemplate is NULL..."}},
        {"dispatch without a template", [&] { EXPECT_EQ(xml.Dispatch(nullptr), EOSSTS_FAILURE); },
         {"A Must call DispatchLoad first..."}},
        {"cursor reads",
         [&] {
             char name[4];
             int32_t value = 0;
             EXPECT_EQ(free.NodeGetName(nullptr, 4), EOSSTS_FAILURE);
             EXPECT_EQ(free.NodeGetName(name, 0), EOSSTS_FAILURE);
             EXPECT_EQ(free.NodeGetData(nullptr, 4), EOSSTS_FAILURE);
             EXPECT_EQ(free.NodeGetData(name, 0), EOSSTS_FAILURE);
             EXPECT_EQ(free.NodeGetDataOffset(nullptr, &value), EOSSTS_FAILURE);
             EXPECT_EQ(free.NodeGetDataOffset(&value, nullptr), EOSSTS_FAILURE);
             // Needs the parser to be still without a document; after a successful Load this
             // failure would not occur.
             EXPECT_EQ(free.NodeRoot(), EOSSTS_FAILURE);
         },
         {"A a_szName is null...", "A a_lName is too small...0", "A a_szData is null...", "A a_lData is too small...0",
          "A a_plOffset is null...", "A a_plSize is null...", "A Must call COsXmlImpl::Load first..."}},
        {"skip",
         [&] {
             // One SetSkip comes before the Load and one after it, and a single error line is
             // expected for the pair.
             free.SetSkip();
             EXPECT_EQ(free.Load("<r>x</r>"), EOSSTS_SUCCESS);
             free.SetSkip();
         },
         {"E Setting to skip something that wasn't free..."}},
    };
    // Building the table only stores the functions, so a capture started here misses none of their
    // messages.
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}
