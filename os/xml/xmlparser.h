// The XML parser: a document copied into one buffer and described by a flat
// list of atoms (tags and properties) holding offsets into it; a cursor over
// those atoms; and the dispatcher that runs named handlers as a template
// describes.
//
// The accepted subset: tags, properties in single quotes only (name='value',
// no blank after "="), text, CDATA sections and processing instructions
// (the declaration). No comments, no entity or character references (text
// and values are taken as they stand), no DOCTYPE. The document ends at its
// length or at its first NUL, whichever comes first.
#pragma once
#include <cstdint>

#include "os/include/status.h"
#include "os/platform/export.h"

enum EOSXMLTYPE : int32_t {
    OS_XML_TYPE_UNDEFINED = 0,
    OS_XML_TYPE_TAG = 1,
    OS_XML_TYPE_PROPERTY = 2,
    OS_XML_TYPE_TEXT = 3,
    OS_XML_TYPE_LAST = 4
};

class COsXml;
class COsXmlImpl;

// What every handler receives.
struct OsXmlCallback {
    void* pvObject;     // the object registered for this handler
    COsXml* posxml;     // the document being dispatched
    int32_t lDepth;     // 0 at the element the dispatch started on
    char* szName;       // the element's name, terminated in place for the call
    char* szData;       // the element's data, terminated in place for the call
    void* pvNameArg;    // the template element's "user" procedure
    void* pvArg;        // what was given to Dispatch
};

// A handler: a static member or global function; non-zero stops the dispatch.
typedef EOSSTS (*OsXmlCallbackFunction)(OsXmlCallback* a_posxmlcallback);

// The handlers of one template element.
struct OsXmlCallbacks {
    void* pvObjectEnter;
    OsXmlCallbackFunction osxmlcallbackfunctionEnter;
    void* pvObjectExit;
    OsXmlCallbackFunction osxmlcallbackfunctionExit;
    void* pvObjectUnknown;
    OsXmlCallbackFunction osxmlcallbackfunctionUnknown;
    void* pvObjectUnordered;
    OsXmlCallbackFunction osxmlcallbackfunctionUnordered;
    void* pvNameArg;
};

// One tag or property; names and data are offsets into the document buffer.
struct OsXmlAtom {
    EOSXMLTYPE eosxmltype;
    int32_t lDepth;
    int32_t lIndex;
    int32_t szName;
    int32_t lName;
    int32_t szData;
    int32_t lData;
    OsXmlCallbacks* pCallbacks;
};

constexpr int32_t OS_XML_MAXDEPTH = 64;

// Handlers looked up by name are exported from their module with this mark.
#define OS_XML_HANDLER_EXPORT OS_EXPORT_SYMBOL

class COsXml {
public:
    COsXml();
    ~COsXml();
    COsXml(const COsXml&) = delete;
    COsXml& operator=(const COsXml&) = delete;

    // Parsing.
    EOSSTS Load(const char* a_szDocument, int32_t a_lDocumentLength);
    EOSSTS Load(const char* a_szDocument);
    EOSSTS Unload();
    EOSSTS GetDeclarationProperty(const char* a_szProperty, char* a_szValue, int32_t a_lValue);
    // Both return the previous step; a step below 256 is ignored.
    int32_t SetGrowth(int32_t a_lGrowth);
    int32_t SetTemplateGrowth(int32_t a_lGrowth);
    void PrintAtom(const OsXmlAtom* a_posxmlatom);
    void PrintDocument();

    // The cursor.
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
    void SetSkip();

    // Dispatch. A_hModule is a module handle of the shared-library service;
    // the forms without one look handlers up in the program itself.
    EOSSTS DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj);
    EOSSTS DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength, void* a_hModule);
    EOSSTS DispatchLoad(const char* a_szTemplate, int32_t a_lTemplateLength);
    EOSSTS DispatchLoad(const char* a_szTemplate);
    EOSSTS Dispatch(void* a_pvArg);
    EOSSTS LoadAndDispatch(const char* a_szDocument, int32_t a_lDocumentLength, void* a_pvArg);
    EOSSTS LoadAndDispatch(const char* a_szDocument, void* a_pvArg);
    EOSSTS DispatchUnload();

    // The document buffer (null when nothing is loaded), for readers of the
    // offsets in the atoms.
    const char* GetDocument();

    COsXmlImpl* m_posxmlimpl = nullptr;
};
