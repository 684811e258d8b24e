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
