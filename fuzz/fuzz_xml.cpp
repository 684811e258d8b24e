// The parser over arbitrary documents: a load, a walk of every element with
// every read, and a dispatch over a fixed template whose handlers check what
// they are given. Afterwards the document buffer is exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/mem/mem.h"
#include "os/xml/xmlparser.h"

namespace {

const char kTemplate[] =
    "<a enter='fz.Enter' exit='fz.Exit' unknown='fz.Unknown' unordered='fz.Unordered'>"
    "<b enter='fz.Enter' exit='fz.Exit'><c enter='fz.Enter'/></b>"
    "<c exit='fz.Exit'/><a enter='fz.Enter' unknown='fz.Stop'/></a>";

int s_iStops = 0;

void Touch(const OsXmlCallback* a_pcallback) {
    // Name and data must be terminated inside the document.
    volatile size_t sink = std::strlen(a_pcallback->szName) + std::strlen(a_pcallback->szData);
    (void)sink;
}

}  // namespace

class Fz {
public:
    static OS_XML_HANDLER_EXPORT EOSSTS Fz_Enter(OsXmlCallback* a_pcallback) {
        Touch(a_pcallback);
        char name[16];
        a_pcallback->posxml->NodeGetName(name, sizeof(name));
        return EOSSTS_SUCCESS;
    }
    static OS_XML_HANDLER_EXPORT EOSSTS Fz_Exit(OsXmlCallback* a_pcallback) {
        Touch(a_pcallback);
        // Refused while dispatching: the buffer is in use.
        a_pcallback->posxml->Unload();
        return EOSSTS_SUCCESS;
    }
    static OS_XML_HANDLER_EXPORT EOSSTS Fz_Unknown(OsXmlCallback* a_pcallback) {
        Touch(a_pcallback);
        return EOSSTS_SUCCESS;
    }
    static OS_XML_HANDLER_EXPORT EOSSTS Fz_Unordered(OsXmlCallback* a_pcallback) {
        Touch(a_pcallback);
        return EOSSTS_SUCCESS;
    }
    static OS_XML_HANDLER_EXPORT EOSSTS Fz_Stop(OsXmlCallback* a_pcallback) {
        Touch(a_pcallback);
        return ++s_iStops % 7 == 0 ? EOSSTS_FAILURE : EOSSTS_SUCCESS;
    }
};

namespace {

void ReadCurrent(COsXml& a_xml) {
    char small[8];
    char large[256];
    int32_t offset = 0, size = 0;
    a_xml.NodeGetName(small, sizeof(small));
    a_xml.NodeGetName(large, sizeof(large));
    a_xml.NodeGetData(small, sizeof(small));
    a_xml.NodeGetData(large, sizeof(large));
    a_xml.NodeGetDataOffset(&offset, &size);
    for (const char* property : {"x", "enter", "xy", ""}) a_xml.NodeGetProperty(property, large, sizeof(large));
    a_xml.NodeGetDepth();
    a_xml.NodeParent();
}

// Every element in document order, with the cursor's own moves.
void Walk(COsXml& a_xml) {
    if (a_xml.NodeRoot() != EOSSTS_SUCCESS) return;
    int guard = 0;
    for (;;) {
        ReadCurrent(a_xml);
        if (++guard > 100000) abort();
        if (a_xml.NodePush() == EOSSTS_SUCCESS) {
            if (a_xml.NodeFirstChild() == EOSSTS_SUCCESS) continue;
            a_xml.NodePop();
        }
        while (a_xml.NodeNextSibling() != EOSSTS_SUCCESS) {
            if (a_xml.NodeParent() == nullptr) return;
            a_xml.NodePop();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    static COsMem* s_posmem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    (void)s_posmem;
    static COsXml* s_posxml = [] {
        auto* xml = new COsXml();
        xml->DispatchAddObject("fz", "Fz", xml);
        if (xml->DispatchLoad(kTemplate) != EOSSTS_SUCCESS) abort();
        return xml;
    }();
    COsXml& xml = *s_posxml;
    std::string text(reinterpret_cast<const char*>(a_data), a_size);
    if (xml.Load(text.c_str(), static_cast<int32_t>(text.size())) != EOSSTS_SUCCESS) return 0;
    char value[32];
    xml.GetDeclarationProperty("xml version", value, sizeof(value));
    Walk(xml);
    const char* buffer = xml.GetDocument();
    std::string before(buffer, std::strlen(buffer) + 1);
    xml.NodeRoot();
    xml.Dispatch(nullptr);
    if (std::memcmp(before.data(), xml.GetDocument(), before.size()) != 0) abort();
    return 0;
}
