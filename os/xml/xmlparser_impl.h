// The parser's state, shared by its parsing, cursor and dispatch files.
#pragma once
#include <cstdint>

#include "os/xml/xmlparser.h"

class COsFile;

constexpr int32_t OS_XML_STATE_FREE = 1;
constexpr int32_t OS_XML_STATE_LOADED = 2;
constexpr int32_t OS_XML_STATE_SKIPPED = 3;
constexpr int32_t OS_XML_MINGROWTH = 256;
constexpr int32_t OS_XML_PIGROWTH = 8;
constexpr int32_t OS_XML_MAPGROWTH = 256;

struct OsXmlMapEntry {
    const char* szObjectName;
    const char* szClassName;
    void* pvObject;
};

class COsXmlImpl {
public:
    explicit COsXmlImpl(COsXml* a_posxml) : m_posxml(a_posxml) {}
    ~COsXmlImpl();
    COsXmlImpl(const COsXmlImpl&) = delete;
    COsXmlImpl& operator=(const COsXmlImpl&) = delete;

    // Parsing.
    EOSSTS Load(const char* a_szDocument, int32_t a_lDocumentLength);
    EOSSTS Unload();
    EOSSTS GetDeclarationProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue);
    void PrintAtom(const OsXmlAtom* a_posxmlatom);
    void PrintDocument();

    // Cursor.
    bool NotLoaded();
    // The atoms the cursor would move to, or null; the cursor stays.
    OsXmlAtom* NextSiblingOf(const OsXmlAtom* a_posxmlatom);
    OsXmlAtom* FirstChildOf(const OsXmlAtom* a_posxmlatom);
    EOSSTS NodeRoot();
    EOSSTS NodeNextSibling();
    EOSSTS NodeFirstChild();
    EOSSTS NodePush();
    EOSSTS NodePop();
    OsXmlAtom* NodeParent();
    OsXmlAtom* NodeGetOsXmlAtom();
    int32_t NodeGetDepth();
    EOSSTS NodeGetName(char* a_szName, int32_t a_lName);
    EOSSTS NodeGetData(char* a_szData, int32_t a_lData);
    EOSSTS NodeGetDataOffset(int32_t* a_plOffset, int32_t* a_plSize);
    EOSSTS NodeGetProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue);
    // The property of the atom at a_lAtom by the lookup rule above.
    EOSSTS AtomGetProperty(int32_t a_lAtom, const char* a_szProperty, char* a_szValue, int32_t a_lValue);
    void SetSkip();

    // Dispatch.
    EOSSTS DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj);
    EOSSTS DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength, void* a_hModule);
    EOSSTS Dispatch(void* a_pvArg);
    EOSSTS DispatchUnload();
    // True (with a line) while handlers run: the buffer they see is in use.
    bool RefuseWhileDispatching();

    // State, in the order the log names it.
    int32_t m_lState = OS_XML_STATE_FREE;
    int32_t m_lDocumentCapacity = 0;
    char* m_szDocument = nullptr;
    int32_t m_lDocumentLength = 0;
    bool m_bLoaded = false;
    int32_t m_lAllocatedAtoms = 0;
    int32_t m_lAtomsInUse = 0;
    OsXmlAtom* m_posxmlatoms = nullptr;

    OsXmlMapEntry* m_posxmlmap = nullptr;
    int32_t m_lMapCapacity = 0;
    COsXml* m_posxmlTemplate = nullptr;
    OsXmlCallbacks* m_posxmlcallbacks = nullptr;
    void* m_hModule = nullptr;
    COsFile* m_posfileLibrary = nullptr;
    bool m_bDispatching = false;

    int32_t m_lCurrentNode = 0;
    OsXmlAtom* m_aposxmlatomNodes[OS_XML_MAXDEPTH] = {};

    int32_t m_lAllocatedPiAtoms = 0;
    int32_t m_lPiAtomsInUse = 0;
    OsXmlAtom* m_posxmlatomsPi = nullptr;

    int32_t m_lGrowth = OS_XML_MINGROWTH;
    int32_t m_lTemplateGrowth = OS_XML_MINGROWTH;
    COsXml* m_posxml;

    OsXmlAtom* AppendAtom(bool a_bPi);
    void ReserveAtoms();
    void Forget();
    void CopyAtomText(int32_t a_lOffset, int32_t a_lLength, char* a_szOut);

private:
    bool BadPropertyArguments(const char* a_szProperty, char* a_szValue, int32_t a_lValue);
    EOSSTS FindProperty(const OsXmlAtom* a_patoms, int32_t a_lCount, const char* a_szProperty, char* a_szValue,
                        int32_t a_lValue);
    EOSSTS ResolveCallback(const char* a_szValue, void** a_ppvObject, OsXmlCallbackFunction* a_ppfn);
    OsXmlCallbackFunction LookUpHandler(const char* a_szProcedure);
    EOSSTS BuildCallbacks(COsXmlImpl* a_ptemplate);
};

// The atom's name or data terminated in place, and the one character that
// was there put back when the object goes.
class XmlInPlace {
public:
    XmlInPlace(char* a_szDocument, int32_t a_lOffset, int32_t a_lLength)
        : m_pc(a_szDocument + a_lOffset + a_lLength), m_cSaved(*m_pc) {
        *m_pc = '\0';
    }
    ~XmlInPlace() { *m_pc = m_cSaved; }
    XmlInPlace(const XmlInPlace&) = delete;
    XmlInPlace& operator=(const XmlInPlace&) = delete;

private:
    char* m_pc;
    char m_cSaved;
};
