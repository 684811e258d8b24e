#define OS_LOG_UNIT "os_cosbrand"  // the unit name its log lines have always carried
#include "os/include/strcase.h"
#include "os/cfg/brand_impl.h"
#include "os/cfg/cfg.h"

#include <cstring>

#include "os/system/env.h"
#include "os/log/log.h"
#include "os/resource/resource.h"
#include "os/string/sstr.h"
#include "os/xml/xml.h"

namespace {

constexpr char kBuiltinRoot[] = "zrn_tamsa";
constexpr size_t kMaxBrandLength = 63;

// A brand root that is not one plain name falls back to the built-in one.
bool AcceptRoot(const char* a_szRoot) {
    const char* problem = CfgBrandRootProblem(a_szRoot);
    if (!problem) return true;
    OSLOG(OS_LOG_ERROR, "brand root refused...<%s> <%s>", a_szRoot, problem);
    return false;
}

// True for the names Windows gives to devices in every folder: CON, PRN, AUX,
// NUL, COM1-9 and LPT1-9, any case, with or without an extension (and the
// blanks Windows drops before it).
bool IsDeviceName(const char* a_szName) {
    size_t stem = std::strcspn(a_szName, ".");
    while (stem > 0 && a_szName[stem - 1] == ' ') --stem;
    char upper[5] = {};
    if (stem < 3 || stem > 4) return false;
    for (size_t i = 0; i < stem; ++i) {
        char c = a_szName[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (stem == 3)
        return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "PRN") == 0 || std::strcmp(upper, "AUX") == 0 ||
               std::strcmp(upper, "NUL") == 0;
    return (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

// One check for every back end: a name that some system would fold onto
// another (trailing dots and blanks go on Windows), read as a device or as
// more than one name is refused everywhere, so a brand means the same folder
// on both.
const char* CfgBrandRootProblem(const char* a_szBrand) {
    if (!a_szBrand || !*a_szBrand) return "is empty";
    if (std::strcmp(a_szBrand, ".") == 0 || std::strcmp(a_szBrand, "..") == 0) return "must not be \".\" or \"..\"";
    size_t length = std::strlen(a_szBrand);
    if (length > kMaxBrandLength) return "is longer than 63 bytes";
    for (const char* p = a_szBrand; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c == ':') return "must not contain '/', '\\' or ':'";
        if (c < 0x20 || c == 0x7F) return "must not contain control characters";
        if (c == '*' || c == '?') return "must not contain the wildcards '*' or '?'";
        if (c == '<' || c == '>' || c == '"' || c == '|') return "must not contain '<', '>', '\"' or '|'";
    }
    if (std::strspn(a_szBrand, ". ") == length) return "must not be only dots and blanks";
    if (a_szBrand[length - 1] == '.' || a_szBrand[length - 1] == ' ') return "must not end in a dot or a blank";
    if (IsDeviceName(a_szBrand)) return "must not be a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
    return nullptr;
}

void CfgBrandApplyDocument(COsCfgImpl* a_p, const char* a_szDocument) {
    char value[OS_PATH_SIZE];
    XmlGetTagText(a_szDocument, "<companyname>", "</companyname>", value, sizeof(value));
    if (*value) {
        SStrCpy(a_p->m_szCompanyName, OS_PATH_SIZE, value);
        SStrCpy(a_p->m_szProductFamily, OS_PATH_SIZE, "Ordovex");
    }
    XmlGetTagText(a_szDocument, "<companynameshort>", "</companynameshort>", value, sizeof(value));
    if (*value) {
        SStrCpy(a_p->m_szCompanyNameShort, OS_PATH_SIZE, value);
        const char* root = StrEqualNoCase(value, "Tamsa") ? kBuiltinRoot : value;
        if (AcceptRoot(root)) SStrCpy(a_p->m_szRootDirectory, OS_PATH_SIZE, root);
    }
    const struct {
        const char* szOpen;
        const char* szClose;
        char* szMember;
    } rest[] = {{"<copyright>", "</copyright>", a_p->m_szCopyright},
                {"<productname>", "</productname>", a_p->m_szProductName},
                {"<urlcompany>", "</urlcompany>", a_p->m_szUrlCompany},
                {"<urlsupport>", "</urlsupport>", a_p->m_szUrlSupport},
                {"<macmfgidentity>", "</macmfgidentity>", a_p->m_szMacMfgIdentity}};
    for (const auto& t : rest) {
        XmlGetTagText(a_szDocument, t.szOpen, t.szClose, value, sizeof(value));
        if (*value) SStrCpy(t.szMember, OS_PATH_SIZE, value);
    }
}

void CfgBrandRead(COsCfgImpl* a_p) {
    if (!a_p) return;
    GetEnv("ZRN_COMPANYNAMESHORT", "", OS_PATH_SIZE, a_p->m_szRootDirectory);
    if (*a_p->m_szRootDirectory && !AcceptRoot(a_p->m_szRootDirectory)) *a_p->m_szRootDirectory = '\0';
    if (*a_p->m_szRootDirectory) {
        SStrCpy(a_p->m_szCompanyName, OS_PATH_SIZE, a_p->m_szRootDirectory);
        SStrCpy(a_p->m_szCompanyNameShort, OS_PATH_SIZE, a_p->m_szRootDirectory);
        return;
    }
    SStrCpy(a_p->m_szRootDirectory, OS_PATH_SIZE, kBuiltinRoot);

    char brand[1024] = {};
    uint32_t size = 0;
    if (!ResourceLoadLocal("BRAND", brand, sizeof(brand) - 1, &size)) return;
    if (size >= sizeof(brand)) {
        OSLOG(OS_LOG_ASSERT, "szBrand too small...");
        size = sizeof(brand) - 1;
    }
    brand[size] = '\0';
    CfgBrandApplyDocument(a_p, brand);
}

void CfgBrandStore(COsCfgImpl* a_p) {
    const struct {
        uint32_t u32Tag;
        const char* szMember;
    } members[] = {{OS_CFGTAG_COMPANYNAME, a_p->m_szCompanyName},   {OS_CFGTAG_COMPANYNAMESHORT, a_p->m_szCompanyNameShort},
                   {OS_CFGTAG_COPYRIGHT, a_p->m_szCopyright},       {OS_CFGTAG_PRODUCTFAMILY, a_p->m_szProductFamily},
                   {OS_CFGTAG_PRODUCTNAME, a_p->m_szProductName},   {OS_CFGTAG_URLCOMPANY, a_p->m_szUrlCompany},
                   {OS_CFGTAG_URLSUPPORT, a_p->m_szUrlSupport},     {OS_CFGTAG_MACMFGIDENTITY, a_p->m_szMacMfgIdentity}};
    for (const auto& m : members)
        if (*m.szMember) a_p->SetItem(OS_CFGSECTION_BRAND, m.u32Tag, m.szMember);
    if (*a_p->m_szCompanyName) a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MANUFACTURER, a_p->m_szCompanyName);
}
