#include "os/platform/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/platform/error.h"

namespace osplat {

namespace {

const char* Utf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// iconv's name for a Windows code page number.
void CodePageName(uint32_t a_u32CodePage, char* a_szName, size_t a_sizeName) {
    if (a_u32CodePage >= 28591 && a_u32CodePage <= 28606)
        std::snprintf(a_szName, a_sizeName, "ISO-8859-%u", a_u32CodePage - 28590);
    else if (a_u32CodePage == 20127)
        std::snprintf(a_szName, a_sizeName, "ASCII");
    else if (a_u32CodePage == 20866)
        std::snprintf(a_szName, a_sizeName, "KOI8-R");
    else if (a_u32CodePage == 21866)
        std::snprintf(a_szName, a_sizeName, "KOI8-U");
    else if (a_u32CodePage == 54936)
        std::snprintf(a_szName, a_sizeName, "GB18030");
    else if (a_u32CodePage == 51932)
        std::snprintf(a_szName, a_sizeName, "EUC-JP");
    else if (a_u32CodePage == 10000)
        std::snprintf(a_szName, a_sizeName, "MACINTOSH");
    else
        std::snprintf(a_szName, a_sizeName, "CP%u", a_u32CodePage);
}

// Descriptors per thread for the last few code pages: iconv_open is costly and a descriptor
// carries state, so it is neither opened per call nor shared between threads.
struct Converters {
    uint32_t codePage = 0;
    iconv_t decode = reinterpret_cast<iconv_t>(-1);
    iconv_t encode = reinterpret_cast<iconv_t>(-1);
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() { Close(); }
    void Close() {
        if (decode != reinterpret_cast<iconv_t>(-1)) iconv_close(decode);
        if (encode != reinterpret_cast<iconv_t>(-1)) iconv_close(encode);
        decode = encode = reinterpret_cast<iconv_t>(-1);
        codePage = 0;
    }
    bool Open(uint32_t a_u32CodePage) {
        Close();
        char name[32];
        CodePageName(a_u32CodePage, name, sizeof(name));
        decode = iconv_open(Utf16Name(), name);
        encode = iconv_open(name, Utf16Name());
        if (decode == reinterpret_cast<iconv_t>(-1) || encode == reinterpret_cast<iconv_t>(-1)) {
            Close();
            return false;
        }
        codePage = a_u32CodePage;
        return true;
    }
};

struct ConverterCache {
    Converters slots[8];
    size_t next = 0;
    // The descriptors of the code page, or null when iconv does not know it.
    Converters* Get(uint32_t a_u32CodePage) {
        for (Converters& slot : slots)
            if (slot.codePage == a_u32CodePage && a_u32CodePage != 0) return &slot;
        Converters& slot = slots[next];
        next = (next + 1) % (sizeof(slots) / sizeof(slots[0]));
        return slot.Open(a_u32CodePage) ? &slot : nullptr;
    }
};

thread_local ConverterCache t_converters;

// Runs iconv over the whole input into a growing buffer, replacing what it cannot convert.
template <typename In, typename Out, typename OnBad>
void RunIconv(iconv_t a_cd, const In* a_pSrc, size_t a_sizeSrc, std::vector<Out>& a_out, OnBad a_onBad) {
    iconv(a_cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(a_pSrc));
    size_t inLeft = a_sizeSrc * sizeof(In);
    a_out.resize(a_sizeSrc + 16);
    size_t used = 0;
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(a_out.data() + used);
        size_t outLeft = (a_out.size() - used) * sizeof(Out);
        size_t rc = iconv(a_cd, &in, &inLeft, &out, &outLeft);
        used = static_cast<size_t>(reinterpret_cast<Out*>(out) - a_out.data());
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            a_out.resize(a_out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut at the end): replace and step over it.
        size_t step = a_onBad(reinterpret_cast<const In*>(in), inLeft / sizeof(In), a_out, used);
        in += step * sizeof(In);
        inLeft -= step * sizeof(In);
        iconv(a_cd, nullptr, nullptr, nullptr, nullptr);
    }
    a_out.resize(used);
}

template <typename Out>
void Push(std::vector<Out>& a_out, size_t& a_used, Out a_unit) {
    if (a_used >= a_out.size()) a_out.resize(a_out.size() * 2 + 16);
    a_out[a_used++] = a_unit;
}

}  // namespace

bool NativeCodePageToUtf16(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    std::vector<char16_t> wide;
    Converters* converters = t_converters.Get(a_u32CodePage);
    if (!converters) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    RunIconv(converters->decode, a_pSrc, a_sizeSrc, wide,
             [](const char* a_pBad, size_t, std::vector<char16_t>& a_out, size_t& a_used) {
                 // Windows keeps the undefined bytes of its single-byte pages as C1 controls; a
                 // multibyte sequence cut short (EINVAL) is no such byte.
                 unsigned char b = static_cast<unsigned char>(*a_pBad);
                 bool gap = errno == EILSEQ && b >= 0x80 && b <= 0x9F;
                 Push(a_out, a_used, static_cast<char16_t>(gap ? b : 0xFFFD));
                 return size_t{1};
             });
    if (a_sizeDst == 0) {
        a_sizeOut = wide.size();
        SetLastError(ERR_SUCCESS);
        return true;
    }
    if (wide.size() > a_sizeDst) {
        SetLastError(ERR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (!wide.empty()) std::memcpy(a_pDst, wide.data(), wide.size() * sizeof(char16_t));
    a_sizeOut = wide.size();
    SetLastError(ERR_SUCCESS);
    return true;
}

bool NativeUtf16ToCodePage(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst,
                           size_t a_sizeDst, size_t& a_sizeOut) {
    a_sizeOut = 0;
    std::vector<char> narrow;
    Converters* converters = t_converters.Get(a_u32CodePage);
    if (!converters) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    iconv_t decode = converters->decode;
    RunIconv(converters->encode, a_pSrc, a_sizeSrc, narrow,
             [decode](const char16_t* a_pBad, size_t a_sizeLeft, std::vector<char>& a_out, size_t& a_used) {
                 char16_t c = *a_pBad;
                 size_t step = (c >= 0xD800 && c <= 0xDBFF && a_sizeLeft > 1 && a_pBad[1] >= 0xDC00 &&
                                a_pBad[1] <= 0xDFFF)
                                   ? 2
                                   : 1;
                 // A C1 control goes back to its byte where that byte is a gap of the page,
                 // so that decoding and encoding such bytes round-trip as on Windows.
                 char replacement = '?';
                 if (c >= 0x80 && c <= 0x9F) {
                     char byte = static_cast<char>(c);
                     char16_t probe[4];
                     char* in = &byte;
                     size_t inLeft = 1;
                     char* out = reinterpret_cast<char*>(probe);
                     size_t outLeft = sizeof(probe);
                     iconv(decode, nullptr, nullptr, nullptr, nullptr);
                     if (iconv(decode, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno == EILSEQ)
                         replacement = byte;
                 }
                 Push(a_out, a_used, replacement);
                 return step;
             });
    if (a_sizeDst == 0) {
        a_sizeOut = narrow.size();
        SetLastError(ERR_SUCCESS);
        return true;
    }
    if (narrow.size() > a_sizeDst) {
        SetLastError(ERR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (!narrow.empty()) std::memcpy(a_pDst, narrow.data(), narrow.size());
    a_sizeOut = narrow.size();
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
