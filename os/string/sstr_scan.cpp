// The rest of the bounded string family: trimming, measuring, tokens, wildcards, numbers.
#define OS_LOG_UNIT "os_strutil"  // the unit name its log lines have always carried
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/log/log.h"
#include "os/string/sstr.h"

namespace {

// The classic locale's white space; bytes 0x80 and above never are.
bool IsSpace(char a_c) {
    return a_c == ' ' || a_c == '\t' || a_c == '\n' || a_c == '\v' || a_c == '\f' || a_c == '\r';
}

int HexDigit(char a_c) {
    if (a_c >= '0' && a_c <= '9') return a_c - '0';
    if (a_c >= 'a' && a_c <= 'f') return a_c - 'a' + 10;
    if (a_c >= 'A' && a_c <= 'F') return a_c - 'A' + 10;
    return -1;
}

template <typename T>
T HexToNum(const char* a_szText, size_t a_sizeCount) {
    if (!a_szText) return 0;
    if (a_szText[0] == '0' && (a_szText[1] == 'x' || a_szText[1] == 'X')) a_szText += 2;
    T value = 0;
    for (size_t i = 0; i < a_sizeCount; ++i) {
        int digit = HexDigit(a_szText[i]);
        if (digit < 0) break;
        value = static_cast<T>((value << 4) | static_cast<T>(digit));
    }
    return value;
}

// Bytes of the UTF-8 character at the text, never past its terminator; a stray byte is one.
size_t CharLength(const char* a_sz) {
    unsigned char lead = static_cast<unsigned char>(*a_sz);
    size_t len = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(a_sz[k]) & 0xC0) != 0x80) return k;
    return len;
}

bool IsDelimiter(const char* a_sz, size_t a_sizeChar, const char* a_szDelimiters) {
    for (const char* d = a_szDelimiters; *d;) {
        size_t len = CharLength(d);
        if (len == a_sizeChar && std::memcmp(d, a_sz, len) == 0) return true;
        d += len;
    }
    return false;
}

}  // namespace

int PtrToStr(char* a_szDst, uint32_t a_u32Size, uint32_t a_u32Value) {
    if (!a_szDst || a_u32Size == 0) {
        OSLOG(OS_LOG_ASSERT, "PtrToStr failed...%p %u", static_cast<void*>(a_szDst), a_u32Size);
        return 0;
    }
    if (a_u32Size <= 8) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "a_lValueSizeInBytes too small...");
        return 0;
    }
    std::snprintf(a_szDst, a_u32Size, "%08x", static_cast<unsigned>(a_u32Value));
    return 8;
}

char* SStrGet(char* a_szDst, uint32_t a_u32Size) {
    if (!a_szDst || a_u32Size == 0) {
        OSLOG(OS_LOG_ASSERT, "SStrGet failed...%p %u", static_cast<void*>(a_szDst), a_u32Size);
        return nullptr;
    }
    a_szDst[0] = '\0';
    uint32_t n = 0;
    bool lineEnd = false;
    while (n + 1 < a_u32Size) {
        int c = std::getchar();
        if (c == EOF) break;
        if (c == '\n') {
            lineEnd = true;
            break;
        }
        a_szDst[n++] = static_cast<char>(c);
    }
    if (n == 0 && !lineEnd && a_u32Size > 1) {
        // Nothing read: end of input or a read error.
        return nullptr;
    }
    // Only a real line end is dropped: a line cut by the capacity keeps its last character.
    if (lineEnd && n > 0 && a_szDst[n - 1] == '\r') --n;
    a_szDst[n] = '\0';
    return a_szDst;
}

void SStrTrim(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "SStrTrim failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc));
        return;
    }
    const char* begin = a_szSrc;
    while (IsSpace(*begin)) ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && IsSpace(end[-1])) --end;
    size_t length = static_cast<size_t>(end - begin);
    if (length >= a_u32Size) {
        OSLOG(OS_LOG_ASSERT, "SStrTrim failed...<%s>", a_szSrc);
        return;
    }
    std::memmove(a_szDst, begin, length);
    a_szDst[length] = '\0';
}

int32_t SStrLen(const char* a_szText, uint32_t a_u32Limit) {
    if (!a_szText) return -1;
    const void* zero = std::memchr(a_szText, 0, a_u32Limit);
    if (!zero) {
        // Never show more than the limit: the bytes past it may not be ours to read.
        int shown = a_u32Limit < 16 ? static_cast<int>(a_u32Limit) : 16;
        OSLOG(OS_LOG_ASSERT, "SStrLen failed...<%16.*s>", shown, a_szText);
        return -1;
    }
    return static_cast<int32_t>(static_cast<const char*>(zero) - a_szText);
}

char* SStrTok(char* a_szText, const char* a_szDelimiters, char** a_pszContext) {
    if (!a_szDelimiters || !a_pszContext) {
        OSLOG(OS_LOG_ASSERT, "SStrTok failed...%p %p", static_cast<const void*>(a_szDelimiters),
              static_cast<void*>(a_pszContext));
        return nullptr;
    }
    char* p = a_szText ? a_szText : *a_pszContext;
    if (!p) return nullptr;
    size_t len = 0;
    while (*p && IsDelimiter(p, len = CharLength(p), a_szDelimiters)) p += len;
    if (!*p) {
        *a_pszContext = p;
        return nullptr;
    }
    char* token = p;
    while (*p) {
        len = CharLength(p);
        if (IsDelimiter(p, len, a_szDelimiters)) {
            *p = '\0';
            *a_pszContext = p + len;
            return token;
        }
        p += len;
    }
    *a_pszContext = p;
    return token;
}

const char* StrSkipToSpace(const char* a_szSrc) {
    if (!a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "a_szSrc is null...");
        return nullptr;
    }
    while (*a_szSrc && !IsSpace(*a_szSrc)) ++a_szSrc;
    return a_szSrc;
}

const char* StrSkipSpace(const char* a_szSrc) {
    if (!a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "a_szSrc is null...");
        return nullptr;
    }
    while (IsSpace(*a_szSrc)) ++a_szSrc;
    return a_szSrc;
}

int StrMatchWildcard(const char* a_szPattern, const char* a_szText) {
    if (!a_szPattern || !a_szText) return 1;
    const char* p = a_szPattern;
    const char* t = a_szText;
    while (*t && *p != '*') {
        if (*p != *t && *p != '?') return 1;
        ++p;
        ++t;
    }
    if (*t) {
        // At a '*': remember where to resume the pattern and where to retry the text.
        const char* resume = p;
        const char* retry = t;
        while (*t) {
            if (*p == '*') {
                if (!*++p) return 0;
                resume = p;
                retry = t + 1;
            } else if (*p == *t || *p == '?') {
                ++p;
                ++t;
            } else {
                p = resume;
                t = retry++;
            }
        }
    }
    while (*p == '*') ++p;
    return *p ? 1 : 0;
}

uint32_t StrHexToNum(const char* a_szText) { return HexToNum<uint32_t>(a_szText, SIZE_MAX); }

uint64_t StrHexToNum64(const char* a_szText) { return HexToNum<uint64_t>(a_szText, SIZE_MAX); }

uint32_t StrNhexToNum(const char* a_szText, uint32_t a_u32Count) { return HexToNum<uint32_t>(a_szText, a_u32Count); }

int SStrVersion(char* a_szDst, uint32_t a_u32Size, const char* a_szText) {
    const char* text = a_szText ? a_szText : "";
    // Read as a 32-bit long on every platform, saturating like the runtime library does.
    long long parsed = std::strtoll(text, nullptr, 10);
    if (parsed > INT32_MAX) parsed = INT32_MAX;
    if (parsed < INT32_MIN) parsed = INT32_MIN;
    long v = static_cast<long>(parsed);
    if (v == 0) OSLOG(OS_LOG_ERROR, "version is zero...<%s>", text);
    long a = v / 1000000, b = (v % 1000000) / 10000, c = (v % 10000) / 100, d = v % 100;
    if (d) return SStrPrintf(a_szDst, a_u32Size, "%ld.%ld.%ld.%ld", a, b, c, d);
    if (c) return SStrPrintf(a_szDst, a_u32Size, "%ld.%ld.%ld", a, b, c);
    return SStrPrintf(a_szDst, a_u32Size, "%ld.%ld", a, b);
}
