// Text in a numbered code page (1252, 932, 28591, ...) <-> UTF-16. Code page 65001 (UTF-8)
// goes through the shared converter of utf16.h on both back ends; the others through the
// system (Linux: iconv; Windows: MultiByteToWideChar/WideCharToMultiByte with flags 0).
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

constexpr uint32_t CODEPAGE_UTF8 = 65001;

// Decodes a_sizeSrc bytes. With a_sizeDst 0 nothing is written and a_sizeOut receives the
// units the text needs; otherwise a_sizeOut receives the units written. Bytes that have no
// meaning in the code page become a character, never an error (on Linux: 0x80-0x9F become
// U+0080-U+009F as on Windows, anything else U+FFFD). False with last error 87 for a code
// page the system does not know, 122 when the result does not fit.
bool CodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut);
// Encodes a_sizeSrc units with the same capacity rule. Characters the code page cannot
// represent become the system's default character ('?' on Linux).
bool Utf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut);

// Back-end primitives behind the functions above for every code page but 65001
// (posix/codepage.cpp, win32/codepage.cpp); same contract.
bool NativeCodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut);
bool NativeUtf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut);

}  // namespace osplat
