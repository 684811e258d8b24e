#include "os/platform/userlocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace osplat {

namespace {

// The first of gettext's sources that says anything; only LANGUAGE's first
// entry counts.
std::string MessagesLocale() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string text(value);
        if (std::strcmp(name, "LANGUAGE") == 0) text = text.substr(0, text.find(':'));
        if (!text.empty()) return text;
    }
    return std::string();
}

}  // namespace

// "ll_CC.codeset@modifier" -> "ll-CC", "ll-Latn-CC" for "@latin", "ll" alone.
void NativeUserLanguage(uint32_t& a_u32LanguageId, char* a_szCulture, size_t a_sizetCulture) {
    a_u32LanguageId = 0;
    std::string locale = MessagesLocale();
    std::string modifier;
    if (size_t at = locale.find('@'); at != std::string::npos) {
        modifier = locale.substr(at + 1);
        locale.erase(at);
    }
    if (size_t dot = locale.find('.'); dot != std::string::npos) locale.erase(dot);
    if (locale.empty() || locale == "C" || locale == "POSIX") return;
    std::string language = locale.substr(0, locale.find('_'));
    std::string country = locale.find('_') == std::string::npos ? std::string() : locale.substr(locale.find('_') + 1);
    std::string culture = language;
    if (modifier == "latin") culture += "-Latn";
    if (modifier == "cyrillic") culture += "-Cyrl";
    if (!country.empty()) culture += "-" + country;
    if (culture.size() < a_sizetCulture) std::memcpy(a_szCulture, culture.c_str(), culture.size() + 1);
}

// The measurement category of the user's settings, never the process's
// global locale: newlocale falls back to "C" (metric) when the locale named
// is not installed.
bool NativeUserMeasurement(char* a_szMeasure, size_t a_sizetMeasure) {
    if (!a_szMeasure || a_sizetMeasure < 2) return false;
    locale_t locale = ::newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = ::newlocale(LC_MEASUREMENT_MASK, "C", static_cast<locale_t>(0));
    if (!locale) return false;
    // glibc answers 1 for metric and 2 for U.S. in the first byte.
    const char* answer = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    int system = answer ? static_cast<unsigned char>(answer[0]) : 0;
    ::freelocale(locale);
    if (system != 1 && system != 2) return false;
    a_szMeasure[0] = system == 1 ? '0' : '1';
    a_szMeasure[1] = '\0';
    return true;
}

}  // namespace osplat
