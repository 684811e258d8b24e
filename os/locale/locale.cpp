// The locale service: registration of the shipped languages, the current
// language, the user's language, fallbacks and the measurement system.
#define OS_LOG_UNIT "os_coslocale"  // the unit name its log lines have always carried
#include "os/locale/locale.h"

#include <cstring>

#include "os/include/strcase.h"
#include "os/mem/mem.h"
#include "os/platform/userlocale.h"

COsLocale* g_poslocale = nullptr;

namespace {

std::atomic<PFNOSLOCALEFORCEMEASUREMENT> g_pfnForceMeasurement{nullptr};

bool Tracing() { return OsLogEnabled(); }

bool ValidRow(int32_t a_i32Row) { return a_i32Row >= 0 && a_i32Row < OS_LANGUAGE_ROWS; }

OsLanguageRow& Row(int32_t a_i32Row) { return s_oslanguagelookup[a_i32Row]; }

uint32_t State(int32_t a_i32Row) { return Row(a_i32Row).u32State.load(std::memory_order_relaxed); }

void SetState(int32_t a_i32Row, uint32_t a_u32State) {
    Row(a_i32Row).u32State.store(a_u32State, std::memory_order_relaxed);
}

bool IsNeutral(int32_t a_i32Row) { return Row(a_i32Row).i32Neutral == a_i32Row; }

// The first row from a_i32First whose key (or documentation name) equals the
// text without regard to case; -1 when none.
int32_t FindRow(const char* a_szText, int32_t a_i32First, bool a_bByDocumentationName) {
    for (int32_t row = a_i32First; row < OS_LANGUAGE_ROWS; ++row) {
        const char* name = a_bByDocumentationName ? Row(row).szDocumentationName : Row(row).szKey;
        if (StrEqualNoCase(name, a_szText)) return row;
    }
    return -1;
}

// The row itself when its state accepts it; a row not supported moves to its
// neutral when allowed, if that is supported; else 0.
int32_t Resolve(int32_t a_i32Row, bool a_bAllowNeutral) {
    switch (State(a_i32Row)) {
        case EOSLANGUAGESTATE_UNTOUCHED:
        case EOSLANGUAGESTATE_INCLUDED:
        case EOSLANGUAGESTATE_REGISTERED:
            return a_i32Row;
        case EOSLANGUAGESTATE_NOTSUPPORTED:
            if (!a_bAllowNeutral || IsNeutral(a_i32Row)) return 0;
            return Resolve(Row(a_i32Row).i32Neutral, false);
        default:
            OSLOG(OS_LOG_ASSERT, "SetLanguage invalid language state...");
            return 0;
    }
}

// Culture names compare without regard to case and with '_' as '-'.
bool SameCulturePart(const char* a_szA, const char* a_szB, size_t a_sizetLength) {
    for (size_t i = 0; i < a_sizetLength; ++i) {
        char a = a_szA[i] == '_' ? '-' : StrLowerAscii(a_szA[i]);
        char b = a_szB[i] == '_' ? '-' : StrLowerAscii(a_szB[i]);
        if (a != b) return false;
    }
    return true;
}

// The whole culture of a row, ignoring its trailing blanks (one row has one).
bool SameCulture(const char* a_szRow, const char* a_szCulture, size_t a_sizetLength) {
    size_t rowLength = std::strlen(a_szRow);
    while (rowLength > 0 && a_szRow[rowLength - 1] == ' ') --rowLength;
    return rowLength == a_sizetLength && SameCulturePart(a_szRow, a_szCulture, a_sizetLength);
}

// The row a culture name stands for: its own row, else the neutral row of
// its language; 0 when unknown. The row is the answer itself: identifiers
// are shared (Croatian and both Serbian neutrals hold 0x1a).
int32_t RowOfCulture(const char* a_szCulture) {
    size_t length = std::strlen(a_szCulture);
    while (length > 0 && a_szCulture[length - 1] == ' ') --length;
    if (length == 0) return 0;
    for (int32_t row = 2; row < OS_LANGUAGE_ROWS; ++row)
        if (Row(row).u32LanguageId != 0 && SameCulture(Row(row).szCulture, a_szCulture, length)) return row;
    // A language alone, or a region the table lacks: the language's neutral row.
    size_t language = 0;
    while (language < length && a_szCulture[language] != '-' && a_szCulture[language] != '_') ++language;
    for (int32_t row = 2; row < OS_LANGUAGE_ROWS; ++row) {
        const char* culture = Row(row).szCulture;
        if (!IsNeutral(row) || Row(row).u32LanguageId == 0 || std::strlen(culture) < language) continue;
        if ((culture[language] == '-' || culture[language] == '\0') && SameCulturePart(culture, a_szCulture, language))
            return row;
    }
    return 0;
}

// One pass over rows 1 to 130; rows without an identifier never match, so a
// custom language (primary part 0) cannot become "auto".
int32_t FindLanguageId(uint32_t a_u32Id, uint32_t a_u32Mask) {
    for (int32_t row = 1; row < OS_LANGUAGE_ROWS; ++row) {
        const OsLanguageRow& entry = Row(row);
        if (Tracing())
            OSLOG(OS_LOG_INFO, "s_oslanguagelookup[%d]: lLanguageId=0x%x uiCodePage=%d", row, entry.u32LanguageId,
                  static_cast<int>(entry.u32CodePage));
        if (entry.u32LanguageId != 0 && (entry.u32LanguageId & a_u32Mask) == a_u32Id) return row;
    }
    return 0;
}

}  // namespace

class COsLocaleImpl {
public:
    // Read by converters on any thread while a program sets the language.
    std::atomic<int32_t> m_i32Current{OS_LANGUAGE_ENGLISH};
    std::atomic<bool> m_bSet{false};
    std::atomic<int32_t> m_i32Detected{0};
};

void OsLocaleSetForceMeasurementSource(PFNOSLOCALEFORCEMEASUREMENT a_pfnsource) {
    g_pfnForceMeasurement.store(a_pfnsource);
}

COsLocale::COsLocale() {
    m_poslocaleimpl = OSMEMNEW(COsLocaleImpl);
    if (!m_poslocaleimpl) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    // A new service starts from the table as loaded.
    for (int32_t row = 0; row < OS_LANGUAGE_ROWS; ++row) SetState(row, EOSLANGUAGESTATE_UNTOUCHED);
    g_poslocale = this;
}

COsLocale::~COsLocale() {
    if (g_poslocale == this) g_poslocale = nullptr;
    OSMEMDELETE(m_poslocaleimpl);
    m_poslocaleimpl = nullptr;
}

#define OS_LOCALE_IMPL_OR(result)                          \
    if (!m_poslocaleimpl) {                                \
        OSLOG(OS_LOG_ASSERT, "m_poslocaleimpl is null..."); \
        return result;                                     \
    }

const char* COsLocale::GetLanguageName() const {
    return Row(m_poslocaleimpl ? m_poslocaleimpl->m_i32Current.load() : OS_LANGUAGE_ENGLISH).szDocumentationName;
}

uint32_t COsLocale::GetCodePage() const {
    if (!m_poslocaleimpl) return OS_LOCALE_DEFAULT_CODEPAGE;
    uint32_t codePage = Row(m_poslocaleimpl->m_i32Current.load()).u32CodePage;
    // A row without a code page must not stop every conversion.
    return codePage == OS_LANGUAGE_NOCODEPAGE ? OS_LOCALE_DEFAULT_CODEPAGE : codePage;
}

EOSSTS COsLocale::RegisterLanguage(int32_t a_i32Row, uint32_t a_u32Flags, bool a_bReset) {
    if (!ValidRow(a_i32Row)) {
        OSLOG(OS_LOG_ERROR, "RegisterLanguage bad arg (%d)...", a_i32Row);
        return EOSSTS_INVALIDARG;
    }
    const bool tracing = Tracing();
    if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: %d %d", a_i32Row, a_bReset ? 1 : 0);
    if (a_bReset) {
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: initialize all languages to not supported");
        for (int32_t row = 0; row < OS_LANGUAGE_ROWS; ++row) SetState(row, EOSLANGUAGESTATE_NOTSUPPORTED);
        SetState(OS_LANGUAGE_AUTO, EOSLANGUAGESTATE_INCLUDED);
    }
    const OsLanguageRow& entry = Row(a_i32Row);
    if ((a_u32Flags & OS_LANGUAGE_NEEDCODEPAGE) && entry.u32CodePage == OS_LANGUAGE_NOCODEPAGE) {
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: not a valid code page");
        return EOSSTS_SUCCESS;
    }
    if ((a_u32Flags & OS_LANGUAGE_NEEDDOCNAME) && !*entry.szDocumentationName) {
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: documentation name is blank");
        return EOSSTS_SUCCESS;
    }
    SetState(a_i32Row, EOSLANGUAGESTATE_REGISTERED);
    if (!(a_u32Flags & OS_LANGUAGE_SUBLANGUAGES)) {
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: caller doesn't want sublangs");
        return EOSSTS_SUCCESS;
    }
    if (!IsNeutral(a_i32Row)) {
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: at sublangs, so we are done");
        return EOSSTS_SUCCESS;
    }
    for (int32_t row = a_i32Row + 1; row < OS_LANGUAGE_ROWS && Row(row).i32Neutral == a_i32Row; ++row) {
        if (State(row) == EOSLANGUAGESTATE_REGISTERED) continue;
        if ((a_u32Flags & OS_LANGUAGE_NEEDCODEPAGE) && Row(row).u32CodePage == OS_LANGUAGE_NOCODEPAGE) {
            if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: sublang %d's code page is not valid", row);
            continue;
        }
        if ((a_u32Flags & OS_LANGUAGE_NEEDDOCNAME) && !*Row(row).szDocumentationName) {
            if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: sublang %d's documentation name is blank", row);
            continue;
        }
        if (tracing) OSLOG(OS_LOG_INFO, "RegisterLanguage: include sublang at %d (%s)", row, Row(row).szKey);
        SetState(row, EOSLANGUAGESTATE_INCLUDED);
    }
    return EOSSTS_SUCCESS;
}

EOSSTS COsLocale::RegisterLanguage(const char* a_szText, uint32_t a_u32Flags, bool a_bReset) {
    if (!a_szText) {
        OSLOG(OS_LOG_ERROR, "RegisterLanguage bad arg (%d)...", -1);
        return EOSSTS_INVALIDARG;
    }
    int32_t row = FindRow(a_szText, 0, (a_u32Flags & OS_LANGUAGE_NEEDDOCNAME) != 0);
    if (row < 0) {
        if (Tracing()) OSLOG(OS_LOG_INFO, "RegisterLanguage not found (%s)...", a_szText);
        return EOSSTS_INVALIDARG;
    }
    return RegisterLanguage(row, a_u32Flags, a_bReset);
}

int32_t COsLocale::GetRegisteredLanguage(int32_t a_i32After) {
    if (!ValidRow(a_i32After)) {
        OSLOG(OS_LOG_ERROR, "GetRegisteredLanguage bad arg (%d)...", a_i32After);
        return 0;
    }
    for (int32_t row = a_i32After + 1; row < OS_LANGUAGE_ROWS; ++row) {
        uint32_t state = State(row);
        if (state == EOSLANGUAGESTATE_INCLUDED || state == EOSLANGUAGESTATE_REGISTERED) {
            if (Tracing()) OSLOG(OS_LOG_INFO, "GetRegisteredLanguage supported language %d", row);
            return row;
        }
    }
    if (Tracing()) OSLOG(OS_LOG_INFO, "GetRegisteredLanguage no more supported languages (%d)...", a_i32After);
    return 0;
}

int32_t COsLocale::CheckLanguageAndNeutral(int32_t a_i32Row, bool a_bAllowNeutral, const char** a_ppszKey) {
    if (!ValidRow(a_i32Row) || (a_ppszKey && !*a_ppszKey)) {
        OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral bad arg (%d)...", a_i32Row);
        return 0;
    }
    const bool tracing = Tracing();
    if (tracing) OSLOG(OS_LOG_INFO, "CheckLanguageAndNeutral: %d %d", a_i32Row, a_ppszKey ? 1 : 0);
    if (State(a_i32Row) == EOSLANGUAGESTATE_REGISTERED) {
        if (tracing) OSLOG(OS_LOG_INFO, "CheckLanguageAndNeutral: given language is supported");
        if (a_ppszKey) *a_ppszKey = Row(a_i32Row).szKey;
        return a_i32Row;
    }
    if (!a_bAllowNeutral) return 0;
    if (IsNeutral(a_i32Row)) {
        if (tracing) OSLOG(OS_LOG_INFO, "CheckLanguageAndNeutral: at neutral and it is not supported");
        return 0;
    }
    int32_t neutral = Row(a_i32Row).i32Neutral;
    if (State(neutral) != EOSLANGUAGESTATE_REGISTERED) return 0;
    if (tracing) OSLOG(OS_LOG_INFO, "CheckLanguageAndNeutral: neutral is supported (%d)", neutral);
    if (a_ppszKey) *a_ppszKey = Row(neutral).szKey;
    return neutral;
}

int32_t COsLocale::CheckLanguageAndNeutral(const char* a_szKey, bool a_bAllowNeutral, const char** a_ppszKey) {
    if (!a_szKey) {
        OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral bad arg (%d)...", -1);
        return 0;
    }
    int32_t row = FindRow(a_szKey, 0, false);
    if (row < 0) {
        OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral not found (%s)...", a_szKey);
        return 0;
    }
    return CheckLanguageAndNeutral(row, a_bAllowNeutral, a_ppszKey);
}

EOSSTS COsLocale::SetLanguage(int32_t a_i32Row) {
    OS_LOCALE_IMPL_OR(EOSSTS_FAILURE);
    if (m_poslocaleimpl->m_bSet.load() && a_i32Row == m_poslocaleimpl->m_i32Current.load()) {
        if (Tracing()) OSLOG(OS_LOG_INFO, "SetLanguage already %d", a_i32Row);
        return EOSSTS_SUCCESS;
    }
    int32_t row = a_i32Row;
    if (row == 0 || row == OS_LANGUAGE_AUTO) row = GetCurrentLanguage();
    if (!ValidRow(row)) {
        OSLOG(OS_LOG_ERROR, "SetLanguage bad arg...");
        return EOSSTS_INVALIDARG;
    }
    int32_t resolved = Resolve(row, true);
    if (resolved == 0) {
        if (Tracing()) OSLOG(OS_LOG_INFO, "SetLanguage: not supported, so use English");
        resolved = OS_LANGUAGE_ENGLISH;
    }
    m_poslocaleimpl->m_i32Current.store(resolved);
    m_poslocaleimpl->m_bSet.store(true);
    return EOSSTS_SUCCESS;
}

EOSSTS COsLocale::SetLanguage(const char* a_szKey) {
    if (!a_szKey) {
        OSLOG(OS_LOG_ERROR, "SetLanguage bad arg...");
        return EOSSTS_INVALIDARG;
    }
    if (Tracing()) OSLOG(OS_LOG_INFO, "SetLanguage(%s)", a_szKey);
    int32_t row = FindRow(a_szKey, 1, false);
    if (row < 0) {
        OSLOG(OS_LOG_ERROR, "SetLanguage could not find language %s", a_szKey);
        return EOSSTS_FAILURE;
    }
    if (Tracing()) OSLOG(OS_LOG_INFO, "eoslanguage = %d", row);
    return SetLanguage(row);
}

int32_t COsLocale::GetCurrentLanguage() {
    OS_LOCALE_IMPL_OR(OS_LANGUAGE_ENGLISH);
    const bool tracing = Tracing();
    if (int32_t detected = m_poslocaleimpl->m_i32Detected.load()) {
        if (tracing) OSLOG(OS_LOG_INFO, "GetCurrentLanguage: already set to %d", detected);
        return detected;
    }
    uint32_t id = 0;
    char culture[64];
    osplat::UserLanguage(id, culture, sizeof(culture));
    // A culture (Linux) names its row; C, POSIX and unknown ones are U.S. English.
    int32_t row = id == 0 ? RowOfCulture(culture) : 0;
    if (id == 0) id = row ? Row(row).u32LanguageId : 0x0409;
    if (tracing) OSLOG(OS_LOG_INFO, "GetUserDefaultUILanguage=0x%x", id);
    if (row == 0) {
        if (tracing) OSLOG(OS_LOG_INFO, "Pass #1...primary and sublanguage, look for 0x%x", id);
        row = FindLanguageId(id, 0xFFFFFFFFu);
    }
    if (row == 0) {
        uint32_t primary = id & 0x3FF;
        if (tracing) OSLOG(OS_LOG_INFO, "Pass #2...primary only, look for: 0x%x", primary);
        row = FindLanguageId(primary, 0x3FF);
    }
    if (row == 0) row = OS_LANGUAGE_ENGLISH;
    m_poslocaleimpl->m_i32Detected.store(row);
    return row;
}

int32_t COsLocale::GetLanguageId(const char* a_szKey) {
    if (!a_szKey) return m_poslocaleimpl ? m_poslocaleimpl->m_i32Current.load() : OS_LANGUAGE_ENGLISH;
    int32_t row = FindRow(a_szKey, 0, false);
    if (row < 0) {
        OSLOG(OS_LOG_ERROR, "GetLanguageId: not found (%s)...", a_szKey);
        return 0;
    }
    return row;
}

const char* COsLocale::GetLanguageKey() const {
    return Row(m_poslocaleimpl ? m_poslocaleimpl->m_i32Current.load() : OS_LANGUAGE_ENGLISH).szKey;
}

const char* COsLocale::GetLanguageLexicon() {
    OS_LOCALE_IMPL_OR(Row(OS_LANGUAGE_ENGLISH).szKey);
    int32_t current = m_poslocaleimpl->m_i32Current.load();
    auto usable = [](int32_t a_i32Row) {
        uint32_t state = State(a_i32Row);
        return state == EOSLANGUAGESTATE_UNTOUCHED || state == EOSLANGUAGESTATE_REGISTERED;
    };
    if (usable(current)) return Row(current).szKey;
    if (usable(Row(current).i32Neutral)) return Row(Row(current).i32Neutral).szKey;
    OSLOG(OS_LOG_ASSERT, "GetLanguageLexicon: language not supported %d", current);
    return Row(OS_LANGUAGE_ENGLISH).szKey;
}

int32_t COsLocale::GetFallbackLanguage(int32_t a_i32N, int32_t a_i32Mode) {
    OS_LOCALE_IMPL_OR(0);
    int32_t current = m_poslocaleimpl->m_i32Current.load();
    if (a_i32N < 0) return 0;
    if (a_i32N == 0) return current;
    int32_t family = current;
    int32_t count = 0;
    if (!IsNeutral(current)) {
        family = Resolve(Row(current).i32Neutral, true);
        if (++count == a_i32N || family == 0) return family;
    }
    if (a_i32Mode == 0) return 0;
    for (int32_t row = family + 1; row < OS_LANGUAGE_ROWS && Row(row).i32Neutral == family; ++row) {
        uint32_t state = State(row);
        if (row == current || state == EOSLANGUAGESTATE_NOTSUPPORTED) continue;
        if (state > EOSLANGUAGESTATE_NOTSUPPORTED) {
            OSLOG(OS_LOG_ASSERT, "SetLanguage invalid language state...");
            continue;
        }
        if (++count == a_i32N) return row;
    }
    if (a_i32Mode == 2 && family != OS_LANGUAGE_ENGLISH && ++count == a_i32N) return OS_LANGUAGE_ENGLISH;
    return 0;
}

const char* COsLocale::GetFallbackLanguageKey(int32_t a_i32N, int32_t a_i32Mode) {
    int32_t row = GetFallbackLanguage(a_i32N, a_i32Mode);
    return row ? Row(row).szKey : nullptr;
}

const char* COsLocale::GetFallbackDocumentationName(int32_t a_i32N, int32_t a_i32Mode) {
    int32_t row = GetFallbackLanguage(a_i32N, a_i32Mode);
    return row ? Row(row).szDocumentationName : nullptr;
}

int32_t COsLocale::GetMeasurementSystem() {
    if (PFNOSLOCALEFORCEMEASUREMENT source = g_pfnForceMeasurement.load()) {
        int32_t forced = source();
        if (forced == 1 || forced == 2) return forced;
    }
    char measure[4] = {};
    osplat::UserMeasurement(measure, sizeof(measure));
    if (measure[0] == '0') return 1;
    if (measure[0] == '1') return 2;
    OSLOG(OS_LOG_ERROR, "GetLocaleInfo failed...%d", measure[0]);
    return 2;
}

int32_t COsLocale::CopyStringFromUtf8(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc) const {
    return ::CopyStringFromUtf8(a_wszDst, a_u32Size, a_szSrc);
}

int32_t COsLocale::CopyUtf8FromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc,
                                       int32_t a_i32Count) const {
    return ::CopyUtf8FromUnicode(a_szDst, a_u32Size, a_wszSrc, a_i32Count);
}
