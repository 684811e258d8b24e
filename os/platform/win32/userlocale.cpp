/*
 * Asks Windows for the user's language and measurement setting, choosing the interface language
 * when the version test passes and the regional one otherwise.
 */
#include "os/platform/userlocale.h"

#include <windows.h>

#include "os/platform/osversion.h"

namespace osplat {

namespace {

// Vista and later have a user interface language of its own.
bool VistaOrLater() {
    OsVersionRecord record{};
    record.dwOSVersionInfoSize = sizeof(record);
    record.dwMajorVersion = 5;
    return VerifyVersionField(&record, VER_MAJORVERSION_BIT, VER_COND_GREATER);
}

}  // namespace

void NativeUserLanguage(uint32_t& a_u32LanguageId, char* a_szCulture, size_t a_sizetCulture) {
    // The culture name is left empty; only the numeric identifier is filled in.
    if (a_szCulture && a_sizetCulture) a_szCulture[0] = '\0';
    a_u32LanguageId = VistaOrLater() ? ::GetUserDefaultUILanguage() : ::GetUserDefaultLangID();
}

bool NativeUserMeasurement(char* a_szMeasure, size_t a_sizetMeasure) {
    if (!a_szMeasure || a_sizetMeasure == 0) return false;
    char measure[4] = {};
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) == 0) return false;
    size_t i = 0;
    // Stops one short of the size to keep room for the terminator: size 1 gives an empty string.
    for (; i + 1 < a_sizetMeasure && measure[i]; ++i) a_szMeasure[i] = measure[i];
    a_szMeasure[i] = '\0';
    return true;
}

}  // namespace osplat
