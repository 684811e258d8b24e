// UTF-8 <-> UTF-16, shared by both back ends and the conversion service, so that both systems
// convert byte for byte alike. Invalid input becomes U+FFFD, one per maximal ill-formed part
// (the practice Unicode recommends and Windows follows), rather than being dropped silently.
#pragma once
#include <cstddef>
#include <string>

namespace osplat {

// Converts a_sizeSrc bytes (a zero byte is converted like any other). Writes at most
// a_sizeDst units and returns the number of units the whole text needs, so a call with
// a_sizeDst 0 only measures.
size_t Utf8ToUtf16(const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst, size_t a_sizeDst);
// Converts a_sizeSrc units; an unpaired surrogate becomes U+FFFD. Same capacity rule.
size_t Utf16ToUtf8(const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst, size_t a_sizeDst);

std::u16string Utf8ToUtf16(const std::string& a_text);
std::string Utf16ToUtf8(const std::u16string& a_text);

}  // namespace osplat
