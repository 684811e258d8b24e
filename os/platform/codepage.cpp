// The portable half of the code pages: UTF-8 through the shared converter, so that both systems
// treat invalid input alike; the other pages through the back end.
#include "os/platform/codepage.h"

#include "os/platform/error.h"
#include "os/platform/utf16.h"

namespace osplat {

namespace {

template <typename In, typename Out>
bool Utf(size_t (*a_convert)(const In*, size_t, Out*, size_t), const In* a_pSrc, size_t a_sizeSrc, Out* a_pDst,
         size_t a_sizeDst, size_t& a_sizeOut) {
    size_t needed = a_convert(a_pSrc, a_sizeSrc, nullptr, 0);
    if (a_sizeDst != 0 && needed > a_sizeDst) {
        a_sizeOut = 0;
        SetLastError(ERR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (a_sizeDst != 0) a_convert(a_pSrc, a_sizeSrc, a_pDst, a_sizeDst);
    a_sizeOut = needed;
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace

bool CodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut) {
    if (a_u32CodePage == CODEPAGE_UTF8) return Utf(&Utf8ToUtf16, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut);
    return NativeCodePageToUtf16(a_u32CodePage, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut);
}

bool Utf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                     size_t a_sizeDst, size_t& a_sizeOut) {
    if (a_u32CodePage == CODEPAGE_UTF8) return Utf(&Utf16ToUtf8, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut);
    return NativeUtf16ToCodePage(a_u32CodePage, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut);
}

}  // namespace osplat
