#define OS_LOG_UNIT "os_cosxml"  // the unit name its log lines have always carried
#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/string/sstr.h"
#include "os/xml/xmlparser_impl.h"

namespace {

constexpr int32_t kPropertySize = 128;
constexpr int32_t kProcedureSize = 512;

}  // namespace

bool COsXmlImpl::RefuseWhileDispatching() {
    if (!m_bDispatching) return false;
    OSLOG(OS_LOG_ASSERT, "xml>>> not allowed while dispatching...");
    return true;
}

EOSSTS COsXmlImpl::DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj) {
    if (!a_szObjectName || !*a_szObjectName) {
        OSLOG(OS_LOG_ASSERT, "a_szObjectName is null or empty...");
        return EOSSTS_FAILURE;
    }
    if (!a_szClassName || !*a_szClassName) {
        OSLOG(OS_LOG_ASSERT, "a_szClassName is null or empty...");
        return EOSSTS_FAILURE;
    }
    if (!a_pvDispatchObj) {
        OSLOG(OS_LOG_ASSERT, "a_pvDispatchObj is null...");
        return EOSSTS_FAILURE;
    }
    int32_t i = 0;
    while (i < m_lMapCapacity - 1 && m_posxmlmap[i].szObjectName) ++i;
    // The last entry always stays empty as the end mark.
    if (i >= m_lMapCapacity - 1) {
        int32_t capacity = m_lMapCapacity + OS_XML_MAPGROWTH;
        if (capacity > INT32_MAX / static_cast<int32_t>(sizeof(OsXmlMapEntry)) / 2) {
            OSLOG(OS_LOG_ASSERT, "xml>>> DispatchAddObject failed...");
            return EOSSTS_FAILURE;
        }
        auto* grown = static_cast<OsXmlMapEntry*>(OSMEMALLOC(static_cast<size_t>(capacity) * sizeof(OsXmlMapEntry)));
        if (!grown) {
            OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
            return EOSSTS_FAILURE;
        }
        if (m_posxmlmap) {
            if (OsLogEnabled())
                OSLOG(OS_LOG_INFO, "xml>>> growing the dispatch object map...%d -> %d", static_cast<int>(m_lMapCapacity),
                      static_cast<int>(capacity));
            std::memcpy(grown, m_posxmlmap, static_cast<size_t>(m_lMapCapacity) * sizeof(OsXmlMapEntry));
            OSMEMFREE(m_posxmlmap);
        }
        m_posxmlmap = grown;
        m_lMapCapacity = capacity;
    }
    m_posxmlmap[i] = {a_szObjectName, a_szClassName, a_pvDispatchObj};
    return EOSSTS_SUCCESS;
}

OsXmlCallbackFunction COsXmlImpl::LookUpHandler(const char* a_szProcedure) {
    if (!m_posfileLibrary) {
        m_posfileLibrary = OSMEMNEW(COsFile);
        if (!m_posfileLibrary) {
            OSLOG(OS_LOG_ASSERT, "OsMemNew failed...%s", a_szProcedure);
            return nullptr;
        }
    }
    void* proc = m_posfileLibrary->SharedLibraryGetProc(a_szProcedure, m_hModule, OS_LIBRARY_PROC_XMLCALLBACK);
    if (!proc) OSLOG(OS_LOG_ASSERT, "callback function <%s> evaluates to NULL", a_szProcedure);
    return reinterpret_cast<OsXmlCallbackFunction>(proc);
}

EOSSTS COsXmlImpl::ResolveCallback(const char* a_szValue, void** a_ppvObject, OsXmlCallbackFunction* a_ppfn) {
    const char* dot = std::strchr(a_szValue, '.');
    if (!dot) {
        OSLOG(OS_LOG_ASSERT, "callback property must be 'object.function'...");
        return EOSSTS_FAILURE;
    }
    if (!m_posxmlmap || !m_posxmlmap[0].szObjectName) {
        OSLOG(OS_LOG_ASSERT, "Must call DispatchAddObject first (null list)...");
        return EOSSTS_FAILURE;
    }
    size_t part = static_cast<size_t>(dot - a_szValue);
    const OsXmlMapEntry* entry = nullptr;
    // Whole names: "doc" is not "document".
    for (int32_t i = 0; i < m_lMapCapacity && m_posxmlmap[i].szObjectName; ++i) {
        const OsXmlMapEntry& candidate = m_posxmlmap[i];
        if (std::strlen(candidate.szObjectName) == part && std::strncmp(candidate.szObjectName, a_szValue, part) == 0) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        OSLOG(OS_LOG_ASSERT,
              "could not find <%.*s> in object list. Declare objects in DispatchAddObject() before calling DispatchLoad()",
              static_cast<int>(part), a_szValue);
        return EOSSTS_FAILURE;
    }
    if (!entry->pvObject) {
        OSLOG(OS_LOG_ASSERT, "object <%.*s> evaluates to NULL ", static_cast<int>(part), a_szValue);
        return EOSSTS_FAILURE;
    }
    char procedure[kProcedureSize];
    if (std::strlen(entry->szClassName) + 1 + std::strlen(dot + 1) >= sizeof(procedure)) {
        OSLOG(OS_LOG_ASSERT, "callback function <%s> evaluates to NULL", a_szValue);
        return EOSSTS_FAILURE;
    }
    SStrPrintf(procedure, sizeof(procedure), "%s_%s", entry->szClassName, dot + 1);
    OsXmlCallbackFunction function = LookUpHandler(procedure);
    if (!function) return EOSSTS_FAILURE;
    *a_ppvObject = entry->pvObject;
    *a_ppfn = function;
    return EOSSTS_SUCCESS;
}

// Records for every template element, in document order; an element without
// its own unknown or unordered handler takes its enclosing element's.
EOSSTS COsXmlImpl::BuildCallbacks(COsXmlImpl* a_ptemplate) {
    OsXmlCallbacks* enclosing[OS_XML_MAXDEPTH] = {};
    int32_t used = 0;
    char value[kPropertySize];
    for (int32_t i = 0; i < a_ptemplate->m_lAtomsInUse; ++i) {
        OsXmlAtom* atom = &a_ptemplate->m_posxmlatoms[i];
        if (atom->eosxmltype != OS_XML_TYPE_TAG) continue;
        if (used >= a_ptemplate->m_lAtomsInUse) {
            OSLOG(OS_LOG_ASSERT, "xml>>> we overflowed our callback array...");
            return EOSSTS_FAILURE;
        }
        OsXmlCallbacks* record = &m_posxmlcallbacks[used++];
        atom->pCallbacks = record;
        const OsXmlCallbacks* parent = atom->lDepth > 0 ? enclosing[atom->lDepth - 1] : nullptr;
        enclosing[atom->lDepth] = record;
        auto read = [&](const char* a_szName) {
            return a_ptemplate->AtomGetProperty(i, a_szName, value, sizeof(value)) == EOSSTS_SUCCESS;
        };
        if (read("enter") && ResolveCallback(value, &record->pvObjectEnter, &record->osxmlcallbackfunctionEnter))
            return EOSSTS_FAILURE;
        if (read("exit") && ResolveCallback(value, &record->pvObjectExit, &record->osxmlcallbackfunctionExit))
            return EOSSTS_FAILURE;
        if (read("unknown")) {
            if (ResolveCallback(value, &record->pvObjectUnknown, &record->osxmlcallbackfunctionUnknown))
                return EOSSTS_FAILURE;
        } else if (parent) {
            record->pvObjectUnknown = parent->pvObjectUnknown;
            record->osxmlcallbackfunctionUnknown = parent->osxmlcallbackfunctionUnknown;
        }
        if (read("unordered")) {
            if (ResolveCallback(value, &record->pvObjectUnordered, &record->osxmlcallbackfunctionUnordered))
                return EOSSTS_FAILURE;
        } else if (parent) {
            record->pvObjectUnordered = parent->pvObjectUnordered;
            record->osxmlcallbackfunctionUnordered = parent->osxmlcallbackfunctionUnordered;
        }
        if (read("user")) {
            OsXmlCallbackFunction user = LookUpHandler(value);
            if (!user) return EOSSTS_FAILURE;
            record->pvNameArg = reinterpret_cast<void*>(user);
        }
    }
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength, void* a_hModule) {
    if (RefuseWhileDispatching()) return EOSSTS_FAILURE;
    if (!a_szTemplate) {
        OSLOG(OS_LOG_ASSERT, "a_szTemplate is NULL...");
        return EOSSTS_FAILURE;
    }
    if (!m_posxmlTemplate) {
        m_posxmlTemplate = OSMEMNEW(COsXml);
        if (!m_posxmlTemplate || !m_posxmlTemplate->m_posxmlimpl) {
            OSLOG(OS_LOG_ASSERT, "new failed...");
            if (m_posxmlTemplate) OSMEMDELETE(m_posxmlTemplate);
            m_posxmlTemplate = nullptr;
            return EOSSTS_FAILURE;
        }
        m_posxmlTemplate->SetGrowth(m_lTemplateGrowth);
    }
    m_hModule = a_hModule;
    COsXmlImpl* templ = m_posxmlTemplate->m_posxmlimpl;
    if (m_posxmlcallbacks) OSMEMFREE(m_posxmlcallbacks);
    m_posxmlcallbacks = nullptr;
    if (templ->Load(a_szTemplate, a_lTemplateLength) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ASSERT, "DocumentLoad failed...");
        return EOSSTS_FAILURE;
    }
    templ->NodeRoot();
    m_posxmlcallbacks = static_cast<OsXmlCallbacks*>(
        OSMEMALLOC(static_cast<size_t>(templ->m_lAtomsInUse + 1) * sizeof(OsXmlCallbacks)));
    EOSSTS status = EOSSTS_FAILURE;
    if (!m_posxmlcallbacks) OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    else status = BuildCallbacks(templ);
    if (status != EOSSTS_SUCCESS) {
        // A half-built template is never dispatched.
        templ->Unload();
        if (m_posxmlcallbacks) OSMEMFREE(m_posxmlcallbacks);
        m_posxmlcallbacks = nullptr;
        return status;
    }
    return templ->NodeRoot();
}

EOSSTS COsXmlImpl::DispatchUnload() {
    if (RefuseWhileDispatching()) return EOSSTS_FAILURE;
    if (m_posxmlTemplate) OSMEMDELETE(m_posxmlTemplate);
    m_posxmlTemplate = nullptr;
    if (m_posxmlcallbacks) OSMEMFREE(m_posxmlcallbacks);
    m_posxmlcallbacks = nullptr;
    if (m_posxmlmap) OSMEMFREE(m_posxmlmap);
    m_posxmlmap = nullptr;
    m_lMapCapacity = 0;
    return EOSSTS_SUCCESS;
}

namespace {

enum class Event { Enter, Exit, Unknown, Unordered };

// One walk over the document from its current element, the template's
// cursor kept in step. Both paths are the walk's own, so a handler that
// moves the document's cursor cannot lead it astray; the document's cursor
// is set to the walk's element before every handler and put back at the end.
class DispatchWalk {
public:
    DispatchWalk(COsXmlImpl* a_pdoc, COsXmlImpl* a_ptemplate, void* a_pvArg)
        : m_pdoc(a_pdoc), m_ptemplate(a_ptemplate), m_pvArg(a_pvArg), m_lBase(a_pdoc->m_lCurrentNode) {
        std::memcpy(m_aposxmlatomSaved, a_pdoc->m_aposxmlatomNodes, sizeof(m_aposxmlatomSaved));
    }

    EOSSTS Run() {
        m_aposDoc[0] = m_pdoc->m_aposxmlatomNodes[m_lBase];
        m_aposTemplate[0] = m_ptemplate->m_lAtomsInUse ? &m_ptemplate->m_posxmlatoms[0] : nullptr;
        if (!m_aposTemplate[0]) return End(EOSSTS_SUCCESS);
        m_posLastMatched = m_aposTemplate[0];
        for (;;) {
            EOSSTS status = Match();
            if (status == EOSSTS_SUCCESS) status = Descend();
            if (status == EOSSTS_SUCCESS) status = Leave();
            if (status != EOSSTS_SUCCESS || m_bDone) return End(status);
        }
    }

private:
    bool SameName(const OsXmlAtom* a_pdoc, const OsXmlAtom* a_ptemplate) const {
        return a_pdoc->lName == a_ptemplate->lName &&
               std::memcmp(m_pdoc->m_szDocument + a_pdoc->szName, m_ptemplate->m_szDocument + a_ptemplate->szName,
                           static_cast<size_t>(a_pdoc->lName)) == 0;
    }

    // The first template element of the current level.
    OsXmlAtom* FirstOfLevel() const { return m_ptemplate->FirstChildOf(m_aposTemplate[m_lDepth - 1]); }

    OsXmlAtom* Enclosing() const { return m_lDepth > 0 ? m_aposTemplate[m_lDepth - 1] : m_posLastMatched; }

    EOSSTS Call(const OsXmlAtom* a_ptemplate, Event a_event, const OsXmlAtom* a_pdoc) {
        const OsXmlCallbacks* record = a_ptemplate ? a_ptemplate->pCallbacks : nullptr;
        if (!record) return EOSSTS_SUCCESS;
        void* object = nullptr;
        OsXmlCallbackFunction function = nullptr;
        switch (a_event) {
            case Event::Enter: object = record->pvObjectEnter, function = record->osxmlcallbackfunctionEnter; break;
            case Event::Exit: object = record->pvObjectExit, function = record->osxmlcallbackfunctionExit; break;
            case Event::Unknown: object = record->pvObjectUnknown, function = record->osxmlcallbackfunctionUnknown; break;
            case Event::Unordered:
                object = record->pvObjectUnordered, function = record->osxmlcallbackfunctionUnordered;
                break;
        }
        if (!object || !function) return EOSSTS_SUCCESS;
        // The document's cursor shows the element being handled.
        m_pdoc->m_lCurrentNode = m_lBase + m_lDepth;
        for (int32_t i = 0; i <= m_lDepth; ++i) m_pdoc->m_aposxmlatomNodes[m_lBase + i] = m_aposDoc[i];
        XmlInPlace name(m_pdoc->m_szDocument, a_pdoc->szName, a_pdoc->lName);
        XmlInPlace data(m_pdoc->m_szDocument, a_pdoc->szData, a_pdoc->lData);
        OsXmlCallback callback = {object,
                                  m_pdoc->m_posxml,
                                  m_lDepth,
                                  m_pdoc->m_szDocument + a_pdoc->szName,
                                  m_pdoc->m_szDocument + a_pdoc->szData,
                                  record->pvNameArg,
                                  m_pvArg};
        return function(&callback);
    }

    EOSSTS Match() {
        const OsXmlAtom* doc = m_aposDoc[m_lDepth];
        OsXmlAtom*& templ = m_aposTemplate[m_lDepth];
        const OsXmlAtom* start = templ;
        bool found = false;
        for (;;) {
            if (SameName(doc, templ)) {
                found = true;
                break;
            }
            m_bMoved = true;
            if (OsXmlAtom* next = m_ptemplate->NextSiblingOf(templ)) templ = next;
            else if (m_lDepth == 0) break;
            else templ = FirstOfLevel();
            if (templ == start) break;
        }
        if (!found) {
            m_bUnknown = true;
            m_bMoved = false;
            return Call(Enclosing(), Event::Unknown, doc);
        }
        m_posLastMatched = templ;
        if (m_bMoved) {
            EOSSTS status = Call(m_lDepth > 0 ? m_aposTemplate[m_lDepth - 1] : templ, Event::Unordered, doc);
            if (status != EOSSTS_SUCCESS) return status;
        }
        m_bMoved = false;
        return Call(templ, Event::Enter, doc);
    }

    EOSSTS Overflow() {
        OSLOG(OS_LOG_ASSERT, "pod.m_lCurrentNode is in trouble...%d", static_cast<int>(m_lBase + m_lDepth));
        OSLOG(OS_LOG_ASSERT, "XML error...%d", static_cast<int>(EOSSTS_BUFFERTOOSMALL));
        return EOSSTS_BUFFERTOOSMALL;
    }

    // Into the children of a known element.
    EOSSTS Descend() {
        if (m_bUnknown) return EOSSTS_SUCCESS;
        OsXmlAtom* child = m_pdoc->FirstChildOf(m_aposDoc[m_lDepth]);
        if (!child) return EOSSTS_SUCCESS;
        if (m_lBase + m_lDepth + 1 >= OS_XML_MAXDEPTH) return Overflow();
        OsXmlAtom* templ = m_aposTemplate[m_lDepth];
        ++m_lDepth;
        m_aposDoc[m_lDepth] = child;
        if (OsXmlAtom* first = m_ptemplate->FirstChildOf(templ)) {
            m_aposTemplate[m_lDepth] = first;
            m_bDescended = true;
            return EOSSTS_SUCCESS;
        }
        // A template leaf: every child is unknown to it, grandchildren unseen.
        for (; child; child = m_pdoc->NextSiblingOf(child)) {
            m_aposDoc[m_lDepth] = child;
            EOSSTS status = Call(templ, Event::Unknown, child);
            if (status != EOSSTS_SUCCESS) return status;
        }
        --m_lDepth;
        return EOSSTS_SUCCESS;
    }

    EOSSTS Leave() {
        if (m_bDescended) {
            // Matching starts over with the first child.
            m_bDescended = false;
            return EOSSTS_SUCCESS;
        }
        for (;;) {
            if (!m_bUnknown) {
                EOSSTS status = Call(m_aposTemplate[m_lDepth], Event::Exit, m_aposDoc[m_lDepth]);
                if (status != EOSSTS_SUCCESS) return status;
            }
            m_bUnknown = false;
            if (m_lDepth == 0) {
                m_bDone = true;
                return EOSSTS_SUCCESS;
            }
            if (OsXmlAtom* next = m_pdoc->NextSiblingOf(m_aposDoc[m_lDepth])) {
                m_aposDoc[m_lDepth] = next;
                OsXmlAtom* templ = m_ptemplate->NextSiblingOf(m_aposTemplate[m_lDepth]);
                m_aposTemplate[m_lDepth] = templ ? templ : FirstOfLevel();
                return EOSSTS_SUCCESS;
            }
            --m_lDepth;
        }
    }

    EOSSTS End(EOSSTS a_eossts) {
        std::memcpy(m_pdoc->m_aposxmlatomNodes, m_aposxmlatomSaved, sizeof(m_aposxmlatomSaved));
        m_pdoc->m_lCurrentNode = m_lBase;
        m_ptemplate->NodeRoot();
        return a_eossts;
    }

    COsXmlImpl* m_pdoc;
    COsXmlImpl* m_ptemplate;
    void* m_pvArg;
    int32_t m_lBase;
    int32_t m_lDepth = 0;
    bool m_bUnknown = false;
    bool m_bMoved = false;
    bool m_bDescended = false;
    bool m_bDone = false;
    OsXmlAtom* m_posLastMatched = nullptr;
    OsXmlAtom* m_aposDoc[OS_XML_MAXDEPTH] = {};
    OsXmlAtom* m_aposTemplate[OS_XML_MAXDEPTH] = {};
    OsXmlAtom* m_aposxmlatomSaved[OS_XML_MAXDEPTH];
};

}  // namespace

EOSSTS COsXmlImpl::Dispatch(void* a_pvArg) {
    if (RefuseWhileDispatching()) return EOSSTS_FAILURE;
    COsXmlImpl* templ = m_posxmlTemplate ? m_posxmlTemplate->m_posxmlimpl : nullptr;
    if (!templ || !templ->m_bLoaded || !m_posxmlcallbacks || m_lState != OS_XML_STATE_LOADED) {
        OSLOG(OS_LOG_ASSERT, "Must call DispatchLoad first...");
        return EOSSTS_FAILURE;
    }
    if (m_lCurrentNode < 0 || m_lCurrentNode >= OS_XML_MAXDEPTH) {
        OSLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::DocumentLoad first...");
        return EOSSTS_FAILURE;
    }
    if (!m_aposxmlatomNodes[m_lCurrentNode]) return EOSSTS_NOMORENAMES;
    DispatchWalk walk(this, templ, a_pvArg);
    m_bDispatching = true;
    EOSSTS status = walk.Run();
    m_bDispatching = false;
    return status;
}
