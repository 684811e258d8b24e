// Task messages: small XML documents that programs of the family send each
// other, built in one text without a document model, and the readers of a
// received task's header.
#pragma once
#include <cstdint>

#include "os/xml/xml_taskdocs.h"

// "<task id='...' reply='...' bytes='...'>\n": 91 characters, three fields of
// 20 digits filled in after the body is written.
constexpr int32_t OS_XMLTASK_HEADERLENGTH = 91;
constexpr int32_t OS_XMLTASK_CAPACITY = 65536;

class COsXmlTaskImpl;

class COsXmlTask {
public:
    // A shared name puts the text in a named shared block instead of memory
    // of its own; a_lSize above the default capacity raises it.
    explicit COsXmlTask(const char* a_szSharedName = nullptr, int32_t a_lSize = 0);
    ~COsXmlTask();
    COsXmlTask(const COsXmlTask&) = delete;
    COsXmlTask& operator=(const COsXmlTask&) = delete;

    void Reset();
    const char* GetBuffer();
    int32_t GetLength();
    // True when an operation failed since the flag was last cleared.
    bool GetError(bool a_bClear);

    void BeginTask(int32_t a_nTaskId, int32_t a_nReplyId, const char* a_szStatus);
    void SetTaskId(int32_t a_nTaskId);
    void SetReplyId(int32_t a_nReplyId);
    void EndTask();
    void BeginDocument(const char* a_pszName, int32_t a_lDepth);
    void EndDocument(const char* a_pszName);
    // The new length.
    int32_t ElementBegin(const char* a_pszName, int32_t a_lDepth);
    void ElementEnd(const char* a_pszName);
    // A leaf element; a CDATA value may not hold "]]>".
    void Element(const char* a_pszName, const char* a_pszValue, bool a_bCdata = false, bool a_bNoIndent = false);
    void Element(const char* a_pszName, int32_t a_nValue);
    void Element(const char* a_pszName, double a_dValue);
    void ElementPtr(const char* a_pszName, uintptr_t a_uValue);
    void ElementCdata(const char* a_pszName, const char* a_pszValue);
    // CDATA exactly when the value holds "<" or ">": the form for outside text.
    void ElementAuto(const char* a_pszName, const char* a_pszValue);
    void AppendText(const char* a_pszText);

    COsXmlTaskImpl* m_posxmltaskimpl = nullptr;
};

// The header numbers of a received task; false when absent or not a task.
bool XmlTaskGetId(const char* a_szXml, uint64_t* a_pu64Id);
bool XmlTaskGetReply(const char* a_szXml, uint64_t* a_pu64Reply);
bool XmlTaskGetBytes(const char* a_szXml, uint64_t* a_pu64Bytes);
