// Builds small XML messages in one fixed-size buffer, either its own or a named shared block, and
// reads the numbers back out of a received message's header. COsXmlTask checks that its
// COsXmlTaskImpl exists and forwards to it; the latter keeps the text, its length, the nesting
// depth and an error flag that stays set until cleared. Text is appended through Write, while
// SetNumber and EndTask overwrite fixed-width header fields in place. Calls must nest: begin a
// task or document, open and close elements one depth at a time, then end it. The XmlTaskGet
// functions need no builder and share ReadHeaderNumber.
#define OS_LOG_UNIT "os_cosxmltask"  // the unit name its log lines have always carried
#include "os/xml/xmltask.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/string/sstr.h"
#include "os/xml/xmltask_impl.h"

namespace {

// The id fields start as zeros, so an id of 0 needs no patching. The byte count holds '#' until
// EndTask knows the final length.
const char kHeader[] = "<task id='00000000000000000000' reply='00000000000000000000' bytes='####################'>\n";
static_assert(sizeof(kHeader) - 1 == OS_XMLTASK_HEADERLENGTH, "the task header is 91 characters");
// Positions of the first digit of each field: "<task id='" is 10 characters, then 20 digits and
// the 9 of "' reply='" give 39, and another 20 + 9 give 68. Changing the header text means
// changing these too.
constexpr int32_t kTaskIdOffset = 10;
constexpr int32_t kReplyIdOffset = 39;
constexpr int32_t kBytesOffset = 68;
// Indentation stops growing at 64 tabs; deeper elements are still tracked by m_lDepth but are
// written with 64.
constexpr int kMaxTabs = 64;
const char kTabs[kMaxTabs + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
                                 "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

}  // namespace

// A requested size can only raise the capacity: 0, a negative number or 1000 all give 65536. If no
// buffer can be had the object still exists, with the error flag set and a null buffer that the
// writing methods check through Usable.
COsXmlTaskImpl::COsXmlTaskImpl(const char* a_szSharedName, int32_t a_lSize)
    : m_lCapacity(a_lSize > OS_XMLTASK_CAPACITY ? a_lSize : OS_XMLTASK_CAPACITY) {
    if (a_szSharedName && *a_szSharedName) {
        // The text is built straight into the named shared block, where
        // another process maps the same name and reads it. The view is
        // taken once and kept: every access sees the block.
        SStrCpy(m_szSharedName, sizeof(m_szSharedName), a_szSharedName);
        if (g_posmem)
            m_pszBuffer = static_cast<char*>(g_posmem->OsMemSharedAlloc(
                OS_SHAREDALLOC_CREATE, m_szSharedName, static_cast<uint32_t>(m_lCapacity), 0, m_lCapacity,
                OS_SHAREDLOCK_NONE, 0, OS_LOG_UNIT, __LINE__));
        if (!m_pszBuffer) Fail("xmltask>>> shared block not available...<%s>", m_szSharedName);
        else std::memset(m_pszBuffer, 0, static_cast<size_t>(m_lCapacity));
        return;
    }
    m_pszBuffer = static_cast<char*>(OSMEMALLOC(static_cast<size_t>(m_lCapacity)));
    if (!m_pszBuffer) Fail("OsMemAlloc failed");
}

COsXmlTaskImpl::~COsXmlTaskImpl() {
    if (m_pszBuffer) OSMEMFREE(m_pszBuffer);
}

// Formats first and logs through "%s", so a percent sign inside a name is not taken as a format
// again. Text beyond 255 characters is cut. The flag only records the failure; later calls are
// still carried out if their own checks pass.
void COsXmlTaskImpl::Fail(const char* a_szFormat, ...) {
    va_list args;
    va_start(args, a_szFormat);
    char text[256];
    std::vsnprintf(text, sizeof(text), a_szFormat, args);
    va_end(args);
    OSLOG(OS_LOG_ASSERT, "%s", text);
    m_bError = true;
}

// Sets the flag again on each attempt without a buffer, so clearing it through GetError cannot
// hide that nothing is being written. It does not log, as the constructor already has.
bool COsXmlTaskImpl::Usable() {
    if (m_pszBuffer) return true;
    m_bError = true;
    return false;
}

// Measures everything before copying, so a refused write leaves text and length as they were. The
// sum is 64-bit so that long pieces cannot wrap it.
bool COsXmlTaskImpl::Write(int32_t a_iTabs, const char* const* a_ppszPieces, int a_iCount) {
    if (!Usable()) return false;
    int64_t tabs = a_iTabs < 0 ? 0 : (a_iTabs > kMaxTabs ? kMaxTabs : a_iTabs);
    int64_t total = tabs;
    for (int i = 0; i < a_iCount; ++i) total += static_cast<int64_t>(std::strlen(a_ppszPieces[i]));
    // The extra 1 is the terminator. With 65530 characters in a 65536 buffer, 5 more fit (65530 +
    // 5 + 1 = 65536) and 6 do not.
    if (m_lLength + total + 1 > m_lCapacity) {
        Fail("xmltask>>> overflow...");
        return false;
    }
    char* at = m_pszBuffer + m_lLength;
    std::memcpy(at, kTabs, static_cast<size_t>(tabs));
    at += tabs;
    for (int i = 0; i < a_iCount; ++i) {
        size_t length = std::strlen(a_ppszPieces[i]);
        std::memcpy(at, a_ppszPieces[i], length);
        at += length;
    }
    *at = '\0';
    m_lLength += static_cast<int32_t>(total);
    return true;
}

// Returns to the state before any begin call, whatever was left open, and also clears the error
// flag, which BeginTask does not.
void COsXmlTaskImpl::Reset() {
    m_lLength = m_lBytesOffset = m_lTaskIdOffset = m_lReplyIdOffset = 0;
    m_bStarted = m_bElementOpen = m_bError = m_bHeader = false;
    m_lDepth = 0;
    if (m_pszBuffer) std::memset(m_pszBuffer, 0, static_cast<size_t>(m_lCapacity));
}

// Discards earlier text and starts at depth 0. A non-empty status adds a complete reportstatus
// element at depth 1, which is closed again, so the caller's first ElementBegin still uses depth
// 1.
void COsXmlTaskImpl::BeginTask(int32_t a_nTaskId, int32_t a_nReplyId, const char* a_szStatus) {
    if (m_bStarted || m_bElementOpen) return Fail("xmltask>>> out of order...");
    if (!Usable()) return;
    m_lDepth = 0;
    m_bStarted = true;
    std::memset(m_pszBuffer, 0, static_cast<size_t>(m_lCapacity));
    m_lLength = 0;
    const char* header[] = {kHeader};
    if (!Write(0, header, 1)) return;
    m_lTaskIdOffset = kTaskIdOffset;
    m_lReplyIdOffset = kReplyIdOffset;
    m_lBytesOffset = kBytesOffset;
    // Must be set before the SetNumber calls below, which refuse to write without it.
    m_bHeader = true;
    if (a_nTaskId) SetNumber(m_lTaskIdOffset, a_nTaskId, "xmltask>>> a_nTaskId is negative...");
    if (a_nReplyId) SetNumber(m_lReplyIdOffset, a_nReplyId, "xmltask>>> a_nReplyId is negative...");
    if (a_szStatus && *a_szStatus) {
        ElementBegin("reportstatus", 1);
        Element("status", a_szStatus, false, false);
        ElementEnd("reportstatus");
    }
}

// Overwrites exactly 20 digits and leaves the closing quote alone: 42 becomes eighteen zeros and
// "42". The length does not change, so this works during the task and also after EndTask, until
// Reset or BeginDocument drops the header.
void COsXmlTaskImpl::SetNumber(int32_t a_lOffset, int32_t a_nValue, const char* a_szNegative) {
    if (a_nValue < 0) return Fail("%s", a_szNegative);
    // Only a task's header has the fields; anything else would be overwritten.
    if (!m_bHeader || !Usable()) return Fail("xmltask>>> out of order...");
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%020d", a_nValue);
    std::memcpy(m_pszBuffer + a_lOffset, digits, 20);
}

void COsXmlTaskImpl::EndTask() {
    if (!m_bStarted || m_bElementOpen) return Fail("xmltask>>> out of order...");
    if (m_lDepth != 0) return Fail("xmltask>>> depth error...%d, must be 0", static_cast<int>(m_lDepth));
    // Cleared before the space checks, so a new BeginTask is accepted even when the closing line
    // did not fit.
    m_bStarted = false;
    if (!Usable()) return;
    // Refuses the same lengths as Write would for the 8 characters of the closing line, but
    // reports the length that was needed.
    if (m_lLength + 8 >= m_lCapacity) return Fail("buffer overflow...%d", static_cast<int>(m_lLength + 8));
    const char* end[] = {"</task>\n"};
    if (!Write(0, end, 1)) return;
    if (m_bHeader) {
        char digits[24];
        // Counted after the closing line is written, so it covers the header, body and "</task>\n"
        // but not the terminator. A task with no body gives 91 + 8 = 99.
        std::snprintf(digits, sizeof(digits), "%020d", static_cast<int>(m_lLength));
        std::memcpy(m_pszBuffer + m_lBytesOffset, digits, 20);
    }
}

// Appends to the text already present instead of clearing it. Such a document has no number
// fields, so SetNumber refuses and no byte count is filled in.
void COsXmlTaskImpl::BeginDocument(const char* a_pszName, int32_t a_lDepth) {
    if (m_bStarted || m_bElementOpen) return Fail("xmltask>>> out of order...");
    if (!a_pszName) return Fail("xmltask>>> a_pszName is null...");
    const char* pieces[] = {"<", a_pszName, ">\n"};
    if (!Write(a_lDepth, pieces, 3)) return;
    m_bStarted = true;
    m_bHeader = false;
    m_lDepth = a_lDepth;
    // A nonzero starting depth counts as an open element, so leaf elements may follow at once. At
    // depth 0 an ElementBegin with depth 1 has to come first, unless the leaf is written with
    // a_bNoIndent.
    m_bElementOpen = a_lDepth != 0;
}

// Names are not remembered, so the caller must repeat the one given to BeginDocument. The tag is
// indented by the current depth and lines up with its opening only when the elements between have
// been closed.
void COsXmlTaskImpl::EndDocument(const char* a_pszName) {
    if (!m_bStarted || (m_bElementOpen && m_lDepth == 0)) return Fail("xmltask>>> out of order...");
    if (!a_pszName) return Fail("xmltask>>> a_pszName is null...");
    const char* pieces[] = {"</", a_pszName, ">\n"};
    if (!Write(m_lDepth, pieces, 3)) return;
    m_bStarted = false;
    m_lDepth = 0;
}

// The caller states the depth it expects, and a mismatch exposes a forgotten ElementEnd: at depth
// 1 only 2 is accepted. On failure the unchanged length is returned, so errors have to be read
// from GetError.
int32_t COsXmlTaskImpl::ElementBegin(const char* a_pszName, int32_t a_lDepth) {
    if (!m_bStarted) {
        Fail("xmltask>>> out of order...");
        return m_lLength;
    }
    if (a_lDepth != m_lDepth + 1) {
        Fail("xmltask>>> depth error...%d, must be %d", static_cast<int>(a_lDepth), static_cast<int>(m_lDepth + 1));
        return m_lLength;
    }
    if (!a_pszName) {
        Fail("xmltask>>> a_pszName is null...");
        return m_lLength;
    }
    const char* pieces[] = {"<", a_pszName, ">\n"};
    if (Write(a_lDepth, pieces, 3)) {
        m_lDepth = a_lDepth;
        m_bElementOpen = true;
    }
    return m_lLength;
}

// Closes the innermost element, using the depth before it is lowered so that both tags have the
// same indentation. If the write fails the element stays open.
void COsXmlTaskImpl::ElementEnd(const char* a_pszName) {
    if (m_lDepth == 0) return Fail("xmltask>>> depth error...0, must be 1 or more");
    if (!m_bStarted || !m_bElementOpen) return Fail("xmltask>>> out of order...");
    if (!a_pszName) return Fail("xmltask>>> a_pszName is null...");
    const char* pieces[] = {"</", a_pszName, ">\n"};
    if (!Write(m_lDepth, pieces, 3)) return;
    --m_lDepth;
    m_bElementOpen = m_lDepth > 0;
}

void COsXmlTaskImpl::Element(const char* a_pszName, const char* a_pszValue, bool a_bCdata, bool a_bNoIndent) {
    if (!a_pszName || !a_pszValue) return Fail("xmltask>>> a_pszName or a_pszValue is null...");
    if (!m_bStarted || (!m_bElementOpen && !a_bNoIndent)) return Fail("xmltask>>> out of order...");
    // "]]>" would end the section early and the rest would read as markup;
    // our readers know no way to join split sections.
    if (a_bCdata && std::strstr(a_pszValue, "]]>"))
        return Fail("xmltask>>> CDATA value holds ]]>...<%s>", a_pszName);
    // Unused CDATA markers become empty strings, which add no length, so the count of nine pieces
    // holds in both cases.
    const char* pieces[] = {"<", a_pszName, ">", a_bCdata ? "<![CDATA[" : "", a_pszValue, a_bCdata ? "]]>" : "",
                            "</", a_pszName, ">\n"};
    Write(a_bNoIndent ? 0 : m_lDepth + 1, pieces, 9);
}

// Adds text as given, without indentation, apart from one leading newline and one trailing tab:
// "\n\t<a/>\n\t" is stored as "\t<a/>\n". The nesting state is not touched, so elements inside the
// text must be balanced by the caller.
void COsXmlTaskImpl::AppendText(const char* a_pszText) {
    if (!m_bStarted) return Fail("xmltask>>> out of order...");
    if (!a_pszText) return Fail("xmltask>>> a_pszName is null...");
    if (*a_pszText == '\n') ++a_pszText;
    const char* pieces[] = {a_pszText};
    if (!Write(0, pieces, 1)) return;
    if (m_lLength > 0 && m_pszBuffer[m_lLength - 1] == '\t') m_pszBuffer[--m_lLength] = '\0';
}

// Leaves the calling method when the implementation could not be allocated. The argument is the
// value to return; void methods pass none, which leaves a plain return.
#define OSXMLTASK_IMPL(...)                                         \
    do {                                                            \
        if (!m_posxmltaskimpl) {                                    \
            OSLOG(OS_LOG_ASSERT, "m_posxmltaskimpl is null...");    \
            return __VA_ARGS__;                                     \
        }                                                           \
    } while (0)

COsXmlTask::COsXmlTask(const char* a_szSharedName, int32_t a_lSize) {
    m_posxmltaskimpl = OSMEMNEW(COsXmlTaskImpl, a_szSharedName, a_lSize);
}

COsXmlTask::~COsXmlTask() {
    if (m_posxmltaskimpl) OSMEMDELETE(m_posxmltaskimpl);
    m_posxmltaskimpl = nullptr;
}

void COsXmlTask::Reset() {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->Reset();
}

const char* COsXmlTask::GetBuffer() {
    OSXMLTASK_IMPL(nullptr);
    return m_posxmltaskimpl->m_pszBuffer;
}

int32_t COsXmlTask::GetLength() {
    OSXMLTASK_IMPL(0);
    return m_posxmltaskimpl->m_lLength;
}

// Clearing affects only the flag; text, depth and open elements stay as they are.
bool COsXmlTask::GetError(bool a_bClear) {
    OSXMLTASK_IMPL(false);
    bool error = m_posxmltaskimpl->m_bError;
    if (a_bClear) m_posxmltaskimpl->m_bError = false;
    return error;
}

void COsXmlTask::BeginTask(int32_t a_nTaskId, int32_t a_nReplyId, const char* a_szStatus) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->BeginTask(a_nTaskId, a_nReplyId, a_szStatus);
}

void COsXmlTask::SetTaskId(int32_t a_nTaskId) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->SetNumber(m_posxmltaskimpl->m_lTaskIdOffset, a_nTaskId, "xmltask>>> a_nTaskId is negative...");
}

void COsXmlTask::SetReplyId(int32_t a_nReplyId) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->SetNumber(m_posxmltaskimpl->m_lReplyIdOffset, a_nReplyId,
                                "xmltask>>> a_nReplyId is negative...");
}

void COsXmlTask::EndTask() {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->EndTask();
}

void COsXmlTask::BeginDocument(const char* a_pszName, int32_t a_lDepth) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->BeginDocument(a_pszName, a_lDepth);
}

void COsXmlTask::EndDocument(const char* a_pszName) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->EndDocument(a_pszName);
}

int32_t COsXmlTask::ElementBegin(const char* a_pszName, int32_t a_lDepth) {
    OSXMLTASK_IMPL(0);
    return m_posxmltaskimpl->ElementBegin(a_pszName, a_lDepth);
}

void COsXmlTask::ElementEnd(const char* a_pszName) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->ElementEnd(a_pszName);
}

void COsXmlTask::Element(const char* a_pszName, const char* a_pszValue, bool a_bCdata, bool a_bNoIndent) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->Element(a_pszName, a_pszValue, a_bCdata, a_bNoIndent);
}

void COsXmlTask::Element(const char* a_pszName, int32_t a_nValue) {
    OSXMLTASK_IMPL();
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(a_nValue));
    m_posxmltaskimpl->Element(a_pszName, text, false, false);
}

void COsXmlTask::Element(const char* a_pszName, double a_dValue) {
    OSXMLTASK_IMPL();
    char text[352];  // room for the widest double "%f" writes
    std::snprintf(text, sizeof(text), "%f", a_dValue);
    m_posxmltaskimpl->Element(a_pszName, text, false, false);
}

void COsXmlTask::ElementPtr(const char* a_pszName, uintptr_t a_uValue) {
    OSXMLTASK_IMPL();
    // Pointer-sized: a 64-bit address is written as two halves, high first,
    // so nothing above 4 GiB is cut away.
    char text[24];
    // Where the first half was written, its returned length is the offset at which the second half
    // starts. Widening to 64 bits before the shift keeps a shift by 32 valid where uintptr_t has
    // only 32 bits.
    int at = 0;
    if constexpr (sizeof(a_uValue) > 4)
        at = PtrToStr(text, sizeof(text), static_cast<uint32_t>(static_cast<uint64_t>(a_uValue) >> 32));
    PtrToStr(text + at, sizeof(text) - at, static_cast<uint32_t>(a_uValue));
    m_posxmltaskimpl->Element(a_pszName, text, false, false);
}

void COsXmlTask::ElementCdata(const char* a_pszName, const char* a_pszValue) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->Element(a_pszName, a_pszValue, true, false);
}

// A value holding "]]>" contains ">", so it is taken as CDATA and then refused by Element. A null
// value passes through here and fails there as well.
void COsXmlTask::ElementAuto(const char* a_pszName, const char* a_pszValue) {
    OSXMLTASK_IMPL();
    if (!a_pszName) return m_posxmltaskimpl->Fail("a_pszName is null...");
    bool markup = a_pszValue && (std::strchr(a_pszValue, '<') || std::strchr(a_pszValue, '>'));
    m_posxmltaskimpl->Element(a_pszName, a_pszValue, markup, false);
}

void COsXmlTask::AppendText(const char* a_pszText) {
    OSXMLTASK_IMPL();
    m_posxmltaskimpl->AppendText(a_pszText);
}

namespace {

// Reads the number after a_szKey in the first 256 characters of a task.
bool ReadHeaderNumber(const char* a_szXml, const char* a_szKey, void* a_pvOut, const char* a_szOutName,
                      bool a_bClosingQuote) {
    if (!a_szXml) {
        OSLOG(OS_LOG_ASSERT, "a_szXml is null");
        return false;
    }
    if (!a_pvOut) {
        OSLOG(OS_LOG_ASSERT, "%s is null", a_szOutName);
        return false;
    }
    if (std::strncmp(a_szXml, "<task ", 6) != 0) {
        OSLOG(OS_LOG_ASSERT, "not an XML task");
        return false;
    }
    const char* key = StrNstr(a_szXml, a_szKey, 256);
    if (!key) return false;
    const char* at = key + std::strlen(a_szKey);
    // Requires a quote somewhere after the key, so a count cut off by the end of the text, as in
    // "bytes='000", is not taken for a complete one. The search runs to the terminator.
    if (a_bClosingQuote && !std::strchr(at, '\'')) return false;
    // Signed decimal, saturating as the system's reader does.
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        if (value <= INT32_MAX) value = value * 10 + (*at - '0');
    if (negative) value = -value;
    // A negative count or id would read as an enormous unsigned one.
    if (value < 0) return false;
    *static_cast<uint64_t*>(a_pvOut) = static_cast<uint64_t>(value > INT32_MAX ? INT32_MAX : value);
    return true;
}

}  // namespace

bool XmlTaskGetId(const char* a_szXml, uint64_t* a_pu64Id) {
    return ReadHeaderNumber(a_szXml, "id='", a_pu64Id, "a_pu64Id", false);
}

bool XmlTaskGetReply(const char* a_szXml, uint64_t* a_pu64Reply) {
    return ReadHeaderNumber(a_szXml, "reply='", a_pu64Reply, "a_pu64Reply", false);
}

bool XmlTaskGetBytes(const char* a_szXml, uint64_t* a_pu64Bytes) {
    return ReadHeaderNumber(a_szXml, "bytes='", a_pu64Bytes, "a_pu64Bytes", true);
}
