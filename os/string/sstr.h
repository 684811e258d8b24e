// Bounded string functions: every write is limited by the destination's capacity (bytes for
// narrow strings, 16-bit units for wide ones, terminator included); a failure leaves the
// destination empty (or truncated where a truncating count asks for it), is logged at level 64
// and never stops the process.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define OS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define OS_PRINTF_FORMAT(f, a)
#endif

// A count that copies or appends what fits and reports the cut, keeping the truncated text.
constexpr uint32_t OS_SSTR_TRUNCATE = UINT32_MAX;

void SStrCpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// Copies at most a_u32Count characters (0 is a bad argument).
void SStrNcpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count);
// On overflow the whole destination becomes empty.
void SStrCat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// Appends at most a_u32Count characters (0 appends nothing).
void SStrNcat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count);

// Characters written, or -1. SStrPrintf sets the thread's last error to 0 on success.
int SStrPrintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) OS_PRINTF_FORMAT(3, 4);
// Formats after the current text; the new total length, or -1 (destination emptied).
int SStrCatf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) OS_PRINTF_FORMAT(3, 4);
int SStrVprintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, va_list a_args);
// As SStrPrintf, leaving the last error alone.
int SMbsPrintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) OS_PRINTF_FORMAT(3, 4);

// Integer to text in radix 2 to 36 (lower-case digits); only radix 10 shows a minus sign,
// other radices show the value's bits. The destination, or null on a bad argument.
char* SStrFromNum(int32_t a_i32Value, char* a_szDst, uint32_t a_u32Size, int a_iRadix);
char* SStrFromNum64(int64_t a_i64Value, char* a_szDst, uint32_t a_u32Size, int a_iRadix);

// The multibyte forms do exactly what the narrow ones do, messages included.
inline void SMbsCpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) { SStrCpy(a_szDst, a_u32Size, a_szSrc); }
inline void SMbsNcpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count) {
    SStrNcpy(a_szDst, a_u32Size, a_szSrc, a_u32Count);
}
inline void SMbsCat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) { SStrCat(a_szDst, a_u32Size, a_szSrc); }
inline void SMbsNcat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count) {
    SStrNcat(a_szDst, a_u32Size, a_szSrc, a_u32Count);
}
inline char* SMbsFromNum(int32_t a_i32Value, char* a_szDst, uint32_t a_u32Size, int a_iRadix) {
    return SStrFromNum(a_i32Value, a_szDst, a_u32Size, a_iRadix);
}

// Wide (UTF-16) forms; capacities and counts in units. Messages show the text as UTF-8.
void SWcsCpy(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc);
void SWcsNcpy(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc, uint32_t a_u32Count);
void SWcsCat(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc);
void SWcsNcat(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc, uint32_t a_u32Count);
// The wide format is turned into UTF-8 and formatted by the narrow printf rules of every
// platform alike (so "%s" takes a narrow UTF-8 string); the result is turned back into UTF-16.
// Units written, or -1.
int SWcsPrintf(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszFormat, ...);

// The value as exactly 8 lower-case hexadecimal digits; 8, or 0 on failure (capacity 9 needed).
int PtrToStr(char* a_szDst, uint32_t a_u32Size, uint32_t a_u32Value);
// One line of standard input without its line end (LF or CR LF); a line longer than the
// capacity is cut and the rest stays for the next call. Null at end of input or on an error.
char* SStrGet(char* a_szDst, uint32_t a_u32Size);
// The source without leading and trailing white space; the destination may be the source.
void SStrTrim(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
// Index of the first zero byte within the first a_u32Limit bytes, or -1.
int32_t SStrLen(const char* a_szText, uint32_t a_u32Limit);

// First occurrence of the pattern lying entirely within the first a_sizeLimit characters of
// the text, or null.
const char* StrNstr(const char* a_szText, const char* a_szPattern, size_t a_sizeLimit);

// The next token (the first call passes the text, later ones null); whole UTF-8 characters
// are compared with the delimiters.
char* SStrTok(char* a_szText, const char* a_szDelimiters, char** a_pszContext);
char16_t* SWcsTok(char16_t* a_wszText, const char16_t* a_wszDelimiters, char16_t** a_pwszContext);

// The first white-space character (or the terminator) / the first other character.
const char* StrSkipToSpace(const char* a_szSrc);
const char* StrSkipSpace(const char* a_szSrc);
inline char* StrSkipToSpace(char* a_szSrc) { return const_cast<char*>(StrSkipToSpace(static_cast<const char*>(a_szSrc))); }
inline char* StrSkipSpace(char* a_szSrc) { return const_cast<char*>(StrSkipSpace(static_cast<const char*>(a_szSrc))); }

// 0 when the whole text matches ('?' one character, '*' any run), nonzero otherwise.
int StrMatchWildcard(const char* a_szPattern, const char* a_szText);

// Hexadecimal digits after an optional "0x"; digits beyond the width shift out at the top.
uint32_t StrHexToNum(const char* a_szText);
uint64_t StrHexToNum64(const char* a_szText);
uint32_t StrNhexToNum(const char* a_szText, uint32_t a_u32Count);

// A decimal version number (1020304) in dotted form (1.2.3.4); the SStrPrintf result.
int SStrVersion(char* a_szDst, uint32_t a_u32Size, const char* a_szText);

// ---- The language service's copy ------------------------------------------
// SStrCpy; the copied length plus one, or 0 when nothing was copied.
uint32_t CopyLocaleString(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);
