/*
 * Converts between UTF-8 and UTF-16 with one scanning loop per direction, which writes through a
 * small lambda that goes on counting once the buffer is full. The string overloads build on that
 * count: they run the loop once to measure and once more to fill a string of exactly that size.
 */
#include "os/platform/utf16.h"

#include <cstdint>

namespace osplat {

size_t Utf8ToUtf16(const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst, size_t a_sizeDst) {
    const auto* s = reinterpret_cast<const unsigned char*>(a_pSrc);
    size_t out = 0;
    // With capacity 0 the destination is never touched, so it may be null. A buffer that is too
    // small can end between the two halves of a surrogate pair.
    auto put = [&](uint32_t a_unit) {
        if (out < a_sizeDst) a_pDst[out] = static_cast<char16_t>(a_unit);
        ++out;
    };
    size_t i = 0;
    while (i < a_sizeSrc) {
        uint32_t c = s[i];
        if (c < 0x80) {
            put(c);
            ++i;
            continue;
        }
        // The second byte's range shuts out overlong forms, surrogates and values past U+10FFFF.
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 9F BF would be U+07FF, which fits in two bytes, and ED A0 80 would be the
            // surrogate U+D800.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80 would be
            // U+110000.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
            c &= 0x07;
        } else {
            put(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < a_sizeSrc; ++k) {
            unsigned b = s[i + k];
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
            // Each further byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
            c = (c << 6) | (b & 0x3F);
        }
        if (k < len) {
            put(0xFFFD);
            // Skips only the bytes accepted so far, so the one that broke the sequence is read
            // afresh: E2 82 41 gives one U+FFFD and then "A". As k is at least 1, the loop always
            // advances. Text that ends inside a sequence comes here too.
            i += k;
            continue;
        }
        i += len;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give
            // DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

size_t Utf16ToUtf8(const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst, size_t a_sizeDst) {
    size_t out = 0;
    auto put = [&](uint32_t a_byte) {
        if (out < a_sizeDst) a_pDst[out] = static_cast<char>(a_byte);
        ++out;
    };
    for (size_t i = 0; i < a_sizeSrc; ++i) {
        uint32_t c = a_pSrc[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < a_sizeSrc && a_pSrc[i + 1] >= 0xDC00 && a_pSrc[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i consumes the
            // second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (a_pSrc[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits 3 go into the lead byte, the lower six, 0x29,
            // into the next.
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& a_text) {
    std::u16string out(Utf8ToUtf16(a_text.data(), a_text.size(), nullptr, 0), u'\0');
    Utf8ToUtf16(a_text.data(), a_text.size(), out.data(), out.size());
    return out;
}

std::string Utf16ToUtf8(const std::u16string& a_text) {
    std::string out(Utf16ToUtf8(a_text.data(), a_text.size(), nullptr, 0), '\0');
    Utf16ToUtf8(a_text.data(), a_text.size(), out.data(), out.size());
    return out;
}

}  // namespace osplat
