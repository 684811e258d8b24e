// The user's language and measurement system, as the language service asks
// for them.
//
// Windows gives the user interface language's identifier. Linux gives a
// culture name from the gettext order (LANGUAGE's first entry, LC_ALL,
// LC_MESSAGES, LANG): "ll-CC", "ll-Latn-CC" for an "@latin" locale, "ll" for
// a language alone, empty for C, POSIX or nothing set; the service matches
// it to its table.
//
// Tests pin both with SetUserLocaleOverride (as the clock is pinned):
// SetUserLocaleOverride(nullptr) restores the system's answers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

struct UserLocaleOverride {
    uint32_t u32LanguageId;   // reported as the identifier
    const char* szCulture;    // reported as the culture; null for none
    const char* szMeasure;    // "0" metric, "1" U.S.; null: the query fails
};

void SetUserLocaleOverride(const UserLocaleOverride* a_poverride);

// The identifier (0 when the system gives only a culture) and the culture
// name (empty when the system gives only an identifier).
void UserLanguage(uint32_t& a_u32LanguageId, char* a_szCulture, size_t a_sizetCulture);
// The measurement system as Windows' LOCALE_IMEASURE text: "0" metric,
// "1" U.S. False when the system cannot say.
bool UserMeasurement(char* a_szMeasure, size_t a_sizetMeasure);

// Back-end primitives behind the functions above (posix/userlocale.cpp,
// win32/userlocale.cpp).
void NativeUserLanguage(uint32_t& a_u32LanguageId, char* a_szCulture, size_t a_sizetCulture);
bool NativeUserMeasurement(char* a_szMeasure, size_t a_sizetMeasure);

}  // namespace osplat
