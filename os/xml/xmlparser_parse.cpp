#define OS_LOG_UNIT "os_cosxml"  // the unit name its log lines have always carried
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/xml/xmlparser_impl.h"

namespace {

struct OpenElement {
    int32_t lAtom;
    int32_t lCdata;  // length of its CDATA section, -1 when it has none
};

bool IsBlank(char a_c) { return a_c == ' ' || a_c == '\t' || a_c == '\n' || a_c == '\r'; }

}  // namespace

// One pass over the trimmed document. Every search stops at the document's
// end; a failure logs its line and leaves the rest to Load.
class XmlScanner {
public:
    XmlScanner(COsXmlImpl* a_pimpl) : m_pimpl(a_pimpl), m_sz(a_pimpl->m_szDocument), m_lEnd(a_pimpl->m_lDocumentLength) {}

    bool Run() {
        int32_t pos = 0;
        while (pos < m_lEnd) {
            pos = Find('<', pos);
            if (pos < 0) break;
            char c = At(pos + 1);
            bool ok;
            if (c == '!') ok = Cdata(&pos);
            else if (c == '/') ok = Closing(&pos);
            else if (c == '?') ok = Instruction(&pos);
            else ok = Opening(&pos);
            if (!ok) return false;
        }
        if (m_lDepth != -1) return Fail("XML abort...nesting problem in document.");
        return true;
    }

private:
    char At(int32_t a_lPos) const { return a_lPos < m_lEnd ? m_sz[a_lPos] : '\0'; }

    // Most searches end within a few bytes (a name, a value, the text
    // between tags): those are looked at here, a call to memchr only pays
    // for itself further on.
    int32_t Find(char a_c, int32_t a_lFrom) const {
        int32_t near = a_lFrom + 16 < m_lEnd ? a_lFrom + 16 : m_lEnd;
        for (int32_t at = a_lFrom; at < near; ++at)
            if (m_sz[at] == a_c) return at;
        if (near >= m_lEnd) return -1;
        const char* hit = static_cast<const char*>(std::memchr(m_sz + near, a_c, m_lEnd - near));
        return hit ? static_cast<int32_t>(hit - m_sz) : -1;
    }

    int32_t FindEndOfCdata(int32_t a_lFrom) const {
        for (int32_t at = Find(']', a_lFrom); at >= 0; at = Find(']', at + 1))
            if (At(at + 1) == ']' && At(at + 2) == '>') return at;
        return -1;
    }

    bool Fail(const char* a_szFormat, int32_t a_lPos = 0) {
        OSLOG(OS_LOG_ASSERT, a_szFormat, a_lPos);
        return false;
    }

    OsXmlAtom* Atom(int32_t a_lIndex) { return &m_pimpl->m_posxmlatoms[a_lIndex]; }

    // A tag's atom from the list reserved ahead, without a call per atom;
    // the impl's own append grows the list when it is full.
    OsXmlAtom* NewAtom() {
        COsXmlImpl& impl = *m_pimpl;
        if (impl.m_lAtomsInUse >= impl.m_lAllocatedAtoms) return impl.AppendAtom(false);
        OsXmlAtom* atom = &impl.m_posxmlatoms[impl.m_lAtomsInUse];
        *atom = OsXmlAtom{};
        atom->lIndex = impl.m_lAtomsInUse++;
        return atom;
    }

    // Names are short: compared here rather than through a call.
    static bool SameBytes(const char* a_pc1, const char* a_pc2, int32_t a_lLength) {
        for (int32_t i = 0; i < a_lLength; ++i)
            if (a_pc1[i] != a_pc2[i]) return false;
        return true;
    }

    bool Cdata(int32_t* a_plPos) {
        int32_t pos = *a_plPos;
        if (m_lDepth < 0 || m_lEnd - pos < 9 || std::memcmp(m_sz + pos + 2, "[CDATA[", 7) != 0)
            return Fail("XML abort...invalid CDATA section. pos=<%d>", pos);
        int32_t start = pos + 9;
        int32_t end = FindEndOfCdata(start);
        if (end < 0) {
            *a_plPos = m_lEnd;  // unfinished: the open element ends the document badly
            return true;
        }
        OpenElement& open = m_aopen[m_lDepth];
        Atom(open.lAtom)->szData = start;
        open.lCdata = end - start;
        *a_plPos = end + 3;
        return true;
    }

    bool Closing(int32_t* a_plPos) {
        int32_t pos = *a_plPos;
        if (m_lDepth < 0) return Fail("XML abort...more closing tags than opens. pos=<%d>", pos);
        int32_t gt = Find('>', pos + 2);
        if (gt < 0 || gt == pos + 2) return Fail("XML abort...didn't find '>' in closing tag.  pos=<%d>", pos);
        OpenElement& open = m_aopen[m_lDepth];
        OsXmlAtom* atom = Atom(open.lAtom);
        // Only the opening name's length is compared (a closes with ab), but
        // never past the document's end.
        if (atom->lName > m_lEnd - (pos + 2) || !SameBytes(m_sz + atom->szName, m_sz + pos + 2, atom->lName)) {
            OSLOG(OS_LOG_ASSERT, "XML abort...tags out of synch (closing doesn't match opening) %d %d %d %.64s",
                  atom->szName, pos + 2, m_lEnd, m_sz);
            return false;
        }
        if (open.lCdata >= 0) atom->lData = open.lCdata;
        else atom->lData = pos > atom->szData ? pos - atom->szData : 0;
        --m_lDepth;
        *a_plPos = pos + 2 + atom->lName;
        return true;
    }

    // name='value' from a_lFrom; a_plQuote gets the closing quote's place.
    bool Property(int32_t a_lFrom, bool a_bPi, int32_t a_lDepth, int32_t* a_plQuote) {
        int32_t eq = Find('=', a_lFrom);
        if (eq < 0 || eq == a_lFrom)
            return Fail(a_bPi ? "XML abort...didn't find '=' in property name. pos=<%d>"
                              : "XML abort...can't find '=' in property. pos=<%d>",
                        a_lFrom);
        if (At(eq + 1) != '\'')
            return Fail(a_bPi ? "XML abort...expected single quote. pos=<%d>"
                              : "XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<%d>",
                        eq + 1);
        int32_t quote = Find('\'', eq + 2);
        if (quote < 0 || quote == eq + 2)
            return Fail(a_bPi ? "XML abort...didn't find ending single quote in property. pos=<%d>"
                              : "XML abort...can't find closing ' in property data.  pos=<%d>",
                        eq + 2);
        OsXmlAtom* atom = a_bPi ? m_pimpl->AppendAtom(true) : NewAtom();
        if (!atom) return Fail("XML abort...out of memory. pos=<%d>", a_lFrom);
        atom->eosxmltype = OS_XML_TYPE_PROPERTY;
        atom->lDepth = a_lDepth;
        atom->szName = a_lFrom;
        atom->lName = eq - a_lFrom;
        atom->szData = eq + 2;
        atom->lData = quote - (eq + 2);
        *a_plQuote = quote;
        return true;
    }

    bool Instruction(int32_t* a_plPos) {
        int32_t at = *a_plPos + 2;
        for (;;) {
            int32_t quote;
            if (!Property(at, true, 0, &quote)) return false;
            if (At(quote + 1) == ' ') {
                at = quote + 2;
                continue;
            }
            if (At(quote + 1) != '?') return Fail("XML abort...expected '?' character. pos=<%d>", quote + 1);
            if (At(quote + 2) != '>') return Fail("XML abort...expected '>'. pos=<%d>", quote + 2);
            at = quote + 3;
            break;
        }
        while (at < m_lEnd && (m_sz[at] == ' ' || m_sz[at] == '\t' || m_sz[at] == '\n')) ++at;
        *a_plPos = at;
        return true;
    }

    // After "/" of an empty element: "/>" ends it.
    bool EmptyElement(int32_t a_lSlash, OsXmlAtom* a_patom, int32_t* a_plPos, const char* a_szFailure) {
        if (At(a_lSlash + 1) != '>') return Fail(a_szFailure, a_lSlash);
        a_patom->szData = a_lSlash + 2;
        a_patom->lData = 0;
        --m_lDepth;
        *a_plPos = a_lSlash + 2;
        return true;
    }

    bool Opening(int32_t* a_plPos) {
        int32_t pos = *a_plPos;
        if (++m_lDepth >= OS_XML_MAXDEPTH) return Fail("XML abort...exceeded max tag depth. pos=<%d>", pos);
        OsXmlAtom* atom = NewAtom();
        if (!atom) return Fail("XML abort...out of memory. pos=<%d>", pos);
        int32_t index = static_cast<int32_t>(atom - m_pimpl->m_posxmlatoms);
        atom->eosxmltype = OS_XML_TYPE_TAG;
        atom->lDepth = m_lDepth;
        atom->szName = pos + 1;
        int32_t end = pos + 1;
        while (end < m_lEnd && m_sz[end] != ' ' && m_sz[end] != '/' && m_sz[end] != '>') ++end;
        static const char kNoEnd[] = "XML abort...can't find ' ' or '>' or '/>' in tag. pos=<%d>";
        if (end >= m_lEnd || end == pos + 1) return Fail(kNoEnd, pos);
        atom->lName = end - (pos + 1);
        m_aopen[m_lDepth] = {index, -1};
        if (m_sz[end] == '>') {
            atom->szData = end + 1;
            *a_plPos = end + 1;
            return true;
        }
        if (m_sz[end] == '/') return EmptyElement(end, atom, a_plPos, kNoEnd);
        static const char kNoBracket[] = "XML abort...expected closing bracket '>' or '/>'.  pos=<%d>";
        int32_t at = end + 1;
        for (;;) {
            int32_t quote;
            if (!Property(at, false, m_lDepth, &quote)) return false;
            atom = Atom(index);  // the list may have moved
            char c = At(quote + 1);
            if (c == ' ') {
                at = quote + 2;
            } else if (c == '>') {
                atom->szData = quote + 2;
                *a_plPos = quote + 2;
                return true;
            } else if (c == '/') {
                return EmptyElement(quote + 1, atom, a_plPos, kNoBracket);
            } else {
                return Fail(kNoBracket, quote + 1);
            }
        }
    }

    COsXmlImpl* m_pimpl;
    char* m_sz;
    int32_t m_lEnd;
    int32_t m_lDepth = -1;
    OpenElement m_aopen[OS_XML_MAXDEPTH] = {};
};

COsXmlImpl::~COsXmlImpl() {
    DispatchUnload();
    if (m_szDocument) OSMEMFREE(m_szDocument);
    if (m_posxmlatoms) OSMEMFREE(m_posxmlatoms);
    if (m_posxmlatomsPi) OSMEMFREE(m_posxmlatomsPi);
    if (m_posfileLibrary) OSMEMDELETE(m_posfileLibrary);
}

// Lists grow by at least their step and at least double, so a long document
// costs a few copies instead of one per step.
OsXmlAtom* COsXmlImpl::AppendAtom(bool a_bPi) {
    int32_t& allocated = a_bPi ? m_lAllocatedPiAtoms : m_lAllocatedAtoms;
    int32_t& used = a_bPi ? m_lPiAtomsInUse : m_lAtomsInUse;
    OsXmlAtom*& list = a_bPi ? m_posxmlatomsPi : m_posxmlatoms;
    if (used >= allocated) {
        int64_t step = a_bPi ? OS_XML_PIGROWTH : m_lGrowth;
        int64_t wanted = static_cast<int64_t>(allocated) + (allocated > step ? allocated : step);
        if (wanted > INT32_MAX / static_cast<int64_t>(sizeof(OsXmlAtom))) return nullptr;
        auto* grown = static_cast<OsXmlAtom*>(OSMEMALLOC(static_cast<size_t>(wanted) * sizeof(OsXmlAtom)));
        if (!grown) return nullptr;
        if (list) {
            std::memcpy(grown, list, static_cast<size_t>(used) * sizeof(OsXmlAtom));
            OSMEMFREE(list);
        }
        list = grown;
        allocated = static_cast<int32_t>(wanted);
    }
    OsXmlAtom* atom = &list[used];
    std::memset(atom, 0, sizeof(*atom));
    atom->lIndex = used++;
    return atom;
}

// A list as long as the document can need, taken once: every atom starts
// with "<" (a tag) or stands before "=" (a property) and spans at least three
// characters, so the count of those, at most a third of the length, bounds
// it. Growing by doubling instead would leave up to half the list unused and
// hold the old list beside the new one while copying.
void COsXmlImpl::ReserveAtoms() {
    // A plain count over the whole buffer instead of a search stopping at
    // every mark; a byte-wide count per block of 255 lets the compiler
    // compare a vector of bytes at a time.
    int64_t marks = 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(m_szDocument);
    for (int32_t at = 0; at < m_lDocumentLength;) {
        int32_t block = std::min(m_lDocumentLength - at, 255);
        uint8_t count = 0;
        for (int32_t i = 0; i < block; ++i) count += static_cast<uint8_t>((text[at + i] == '<') | (text[at + i] == '='));
        marks += count;
        at += block;
    }
    int64_t wanted = std::min<int64_t>(marks, m_lDocumentLength / 3 + 1);
    if (wanted < m_lGrowth) wanted = m_lGrowth;
    if (wanted <= m_lAllocatedAtoms || wanted > INT32_MAX / static_cast<int64_t>(sizeof(OsXmlAtom))) return;
    // Nothing is in use here: the old list goes before the new one comes.
    if (m_posxmlatoms) OSMEMFREE(m_posxmlatoms);
    m_lAllocatedAtoms = 0;
    m_posxmlatoms = static_cast<OsXmlAtom*>(OSMEMALLOC(static_cast<size_t>(wanted) * sizeof(OsXmlAtom)));
    if (m_posxmlatoms) m_lAllocatedAtoms = static_cast<int32_t>(wanted);
}

// Nothing loaded: counts, cursor and buffer contents gone; the lists stay.
void COsXmlImpl::Forget() {
    // Only the atoms in use hold anything (each is zeroed as it is taken), so
    // a small document after a large one costs its own size, not the list's.
    if (m_posxmlatoms) std::memset(m_posxmlatoms, 0, static_cast<size_t>(m_lAtomsInUse) * sizeof(OsXmlAtom));
    if (m_posxmlatomsPi) std::memset(m_posxmlatomsPi, 0, static_cast<size_t>(m_lPiAtomsInUse) * sizeof(OsXmlAtom));
    m_lAtomsInUse = 0;
    m_lPiAtomsInUse = 0;
    m_lCurrentNode = 0;
    std::memset(m_aposxmlatomNodes, 0, sizeof(m_aposxmlatomNodes));
    m_bLoaded = false;
    m_lState = OS_XML_STATE_FREE;
}

EOSSTS COsXmlImpl::Load(const char* a_szDocument, int32_t a_lDocumentLength) {
    if (RefuseWhileDispatching()) return EOSSTS_FAILURE;
    if (!a_szDocument) {
        OSLOG(OS_LOG_ASSERT, "a_szDocument is null...");
        return EOSSTS_FAILURE;
    }
    if (a_lDocumentLength <= 6) {
        OSLOG(OS_LOG_ASSERT, "a_lDocumentLength is too small...");
        return EOSSTS_FAILURE;
    }
    Forget();
    // The document ends at its length or its first NUL.
    const void* nul = std::memchr(a_szDocument, '\0', static_cast<size_t>(a_lDocumentLength));
    int32_t length = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - a_szDocument) : a_lDocumentLength;
    if (length >= m_lDocumentCapacity) {
        if (m_szDocument) OSMEMFREE(m_szDocument);
        m_szDocument = nullptr;
        m_lDocumentCapacity = 0;
        int64_t capacity = static_cast<int64_t>(length) + m_lGrowth + 1;
        if (capacity > INT32_MAX) {
            OSLOG(OS_LOG_ASSERT, "a_lDocumentLength is too large...");
            return EOSSTS_FAILURE;
        }
        m_szDocument = static_cast<char*>(OSMEMALLOC(static_cast<size_t>(capacity)));
        if (!m_szDocument) {
            OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
            return EOSSTS_BUFFERTOOSMALL;
        }
        m_lDocumentCapacity = static_cast<int32_t>(capacity);
    }
    int32_t skip = 0;
    while (skip < length && IsBlank(a_szDocument[skip])) ++skip;
    m_lDocumentLength = length - skip;
    std::memcpy(m_szDocument, a_szDocument + skip, static_cast<size_t>(m_lDocumentLength));
    m_szDocument[m_lDocumentLength] = '\0';

    ReserveAtoms();
    bool ok;
    if (m_lDocumentLength == 0 || m_szDocument[0] != '<') {
        OSLOG(OS_LOG_ASSERT, "XML abort...first char not <");
        ok = false;
    } else {
        XmlScanner scanner(this);
        ok = scanner.Run();
    }
    if (!ok) {
        OSMEMFREE(m_szDocument);
        m_szDocument = nullptr;
        m_lDocumentCapacity = 0;
        m_lDocumentLength = 0;
        Forget();
        return EOSSTS_FAILURE;
    }
    m_lCurrentNode = 0;
    m_aposxmlatomNodes[0] = m_lAtomsInUse ? &m_posxmlatoms[0] : nullptr;
    m_bLoaded = true;
    m_lState = OS_XML_STATE_LOADED;
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::Unload() {
    if (RefuseWhileDispatching()) return EOSSTS_FAILURE;
    // The template's atoms point into the records: both go together.
    if (m_posxmlTemplate && m_posxmlTemplate->m_posxmlimpl) m_posxmlTemplate->m_posxmlimpl->Unload();
    if (m_posxmlcallbacks) OSMEMFREE(m_posxmlcallbacks);
    m_posxmlcallbacks = nullptr;
    Forget();
    return EOSSTS_SUCCESS;
}

bool COsXmlImpl::NotLoaded() {
    if (m_bLoaded) return false;
    OSLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first...");
    return true;
}

void COsXmlImpl::CopyAtomText(int32_t a_lOffset, int32_t a_lLength, char* a_szOut) {
    std::memcpy(a_szOut, m_szDocument + a_lOffset, static_cast<size_t>(a_lLength));
    a_szOut[a_lLength] = '\0';
}

namespace {

// The rule of every property lookup: the property's name, over its own
// length, equals the start of the name asked for.
bool PropertyNameMatches(const char* a_szDocument, const OsXmlAtom& a_atom, const char* a_szProperty) {
    return std::strncmp(a_szProperty, a_szDocument + a_atom.szName, static_cast<size_t>(a_atom.lName)) == 0 &&
           std::strlen(a_szProperty) >= static_cast<size_t>(a_atom.lName);
}

}  // namespace

bool COsXmlImpl::BadPropertyArguments(const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    if (!a_szProperty) {
        OSLOG(OS_LOG_ASSERT, "a_szProperty is null...");
        return true;
    }
    if (!a_szValue) {
        OSLOG(OS_LOG_ASSERT, "a_szValue is null...");
        return true;
    }
    if (a_lValue < 1) {
        OSLOG(OS_LOG_ASSERT, "a_lValue is too small...%ld", static_cast<long>(a_lValue));
        return true;
    }
    return NotLoaded();
}

// The first of the atoms whose name starts the name asked for; its value
// when it fits, else the buffer emptied.
EOSSTS COsXmlImpl::FindProperty(const OsXmlAtom* a_patoms, int32_t a_lCount, const char* a_szProperty,
                                char* a_szValue, int32_t a_lValue) {
    for (int32_t i = 0; i < a_lCount; ++i) {
        const OsXmlAtom& atom = a_patoms[i];
        if (!PropertyNameMatches(m_szDocument, atom, a_szProperty)) continue;
        if (atom.lData < a_lValue) {
            CopyAtomText(atom.szData, atom.lData, a_szValue);
            return EOSSTS_SUCCESS;
        }
        a_szValue[0] = '\0';
        return EOSSTS_BUFFERTOOSMALL;
    }
    return EOSSTS_FAILURE;
}

EOSSTS COsXmlImpl::GetDeclarationProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    if (BadPropertyArguments(a_szProperty, a_szValue, a_lValue)) return EOSSTS_FAILURE;
    if (m_lPiAtomsInUse == 0) return EOSSTS_NOMORENAMES;
    return FindProperty(m_posxmlatomsPi, m_lPiAtomsInUse, a_szProperty, a_szValue, a_lValue);
}

EOSSTS COsXmlImpl::AtomGetProperty(int32_t a_lAtom, const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    // Only the element's own properties, which follow it at once: a child's
    // property of the same name is not the element's.
    int32_t count = 0;
    while (a_lAtom + 1 + count < m_lAtomsInUse && m_posxmlatoms[a_lAtom + 1 + count].eosxmltype == OS_XML_TYPE_PROPERTY)
        ++count;
    return FindProperty(m_posxmlatoms + a_lAtom + 1, count, a_szProperty, a_szValue, a_lValue);
}

namespace {

const char* TypeName(int32_t a_eosxmltype) {
    switch (a_eosxmltype) {
        case OS_XML_TYPE_UNDEFINED: return "OS_XML_TYPE_UNDEFINED";
        case OS_XML_TYPE_TAG: return "OS_XML_TYPE_TAG";
        case OS_XML_TYPE_PROPERTY: return "OS_XML_TYPE_PROPERTY";
        case OS_XML_TYPE_TEXT: return "OS_XML_TYPE_TEXT";
        case OS_XML_TYPE_LAST: return "OS_XML_TYPE_LAST";
        default: return "<<invalid>>";
    }
}

}  // namespace

void COsXmlImpl::PrintAtom(const OsXmlAtom* a_posxmlatom) {
    if (!a_posxmlatom) return;
    const OsXmlAtom& atom = *a_posxmlatom;
    std::printf("-------------------------------------------------------\n");
    std::printf("OsXmlAtom : this=0x%p\n", static_cast<const void*>(a_posxmlatom));
    std::printf("eosxmltype=%s\n", TypeName(atom.eosxmltype));
    std::printf("lDepth=%ld lIndex=%ld\n", static_cast<long>(atom.lDepth), static_cast<long>(atom.lIndex));
    // Offsets that do not lie inside the document are not printed as text.
    auto inside = [this](int32_t a_lOffset, int32_t a_lLength) {
        return a_lOffset >= 0 && a_lLength >= 0 && a_lOffset <= m_lDocumentLength &&
               a_lLength <= m_lDocumentLength - a_lOffset;
    };
    if (m_bLoaded && m_szDocument && inside(atom.szName, atom.lName) && inside(atom.szData, atom.lData)) {
        std::printf("szName,lName=%ld,%ld \"%.*s\"\n", static_cast<long>(atom.szName), static_cast<long>(atom.lName),
                    static_cast<int>(atom.lName), m_szDocument + atom.szName);
        std::printf("szData,lData=%ld,%ld \"%.*s\"\n", static_cast<long>(atom.szData), static_cast<long>(atom.lData),
                    static_cast<int>(atom.lData), m_szDocument + atom.szData);
    } else {
        std::printf("szName,lName=%ld (szData=null)\n", static_cast<long>(atom.lName));
        std::printf("szData,lData=%ld (szData=null)\n", static_cast<long>(atom.lData));
    }
    if (const OsXmlCallbacks* cb = atom.pCallbacks) {
        std::printf("pCallbacks=%s%p:\n", "0x", static_cast<const void*>(cb));
        std::printf("\tpvObjectEnter=%s%p\tosxmlcallbackfunctionEnter=%s%p\n", "0x", cb->pvObjectEnter, "0x",
                    reinterpret_cast<void*>(cb->osxmlcallbackfunctionEnter));
        std::printf("\tpvObjectExit =%s%p\tosxmlcallbackfunctionExit =%s%p\n", "0x", cb->pvObjectExit, "0x",
                    reinterpret_cast<void*>(cb->osxmlcallbackfunctionExit));
        std::printf("\tpvObjectUnknown =%s%p\tosxmlcallbackfunctionUnknown =%s%p\n", "0x", cb->pvObjectUnknown, "0x",
                    reinterpret_cast<void*>(cb->osxmlcallbackfunctionUnknown));
        std::printf("\tpvObjectUnordered =%s%p\tosxmlcallbackfunctionUnordered =%s%p\n", "0x", cb->pvObjectUnordered,
                    "0x", reinterpret_cast<void*>(cb->osxmlcallbackfunctionUnordered));
        std::printf("\n\tpvNameArg=%s%p\n", "0x", cb->pvNameArg);
    } else {
        std::printf("pCallbacks=null\n");
    }
    std::printf("-------------------------------------------------------\n");
    std::printf("\n\n");
}

void COsXmlImpl::PrintDocument() {
    std::printf("pod.m_lAllocatedAtoms=%ld\n", static_cast<long>(m_lAllocatedAtoms));
    std::printf("pod.m_lAtomsInUse=%ld\n", static_cast<long>(m_lAtomsInUse));
    for (int32_t i = 0; i < m_lAtomsInUse; ++i) {
        std::printf("\nAtom %d:\n", static_cast<int>(i));
        PrintAtom(&m_posxmlatoms[i]);
    }
}
