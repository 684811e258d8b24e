// UTF-8 <-> wchar_t for the Win32 calls.
#pragma once
#include <string>

#include "os/platform/utf16.h"

namespace osplat {

// Null becomes empty text. Each UTF-16 unit is copied into one wchar_t, which is 16 bits wide on
// Windows, so surrogate pairs survive.
inline std::wstring Wide(const char* a_sz) {
    std::u16string u = Utf8ToUtf16(a_sz ? a_sz : "");
    return std::wstring(u.begin(), u.end());
}

inline std::wstring Wide(const std::u16string& a_text) { return std::wstring(a_text.begin(), a_text.end()); }

// Null gives an empty string; the result owns its bytes and outlives a_wsz.
inline std::string Narrow(const wchar_t* a_wsz) {
    std::wstring w = a_wsz ? a_wsz : L"";
    return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

inline std::u16string U16(const wchar_t* a_wsz) {
    std::wstring w = a_wsz ? a_wsz : L"";
    return std::u16string(w.begin(), w.end());
}

}  // namespace osplat
