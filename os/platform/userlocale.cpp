/*
 * Answers the language and measurement queries from a pinned record when one is set, and from the
 * system's back end otherwise. Both queries load the same atomic pointer once per call, so a call
 * works from one record even when another thread changes the pin meanwhile.
 */
#include "os/platform/userlocale.h"

#include <atomic>
#include <cstring>

namespace osplat {

namespace {

// Holds the caller's pointer, not a copy: the record and its strings must live until the pin is
// changed and the calls using it have returned.
std::atomic<const UserLocaleOverride*> g_override{nullptr};

// The terminator needs room too: "de-DE" takes 6 chars, and a buffer of 5 gets an empty string. A
// null source also gives an empty string.
void CopyText(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
    if (!a_szDst || a_sizetDst == 0) return;
    size_t length = a_szSrc ? std::strlen(a_szSrc) : 0;
    if (length >= a_sizetDst) length = 0;  // does not fit: nothing rather than a piece
    if (length) std::memcpy(a_szDst, a_szSrc, length);
    a_szDst[length] = '\0';
}

}  // namespace

void SetUserLocaleOverride(const UserLocaleOverride* a_poverride) { g_override.store(a_poverride); }

void UserLanguage(uint32_t& a_u32LanguageId, char* a_szCulture, size_t a_sizetCulture) {
    if (a_szCulture && a_sizetCulture) a_szCulture[0] = '\0';
    if (const UserLocaleOverride* pinned = g_override.load()) {
        a_u32LanguageId = pinned->u32LanguageId;
        CopyText(a_szCulture, a_sizetCulture, pinned->szCulture);
        return;
    }
    NativeUserLanguage(a_u32LanguageId, a_szCulture, a_sizetCulture);
}

bool UserMeasurement(char* a_szMeasure, size_t a_sizetMeasure) {
    if (a_szMeasure && a_sizetMeasure) a_szMeasure[0] = '\0';
    if (const UserLocaleOverride* pinned = g_override.load()) {
        if (!pinned->szMeasure) return false;
        CopyText(a_szMeasure, a_sizetMeasure, pinned->szMeasure);
        return true;
    }
    return NativeUserMeasurement(a_szMeasure, a_sizetMeasure);
}

}  // namespace osplat
