#include "os/platform/codepage.h"

#include <windows.h>

#include <climits>

#include "os/platform/error.h"
#include "os/platform/utf16.h"

namespace osplat {

bool CodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    if (a_u32CodePage == CODEPAGE_UTF8) {
        // Our own converter, so both systems treat invalid input alike.
        size_t needed = Utf8ToUtf16(a_pSrc, a_sizeSrc, nullptr, 0);
        if (a_sizeDst != 0 && needed > a_sizeDst) {
            SetLastError(ERR_INSUFFICIENT_BUFFER);
            return false;
        }
        if (a_sizeDst != 0) Utf8ToUtf16(a_pSrc, a_sizeSrc, a_pDst, a_sizeDst);
        a_sizeOut = needed;
        SetLastError(ERR_SUCCESS);
        return true;
    }
    if (a_sizeSrc == 0) {
        SetLastError(IsValidCodePage(a_u32CodePage) ? ERR_SUCCESS : ERR_INVALID_PARAMETER);
        return GetLastError() == ERR_SUCCESS;
    }
    if (a_sizeSrc > INT_MAX || a_sizeDst > INT_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int n = MultiByteToWideChar(a_u32CodePage, 0, a_pSrc, static_cast<int>(a_sizeSrc),
                                reinterpret_cast<wchar_t*>(a_pDst), static_cast<int>(a_sizeDst));
    if (n <= 0) return false;
    a_sizeOut = static_cast<size_t>(n);
    SetLastError(ERR_SUCCESS);
    return true;
}

bool Utf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    if (a_u32CodePage == CODEPAGE_UTF8) {
        size_t needed = Utf16ToUtf8(a_pSrc, a_sizeSrc, nullptr, 0);
        if (a_sizeDst != 0 && needed > a_sizeDst) {
            SetLastError(ERR_INSUFFICIENT_BUFFER);
            return false;
        }
        if (a_sizeDst != 0) Utf16ToUtf8(a_pSrc, a_sizeSrc, a_pDst, a_sizeDst);
        a_sizeOut = needed;
        SetLastError(ERR_SUCCESS);
        return true;
    }
    if (a_sizeSrc == 0) {
        SetLastError(IsValidCodePage(a_u32CodePage) ? ERR_SUCCESS : ERR_INVALID_PARAMETER);
        return GetLastError() == ERR_SUCCESS;
    }
    if (a_sizeSrc > INT_MAX || a_sizeDst > INT_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    int n = WideCharToMultiByte(a_u32CodePage, 0, reinterpret_cast<const wchar_t*>(a_pSrc), static_cast<int>(a_sizeSrc),
                                a_pDst, static_cast<int>(a_sizeDst), nullptr, nullptr);
    if (n <= 0) return false;
    a_sizeOut = static_cast<size_t>(n);
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
