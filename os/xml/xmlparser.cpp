#define OS_LOG_UNIT "os_cosxml"  // the unit name its log lines have always carried
#include "os/xml/xmlparser.h"

#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/xml/xmlparser_impl.h"

#define OSXML_IMPL(failure)                                      \
    do {                                                         \
        if (!m_posxmlimpl) {                                     \
            OSLOG(OS_LOG_ASSERT, "xml>>> m_posxmlimpl is null..."); \
            return failure;                                      \
        }                                                        \
    } while (0)

COsXml::COsXml() { m_posxmlimpl = OSMEMNEW(COsXmlImpl, this); }

COsXml::~COsXml() {
    if (m_posxmlimpl) OSMEMDELETE(m_posxmlimpl);
    m_posxmlimpl = nullptr;
}

EOSSTS COsXml::Load(const char* a_szDocument, int32_t a_lDocumentLength) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->Load(a_szDocument, a_lDocumentLength);
}

EOSSTS COsXml::Load(const char* a_szDocument) {
    OSXML_IMPL(EOSSTS_FAILURE);
    if (!a_szDocument) return m_posxmlimpl->Load(nullptr, 0);
    size_t length = std::strlen(a_szDocument);
    return m_posxmlimpl->Load(a_szDocument, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
}

EOSSTS COsXml::Unload() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->Unload();
}

EOSSTS COsXml::GetDeclarationProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->GetDeclarationProperty(a_szProperty, a_szValue, a_lValue);
}

int32_t COsXml::SetGrowth(int32_t a_lGrowth) {
    OSXML_IMPL(0);
    int32_t previous = m_posxmlimpl->m_lGrowth;
    if (a_lGrowth >= OS_XML_MINGROWTH) m_posxmlimpl->m_lGrowth = a_lGrowth;
    return previous;
}

int32_t COsXml::SetTemplateGrowth(int32_t a_lGrowth) {
    OSXML_IMPL(0);
    int32_t previous = m_posxmlimpl->m_lTemplateGrowth;
    if (a_lGrowth >= OS_XML_MINGROWTH) m_posxmlimpl->m_lTemplateGrowth = a_lGrowth;
    return previous;
}

void COsXml::PrintAtom(const OsXmlAtom* a_posxmlatom) {
    OSXML_IMPL();
    m_posxmlimpl->PrintAtom(a_posxmlatom);
}

void COsXml::PrintDocument() {
    OSXML_IMPL();
    m_posxmlimpl->PrintDocument();
}

EOSSTS COsXml::NodeRoot() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeRoot();
}

EOSSTS COsXml::NodeNextSibling() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeNextSibling();
}

EOSSTS COsXml::NodeFirstChild() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeFirstChild();
}

EOSSTS COsXml::NodePush() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodePush();
}

EOSSTS COsXml::NodePop() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodePop();
}

OsXmlAtom* COsXml::NodeParent() {
    OSXML_IMPL(nullptr);
    return m_posxmlimpl->NodeParent();
}

OsXmlAtom* COsXml::NodeGetOsXmlAtom() {
    OSXML_IMPL(nullptr);
    return m_posxmlimpl->NodeGetOsXmlAtom();
}

int32_t COsXml::NodeGetDepth() {
    OSXML_IMPL(-1);
    return m_posxmlimpl->NodeGetDepth();
}

EOSSTS COsXml::NodeGetName(char* a_szName, int32_t a_lName) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeGetName(a_szName, a_lName);
}

EOSSTS COsXml::NodeGetData(char* a_szData, int32_t a_lData) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeGetData(a_szData, a_lData);
}

EOSSTS COsXml::NodeGetDataOffset(int32_t* a_plOffset, int32_t* a_plSize) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeGetDataOffset(a_plOffset, a_plSize);
}

EOSSTS COsXml::NodeGetProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->NodeGetProperty(a_szProperty, a_szValue, a_lValue);
}

void COsXml::SetSkip() {
    OSXML_IMPL();
    m_posxmlimpl->SetSkip();
}

EOSSTS COsXml::DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->DispatchAddObject(a_szObjectName, a_szClassName, a_pvDispatchObj);
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength, void* a_hModule) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->DispatchLoad(a_szTemplate, a_lTemplateLength, a_hModule);
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->DispatchLoad(a_szTemplate, a_lTemplateLength, OsFileApplicationModule());
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate) {
    OSXML_IMPL(EOSSTS_FAILURE);
    if (!a_szTemplate) {
        OSLOG(OS_LOG_ASSERT, "a_szTemplate is null...");
        return EOSSTS_FAILURE;
    }
    size_t length = std::strlen(a_szTemplate);
    return m_posxmlimpl->DispatchLoad(a_szTemplate, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length),
                                      OsFileApplicationModule());
}

EOSSTS COsXml::Dispatch(void* a_pvArg) {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->Dispatch(a_pvArg);
}

EOSSTS COsXml::LoadAndDispatch(const char* a_szDocument, int32_t a_lDocumentLength, void* a_pvArg) {
    OSXML_IMPL(EOSSTS_FAILURE);
    EOSSTS status = m_posxmlimpl->Load(a_szDocument, a_lDocumentLength);
    return status == EOSSTS_SUCCESS ? m_posxmlimpl->Dispatch(a_pvArg) : status;
}

EOSSTS COsXml::LoadAndDispatch(const char* a_szDocument, void* a_pvArg) {
    OSXML_IMPL(EOSSTS_FAILURE);
    EOSSTS status = Load(a_szDocument);
    return status == EOSSTS_SUCCESS ? m_posxmlimpl->Dispatch(a_pvArg) : status;
}

EOSSTS COsXml::DispatchUnload() {
    OSXML_IMPL(EOSSTS_FAILURE);
    return m_posxmlimpl->DispatchUnload();
}

const char* COsXml::GetDocument() {
    OSXML_IMPL(nullptr);
    return m_posxmlimpl->m_bLoaded ? m_posxmlimpl->m_szDocument : nullptr;
}
