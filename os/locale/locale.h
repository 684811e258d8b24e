// The process's locale service: the current language and its code page.
#pragma once
#include <cstdint>

class COsLocaleImpl;

class COsLocale {
public:
    // Makes this front the process's locale service.
    COsLocale();
    ~COsLocale();
    COsLocale(const COsLocale&) = delete;
    COsLocale& operator=(const COsLocale&) = delete;

    // Always English: no language table is read.
    const char* GetLanguageName() const;
    uint32_t GetCodePage() const;

    COsLocaleImpl* m_poslocaleimpl = nullptr;
};

// The process's locale service; null while none exists.
extern COsLocale* g_poslocale;

// The code page text conversions use when no language was chosen.
constexpr uint32_t OS_LOCALE_DEFAULT_CODEPAGE = 1252;
