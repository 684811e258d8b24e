// Bounded string functions: every write is limited by the destination's
// capacity; a failure leaves the destination empty and is logged.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define OS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define OS_PRINTF_FORMAT(f, a)
#endif

void SStrCpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// Copies at most a_u32Count characters; (uint32_t)-1 copies what fits and
// reports the truncation.
void SStrNcpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count);
void SStrCat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
int SStrPrintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) OS_PRINTF_FORMAT(3, 4);
int SStrCatf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) OS_PRINTF_FORMAT(3, 4);
int SStrVprintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, va_list a_args);

// First occurrence of the pattern lying entirely within the first a_iLimit
// characters of the text, or null.
const char* StrNstr(const char* a_szText, const char* a_szPattern, size_t a_sizeLimit);
