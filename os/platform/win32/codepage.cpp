/*
 * Converts between a Windows code page and UTF-16 through the system's own functions. Both
 * directions take the same path: empty input is settled first, sizes are checked against int, and
 * then the system converts. Success sets the last error to ERR_SUCCESS; when the conversion fails,
 * the system's code is left for the caller.
 */
#include "os/platform/codepage.h"

#include <windows.h>

#include <climits>

#include "os/platform/error.h"

namespace osplat {

bool NativeCodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    // The system call treats a length of 0 as an error, so empty input is answered here: it
    // succeeds with no output if the code page is valid.
    if (a_sizeSrc == 0) {
        SetLastError(IsValidCodePage(a_u32CodePage) ? ERR_SUCCESS : ERR_INVALID_PARAMETER);
        return GetLastError() == ERR_SUCCESS;
    }
    if (a_sizeSrc > INT_MAX || a_sizeDst > INT_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    // With a_sizeDst 0 the call only measures and returns the units needed. The cast holds because
    // wchar_t has 16 bits on Windows.
    int n = MultiByteToWideChar(a_u32CodePage, 0, a_pSrc, static_cast<int>(a_sizeSrc),
                                reinterpret_cast<wchar_t*>(a_pDst), static_cast<int>(a_sizeDst));
    if (n <= 0) return false;
    a_sizeOut = static_cast<size_t>(n);
    SetLastError(ERR_SUCCESS);
    return true;
}

bool NativeUtf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    if (a_sizeSrc == 0) {
        SetLastError(IsValidCodePage(a_u32CodePage) ? ERR_SUCCESS : ERR_INVALID_PARAMETER);
        return GetLastError() == ERR_SUCCESS;
    }
    if (a_sizeSrc > INT_MAX || a_sizeDst > INT_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    // No default character is passed, so the system's own replaces what the code page lacks. Some
    // code pages, UTF-8 among them, demand null for both last arguments.
    int n = WideCharToMultiByte(a_u32CodePage, 0, reinterpret_cast<const wchar_t*>(a_pSrc), static_cast<int>(a_sizeSrc),
                                a_pDst, static_cast<int>(a_sizeDst), nullptr, nullptr);
    if (n <= 0) return false;
    a_sizeOut = static_cast<size_t>(n);
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
