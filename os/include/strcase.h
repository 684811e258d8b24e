// ASCII letter-case helpers: the layer's names, tags, keys and sections are
// compared without regard to case.
#pragma once
#include <cstddef>

inline char StrLowerAscii(char a_c) { return (a_c >= 'A' && a_c <= 'Z') ? static_cast<char>(a_c - 'A' + 'a') : a_c; }

inline bool StrEqualNoCase(const char* a_szA, const char* a_szB) {
    for (; *a_szA && *a_szB; ++a_szA, ++a_szB)
        if (StrLowerAscii(*a_szA) != StrLowerAscii(*a_szB)) return false;
    return *a_szA == *a_szB;
}

// True when the text begins with the prefix, ignoring case.
inline bool StrStartsWithNoCase(const char* a_szText, const char* a_szPrefix) {
    for (; *a_szPrefix; ++a_szText, ++a_szPrefix)
        if (!*a_szText || StrLowerAscii(*a_szText) != StrLowerAscii(*a_szPrefix)) return false;
    return true;
}
