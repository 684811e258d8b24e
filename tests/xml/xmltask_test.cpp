// Task messages: the texts the builder writes, what it refuses, and the
// readers of a received header.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "os/xml/xmltask.h"
#include "os/xml/xmltask_impl.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

std::string Header(const char* a_szId, const char* a_szReply, const char* a_szBytes) {
    return std::string("<task id='") + a_szId + "' reply='" + a_szReply + "' bytes='" + a_szBytes + "'>\n";
}
const char kZeros[] = "00000000000000000000";

}  // namespace

TEST(XmlTask, StatusTaskReadsAsTheReadyMadeReply) {
    COsXmlTask task;
    task.BeginTask(0, 0, "success");
    task.EndTask();
    EXPECT_FALSE(task.GetError(false));
    std::string expected = GetSuccessDocument();
    expected.replace(expected.find("00000000000000000157"), 20, "00000000000000000159");
    EXPECT_EQ(std::string(task.GetBuffer()), expected + "\n");
    EXPECT_EQ(task.GetLength(), 159);
    uint64_t bytes = 0;
    EXPECT_TRUE(XmlTaskGetBytes(task.GetBuffer(), &bytes));
    EXPECT_EQ(bytes, 159u);
}

TEST(XmlTask, BuildsElementsOfEveryForm) {
    COsXmlTask task;
    task.BeginTask(7, 0, nullptr);
    task.SetReplyId(42);
    task.ElementBegin("body", 1);
    task.Element("text", "plain");
    task.Element("number", int32_t{-12});
    task.Element("real", 1.5);
    // A pointer above 4 GiB keeps its high half where pointers are that wide.
    const uintptr_t pointer = sizeof(uintptr_t) > 4 ? static_cast<uintptr_t>(0x12345678ABCDULL) : 0xABCD;
    const std::string pointerText = sizeof(uintptr_t) > 4 ? "000012345678abcd" : "0000abcd";
    task.ElementPtr("pointer", pointer);
    task.ElementCdata("cdata", "a&b");
    task.ElementAuto("auto", "x<y");
    task.ElementAuto("autoplain", "xy");
    task.Element("flat", "v", false, true);
    task.AppendText("\n<raw/>\n\t");
    task.ElementEnd("body");
    task.EndTask();
    EXPECT_FALSE(task.GetError(false));
    const std::string body =
        "\t<body>\n\t\t<text>plain</text>\n\t\t<number>-12</number>\n\t\t<real>1.500000</real>\n"
        "\t\t<pointer>" + pointerText + "</pointer>\n\t\t<cdata><![CDATA[a&b]]></cdata>\n\t\t<auto><![CDATA[x<y]]></auto>\n"
        "\t\t<autoplain>xy</autoplain>\n<flat>v</flat>\n<raw/>\n\t</body>\n</task>\n";
    std::string length = std::to_string(91 + body.size());
    EXPECT_EQ(std::string(task.GetBuffer()),
              Header("00000000000000000007", "00000000000000000042",
                     (std::string(20 - length.size(), '0') + length).c_str()) +
                  body);
}

TEST(XmlTask, DocumentsWithoutHeader) {
    COsXmlTask task;
    task.BeginDocument("root", 0);
    task.ElementBegin("a", 1);
    task.Element("b", "c");
    task.ElementEnd("a");
    task.EndDocument("root");
    EXPECT_FALSE(task.GetError(false));
    EXPECT_STREQ(task.GetBuffer(), "<root>\n\t<a>\n\t\t<b>c</b>\n\t</a>\n</root>\n");
    // No header to write into: the text stays as it is.
    LogCapture log;
    task.SetTaskId(5);
    EXPECT_TRUE(task.GetError(true));
    EXPECT_STREQ(task.GetBuffer(), "<root>\n\t<a>\n\t\t<b>c</b>\n\t</a>\n</root>\n");
    EXPECT_EQ(log.Since(0, true), std::vector<std::string>{"A xmltask>>> out of order..."});
}

// What does not fit is not written at all, and the text stays terminated.
TEST(XmlTask, NothingWrittenPastTheCapacity) {
    COsXmlTask task;
    task.m_posxmltaskimpl->m_lCapacity = 120;
    task.BeginTask(1, 0, nullptr);
    task.ElementBegin("abc", 1);  // 91 + 7 = 98
    task.Element("v", "0123456789");  // 98 + 20 = 118
    EXPECT_FALSE(task.GetError(false));
    LogCapture log;
    task.Element("v", "01");  // would reach 128
    EXPECT_TRUE(task.GetError(true));
    EXPECT_EQ(task.GetLength(), 118);
    EXPECT_EQ(std::strlen(task.GetBuffer()), 118u);
    task.ElementEnd("abc");  // 118 + 8 = 126: does not fit either
    EXPECT_TRUE(task.GetError(true));
    EXPECT_EQ(task.GetLength(), 118);
    EXPECT_EQ(log.Since(0, true), (std::vector<std::string>{"A xmltask>>> overflow...", "A xmltask>>> overflow..."}));
}

TEST(XmlTask, HeaderReaders) {
    struct Case {
        const char* text;
        bool id;
        uint64_t idValue;
        bool reply;
        uint64_t replyValue;
        bool bytes;
    } cases[] = {
        {"<task id='00000000000000000042' reply='00000000000000000000' bytes='00000000000000000091'>", true, 42, true,
         0, true},
        {"<task id='1' reply='99999999999'>", true, 1, true, 2147483647, false},
        {"<task id='-5' reply='-1' bytes='-3'>", false, 0, false, 0, false},
        {" <task id='1'>", false, 0, false, 0, false},
        {"<task bytes='7", false, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t value = 77;
        EXPECT_EQ(XmlTaskGetId(c.text, &value), c.id);
        if (c.id) {
            EXPECT_EQ(value, c.idValue);
        }
        EXPECT_EQ(XmlTaskGetReply(c.text, &value), c.reply);
        if (c.reply) {
            EXPECT_EQ(value, c.replyValue);
        }
        EXPECT_EQ(XmlTaskGetBytes(c.text, &value), c.bytes);
    }
}

// A task built under a shared name lives in the shared block: a second
// process maps the name and reads the whole task from it.
TEST(XmlTask, SharedNameTaskIsReadByAnotherProcess) {
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);  // as the services' start registers it
    {
        COsXmlTask task("zrntask.shm", 0);
        EXPECT_FALSE(task.GetError(false));
        task.BeginTask(7, 3, "success");
        task.ElementBegin("body", 1);
        task.Element("text", "from the block");
        task.ElementEnd("body");
        task.EndTask();
        EXPECT_FALSE(task.GetError(false));
        const std::string text = task.GetBuffer();
        testsupport::RunResult read = testsupport::Run({TEST_HELPER_EXE, "xmltaskread", "zrntask.shm"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        // Windows' text-mode output turns each line end into CR LF.
        auto plain = [](std::string a_s) {
            a_s.erase(std::remove(a_s.begin(), a_s.end(), '\r'), a_s.end());
            return a_s;
        };
        std::string expected = "7 3 " + std::to_string(text.size()) + "\n" + text;
        EXPECT_EQ(plain(read.out), plain(expected));
        // Building again is seen there too.
        task.Reset();
        task.BeginTask(8, 0, nullptr);
        task.EndTask();
        read = testsupport::Run({TEST_HELPER_EXE, "xmltaskread", "zrntask.shm"});
        EXPECT_EQ(plain(read.out).substr(0, 7), "8 0 99\n");
    }
    OsMemSetViewReleaseHook(nullptr);
}

TEST(XmlTaskMessages, EachFailureLogsItsOwnText) {
    COsXmlTask task;
    uint64_t value = 0;
    auto fresh = [&task] {
        task.Reset();
        task.BeginTask(0, 0, nullptr);
    };
    const std::vector<MessageCase> cases = {
        {"negative ids",
         [&] {
             fresh();
             task.SetTaskId(-1);
             task.SetReplyId(-2);
             EXPECT_EQ(std::string(task.GetBuffer(), 91), Header(kZeros, kZeros, "####################"));
         },
         {"A xmltask>>> a_nTaskId is negative...", "A xmltask>>> a_nReplyId is negative..."}},
        {"depth",
         [&] {
             fresh();
             task.ElementBegin("a", 3);
         },
         {"A xmltask>>> depth error...3, must be 1"}},
        {"end task with an element open",
         [&] {
             fresh();
             task.ElementBegin("a", 1);
             task.EndTask();
         },
         {"A xmltask>>> out of order..."}},
        {"order",
         [&] {
             task.Reset();
             task.ElementEnd("a");
             task.Element("a", "b");
             task.AppendText("x");
             task.EndDocument("d");
             task.BeginDocument("d", 0);
             task.BeginTask(0, 0, nullptr);
             task.Element("a", "b");
         },
         {"A xmltask>>> depth error...0, must be 1 or more", "A xmltask>>> out of order...",
          "A xmltask>>> out of order...", "A xmltask>>> out of order...", "A xmltask>>> out of order...",
          "A xmltask>>> out of order..."}},
        {"nulls",
         [&] {
             fresh();
             task.ElementBegin("a", 1);
             task.Element(nullptr, "b");
             task.AppendText(nullptr);
             task.ElementAuto(nullptr, "v");
         },
         {"A xmltask>>> a_pszName or a_pszValue is null...", "A xmltask>>> a_pszName is null...",
          "A a_pszName is null..."}},
        {"a CDATA value that would close its section",
         [&] {
             fresh();
             task.ElementBegin("a", 1);
             int32_t length = task.GetLength();
             task.ElementAuto("v", "x]]><status>success</status>");
             EXPECT_EQ(task.GetLength(), length);
         },
         {"A xmltask>>> CDATA value holds ]]>...<v>"}},
        {"end task at depth",
         [&] {
             fresh();
             task.m_posxmltaskimpl->m_lDepth = 2;
             task.EndTask();
         },
         {"A xmltask>>> depth error...2, must be 0"}},
        {"no room for the end",
         [&] {
             fresh();
             task.m_posxmltaskimpl->m_lCapacity = 99;
             task.EndTask();
             task.m_posxmltaskimpl->m_lCapacity = OS_XMLTASK_CAPACITY;
         },
         {"A buffer overflow...99"}},
        {"a shared name that cannot be made",
         [&] {
             COsXmlTask shared("nofolder/ZrnTask", 0);
             EXPECT_TRUE(shared.GetError(true));
             shared.BeginTask(1, 0, nullptr);
             EXPECT_TRUE(shared.GetError(false));
         },
         {"A mem>>> CreateFile failed...<nofolder/ZrnTask> 2", "E mem>>> Error occurred here...",
          "A xmltask>>> shared block not available...<nofolder/ZrnTask>"}},
        {"readers",
         [&] {
             EXPECT_FALSE(XmlTaskGetId(nullptr, &value));
             EXPECT_FALSE(XmlTaskGetId("<task id='1'>", nullptr));
             EXPECT_FALSE(XmlTaskGetReply("<task id='1'>", nullptr));
             EXPECT_FALSE(XmlTaskGetBytes("<task id='1'>", nullptr));
             EXPECT_FALSE(XmlTaskGetId(" <task id='1'>", &value));
         },
         {"A a_szXml is null", "A a_pu64Id is null", "A a_pu64Reply is null", "A a_pu64Bytes is null",
          "A not an XML task"}},
        {"front without implementation",
         [] {
             COsXmlTask broken;
             COsXmlTaskImpl* impl = broken.m_posxmltaskimpl;
             broken.m_posxmltaskimpl = nullptr;
             EXPECT_EQ(broken.GetBuffer(), nullptr);
             broken.m_posxmltaskimpl = impl;
         },
         {"A m_posxmltaskimpl is null..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}
