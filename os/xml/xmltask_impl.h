// The task builder's state.
#pragma once
#include <cstdint>

#include "os/include/types.h"

class COsXmlTaskImpl {
public:
    COsXmlTaskImpl(const char* a_szSharedName, int32_t a_lSize);
    ~COsXmlTaskImpl();
    COsXmlTaskImpl(const COsXmlTaskImpl&) = delete;
    COsXmlTaskImpl& operator=(const COsXmlTaskImpl&) = delete;

    void Reset();
    void BeginTask(int32_t a_nTaskId, int32_t a_nReplyId, const char* a_szStatus);
    void SetNumber(int32_t a_lOffset, int32_t a_nValue, const char* a_szNegative);
    void EndTask();
    void BeginDocument(const char* a_pszName, int32_t a_lDepth);
    void EndDocument(const char* a_pszName);
    int32_t ElementBegin(const char* a_pszName, int32_t a_lDepth);
    void ElementEnd(const char* a_pszName);
    void Element(const char* a_pszName, const char* a_pszValue, bool a_bCdata, bool a_bNoIndent);
    void AppendText(const char* a_pszText);
    void Fail(const char* a_szFormat, ...);

    char* m_pszBuffer = nullptr;
    int32_t m_lLength = 0;
    int32_t m_lBytesOffset = 0;
    int32_t m_lTaskIdOffset = 0;
    int32_t m_lReplyIdOffset = 0;
    bool m_bStarted = false;
    bool m_bElementOpen = false;
    char m_szSharedName[OS_NAME_SIZE] = {};
    int32_t m_lCapacity = 0;
    int32_t m_lDepth = 0;
    bool m_bError = false;
    bool m_bHeader = false;  // the text begins with a task header

private:
    // Writes the pieces whole, or nothing when they and the terminator do
    // not fit; up to a_iTabs tabs first.
    bool Write(int32_t a_iTabs, const char* const* a_ppszPieces, int a_iCount);
    bool Usable();
};
