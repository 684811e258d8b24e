// The process's locale service: the language table, the registered and the
// current language, and the current language's code page for the converters.
#pragma once
#include <atomic>
#include <cstdint>

#include "os/include/types.h"

class COsLocaleImpl;

// Rows 0 to 130 of the table; a row index of 0 means none.
constexpr int32_t OS_LANGUAGE_ROWS = 131;
constexpr int32_t OS_LANGUAGE_AUTO = 1;
constexpr int32_t OS_LANGUAGE_ENGLISH = 39;
// The code page of rows that have none.
constexpr uint32_t OS_LANGUAGE_NOCODEPAGE = 9999;

// Flags of RegisterLanguage.
constexpr uint32_t OS_LANGUAGE_NEEDCODEPAGE = 0x1;  // refuse rows without a code page
constexpr uint32_t OS_LANGUAGE_SUBLANGUAGES = 0x2;  // take the neutral's family in too
constexpr uint32_t OS_LANGUAGE_NEEDDOCNAME = 0x4;   // refuse rows without a documentation name; find text by it

// The state column, the only one that changes at run time.
enum EOSLANGUAGESTATE : uint32_t {
    EOSLANGUAGESTATE_UNTOUCHED = 0,
    EOSLANGUAGESTATE_INCLUDED = 1,  // a sublanguage taken in with its neutral
    EOSLANGUAGESTATE_REGISTERED = 2,
    EOSLANGUAGESTATE_NOTSUPPORTED = 3
};

struct OsLanguageRow {
    int32_t i32Neutral;                // the family's neutral row; its own index on a neutral row
    std::atomic<uint32_t> u32State;    // EOSLANGUAGESTATE; read by converters on other threads
    const char* szKey;                 // "en_usa"; unique, compared without regard to case
    uint32_t u32LanguageId;            // Windows language identifier; 0 on rows 0, 1 and "twain_" rows
    uint32_t u32CodePage;              // ANSI code page; 9999 for none
    const char* szLowerName;           // "english-uk"
    const char* szDocumentationName;   // "English_UK"; callers match these names, typos included
    const char* szCulture;             // "en-GB"
};

// The table: rows 0 to 130, then a terminator row whose neutral is 131.
extern OsLanguageRow s_oslanguagelookup[OS_LANGUAGE_ROWS + 1];

// Where the setting "ForceMeasurement" is read (1 metric, 2 U.S., anything
// else: the user's locale decides); the store above registers it, null
// removes it.
typedef int32_t (*PFNOSLOCALEFORCEMEASUREMENT)();
void OsLocaleSetForceMeasurementSource(PFNOSLOCALEFORCEMEASUREMENT a_pfnsource);

class COsLocale {
public:
    // Makes this front the process's locale service, on row 39 with every
    // row's state as loaded.
    COsLocale();
    ~COsLocale();
    COsLocale(const COsLocale&) = delete;
    COsLocale& operator=(const COsLocale&) = delete;

    // The current row's documentation name.
    const char* GetLanguageName() const;
    // The current row's code page; 1252 when the row has none, so the
    // converters keep working.
    uint32_t GetCodePage() const;

    // Marks a row (and with 0x2 its family) as shipped; reset first marks
    // every row not supported. 0 (also when refused by a flag), 3 for a bad
    // row or a text not found (by key, or by documentation name with 0x4).
    EOSSTS RegisterLanguage(int32_t a_i32Row, uint32_t a_u32Flags, bool a_bReset);
    EOSSTS RegisterLanguage(const char* a_szText, uint32_t a_u32Flags, bool a_bReset);
    // The first row after a_i32After in state 1 or 2, or 0.
    int32_t GetRegisteredLanguage(int32_t a_i32After);
    // The row when registered, else (when allowed) its registered neutral,
    // else 0; a given slot (which must not hold null) receives its key.
    int32_t CheckLanguageAndNeutral(int32_t a_i32Row, bool a_bAllowNeutral, const char** a_ppszKey);
    int32_t CheckLanguageAndNeutral(const char* a_szKey, bool a_bAllowNeutral, const char** a_ppszKey);
    // 0, 3 for a bad argument, 1 for a key not found. Rows 0 and 1 take the
    // user's language.
    EOSSTS SetLanguage(int32_t a_i32Row);
    EOSSTS SetLanguage(const char* a_szKey);
    // The row of the user's language, found once and kept.
    int32_t GetCurrentLanguage();
    // The row of a key, or the current row for null; 0 when not found.
    int32_t GetLanguageId(const char* a_szKey);
    const char* GetLanguageKey() const;
    // The key of the lexicon to load for the current language.
    const char* GetLanguageLexicon();
    // The n-th language to try (0: the current one): mode 0 the neutral
    // only, 1 the family too, 2 English last. 0 or null when there is none.
    int32_t GetFallbackLanguage(int32_t a_i32N, int32_t a_i32Mode);
    const char* GetFallbackLanguageKey(int32_t a_i32N, int32_t a_i32Mode);
    const char* GetFallbackDocumentationName(int32_t a_i32N, int32_t a_i32Mode);
    // 1 metric, 2 U.S.
    int32_t GetMeasurementSystem();

    // The same as the free functions of that name.
    int32_t CopyStringFromUtf8(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc) const;
    int32_t CopyUtf8FromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc, int32_t a_i32Count) const;

    COsLocaleImpl* m_poslocaleimpl = nullptr;
};

// The process's locale service; null while none exists.
extern COsLocale* g_poslocale;

// The code page text conversions use when no language was chosen.
constexpr uint32_t OS_LOCALE_DEFAULT_CODEPAGE = 1252;

// UTF-8 -> UTF-16; the system gets capacity - 1. Units written, terminator
// included, or 0 on failure (logged, destination emptied).
int32_t CopyStringFromUtf8(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc);
// UTF-16 (a_i32Count units, or up to the terminator for -1) -> UTF-8; the system gets
// capacity - 1. The result is always terminated; with an explicit count the terminator is
// not counted (unless the count covered one).
int32_t CopyUtf8FromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc, int32_t a_i32Count);
