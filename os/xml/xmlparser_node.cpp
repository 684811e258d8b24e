// Moves a cursor over the flat atom list that parsing built and copies out the text of the tag
// under it. Atoms stand in document order, a tag before its own properties and those before its
// children, so siblings and children are found by scanning forward and comparing depths. The
// cursor is a stack of atom pointers: sibling and child moves replace the top entry, while push
// and pop save and restore a place. Those pointers go into m_posxmlatoms and hold only until Load
// or Unload resets the list.
#define OS_LOG_UNIT "os_cosxml"  // the unit name its log lines have always carried
#include <cstring>

#include "os/log/log.h"
#include "os/xml/xmlparser_impl.h"

EOSSTS COsXmlImpl::NodeRoot() {
    if (NotLoaded()) return EOSSTS_FAILURE;
    m_lCurrentNode = 0;
    // A document holding nothing but a declaration loads with no atoms, which leaves the cursor on
    // null.
    m_aposxmlatomNodes[0] = m_lAtomsInUse ? &m_posxmlatoms[0] : nullptr;
    return EOSSTS_SUCCESS;
}

OsXmlAtom* COsXmlImpl::NextSiblingOf(const OsXmlAtom* a_posxmlatom) {
    for (int32_t i = a_posxmlatom->lIndex + 1; i < m_lAtomsInUse; ++i) {
        OsXmlAtom* atom = &m_posxmlatoms[i];
        if (atom->lDepth < a_posxmlatom->lDepth) break;
        // Properties carry their tag's depth, so depth alone would stop on one: in <a><b
        // x='1'/><c/></a>, b skips x and reaches c.
        if (atom->eosxmltype == OS_XML_TYPE_TAG && atom->lDepth == a_posxmlatom->lDepth) return atom;
    }
    return nullptr;
}

OsXmlAtom* COsXmlImpl::FirstChildOf(const OsXmlAtom* a_posxmlatom) {
    int32_t i = a_posxmlatom->lIndex + 1;
    while (i < m_lAtomsInUse && m_posxmlatoms[i].eosxmltype == OS_XML_TYPE_PROPERTY) ++i;
    if (i >= m_lAtomsInUse) return nullptr;
    OsXmlAtom* atom = &m_posxmlatoms[i];
    // Without children, the atom after the properties is a sibling or belongs further up, so its
    // depth is not one greater.
    if (atom->eosxmltype != OS_XML_TYPE_TAG || atom->lDepth != a_posxmlatom->lDepth + 1) return nullptr;
    return atom;
}

EOSSTS COsXmlImpl::NodeNextSibling() {
    if (NotLoaded()) return EOSSTS_FAILURE;
    OsXmlAtom* current = NodeGetOsXmlAtom();
    OsXmlAtom* next = current ? NextSiblingOf(current) : nullptr;
    // The cursor stays on the last sibling when there is no next one.
    if (!next) return EOSSTS_NOMORENAMES;
    m_aposxmlatomNodes[m_lCurrentNode] = next;
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::NodeFirstChild() {
    if (NotLoaded()) return EOSSTS_FAILURE;
    OsXmlAtom* current = NodeGetOsXmlAtom();
    OsXmlAtom* child = current ? FirstChildOf(current) : nullptr;
    if (!child) return EOSSTS_NOMORENAMES;
    // The child overwrites its parent's entry; only a NodePush beforehand keeps a way back.
    m_aposxmlatomNodes[m_lCurrentNode] = child;
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::NodePush() {
    if (NotLoaded()) return EOSSTS_FAILURE;
    // One less than the array size, because the copy goes into the entry above the current one.
    if (m_lCurrentNode < 0 || m_lCurrentNode >= OS_XML_MAXDEPTH - 1) {
        OSLOG(OS_LOG_ASSERT, "pod.m_lCurrentNode is in trouble...%d", static_cast<int>(m_lCurrentNode));
        return EOSSTS_BUFFERTOOSMALL;
    }
    if (!m_aposxmlatomNodes[m_lCurrentNode]) return EOSSTS_NOMORENAMES;
    m_aposxmlatomNodes[m_lCurrentNode + 1] = m_aposxmlatomNodes[m_lCurrentNode];
    ++m_lCurrentNode;
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::NodePop() {
    if (NotLoaded()) return EOSSTS_FAILURE;
    if (m_lCurrentNode < 0 || m_lCurrentNode >= OS_XML_MAXDEPTH) {
        OSLOG(OS_LOG_ASSERT, "pod.m_lCurrentNode is in trouble...%d", static_cast<int>(m_lCurrentNode));
        return EOSSTS_BUFFERTOOSMALL;
    }
    // Popping at the bottom succeeds and changes nothing, so surplus pops go unreported.
    if (m_lCurrentNode == 0) return EOSSTS_SUCCESS;
    m_aposxmlatomNodes[m_lCurrentNode] = nullptr;
    --m_lCurrentNode;
    return EOSSTS_SUCCESS;
}

OsXmlAtom* COsXmlImpl::NodeParent() {
    if (!m_bLoaded || m_lCurrentNode <= 0 || m_lCurrentNode >= OS_XML_MAXDEPTH) return nullptr;
    // This is the place saved by the last NodePush, the XML parent only if NodeFirstChild followed
    // that push.
    return m_aposxmlatomNodes[m_lCurrentNode - 1];
}

OsXmlAtom* COsXmlImpl::NodeGetOsXmlAtom() {
    if (!m_bLoaded || m_lCurrentNode < 0 || m_lCurrentNode >= OS_XML_MAXDEPTH) return nullptr;
    return m_aposxmlatomNodes[m_lCurrentNode];
}

int32_t COsXmlImpl::NodeGetDepth() {
    OsXmlAtom* atom = NodeGetOsXmlAtom();
    return atom ? atom->lDepth : -1;
}

EOSSTS COsXmlImpl::NodeGetName(char* a_szName, int32_t a_lName) {
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szName is null...");
        return EOSSTS_FAILURE;
    }
    if (a_lName < 1) {
        OSLOG(OS_LOG_ASSERT, "a_lName is too small...%d", static_cast<int>(a_lName));
        return EOSSTS_FAILURE;
    }
    a_szName[0] = '\0';
    if (NotLoaded()) return EOSSTS_FAILURE;
    OsXmlAtom* atom = NodeGetOsXmlAtom();
    if (!atom) return EOSSTS_NOMORENAMES;
    // The terminator needs a byte too: a name of 3 characters takes a_lName of at least 4.
    if (atom->lName >= a_lName) return EOSSTS_BUFFERTOOSMALL;
    CopyAtomText(atom->szName, atom->lName, a_szName);
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::NodeGetData(char* a_szData, int32_t a_lData) {
    if (!a_szData) {
        OSLOG(OS_LOG_ASSERT, "a_szData is null...");
        return EOSSTS_FAILURE;
    }
    if (a_lData < 1) {
        OSLOG(OS_LOG_ASSERT, "a_lData is too small...%d", static_cast<int>(a_lData));
        return EOSSTS_FAILURE;
    }
    a_szData[0] = '\0';
    if (NotLoaded()) return EOSSTS_FAILURE;
    OsXmlAtom* atom = NodeGetOsXmlAtom();
    if (!atom) return EOSSTS_NOMORENAMES;
    // Without CDATA the data is the raw text up to the closing tag, child markup included:
    // <a>x<b/></a> gives x<b/>.
    if (atom->lData >= a_lData) return EOSSTS_BUFFERTOOSMALL;
    CopyAtomText(atom->szData, atom->lData, a_szData);
    return EOSSTS_SUCCESS;
}

// The offset counts from the parser's own copy, which Load stripped of leading blanks, not from
// the caller's text.
EOSSTS COsXmlImpl::NodeGetDataOffset(int32_t* a_plOffset, int32_t* a_plSize) {
    if (!a_plOffset) {
        OSLOG(OS_LOG_ASSERT, "a_plOffset is null...");
        return EOSSTS_FAILURE;
    }
    if (!a_plSize) {
        OSLOG(OS_LOG_ASSERT, "a_plSize is null...");
        return EOSSTS_FAILURE;
    }
    if (NotLoaded()) return EOSSTS_FAILURE;
    OsXmlAtom* atom = NodeGetOsXmlAtom();
    if (!atom) return EOSSTS_NOMORENAMES;
    *a_plOffset = atom->szData;
    *a_plSize = atom->lData;
    return EOSSTS_SUCCESS;
}

EOSSTS COsXmlImpl::NodeGetProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue) {
    if (BadPropertyArguments(a_szProperty, a_szValue, a_lValue)) return EOSSTS_FAILURE;
    OsXmlAtom* atom = NodeGetOsXmlAtom();
    if (!atom) return EOSSTS_NOMORENAMES;
    // When no property matches, a_szValue keeps its old contents.
    return AtomGetProperty(atom->lIndex, a_szProperty, a_szValue, a_lValue);
}

void COsXmlImpl::SetSkip() {
    if (m_lState != OS_XML_STATE_FREE) OSLOG(OS_LOG_ERROR, "Setting to skip something that wasn't free...");
    // m_bLoaded is untouched, and the mark lasts until Forget sets the state back to free.
    m_lState = OS_XML_STATE_SKIPPED;
}
