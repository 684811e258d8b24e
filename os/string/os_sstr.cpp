#include "os/string/os_sstr.h"

#include <cstdio>
#include <cstring>

#include "os/log/os_coslog.h"
#include "os/platform/error.h"

void SStrCpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "SStrCpy failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc));
        return;
    }
    size_t length = strnlen(a_szSrc, a_u32Size);
    if (length >= a_u32Size) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "SStrCpy failed...<%s>", a_szSrc);
        return;
    }
    std::memmove(a_szDst, a_szSrc, length + 1);
}

void SStrNcpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc || a_u32Count == 0) {
        OSLOG(OS_LOG_ASSERT, "SStrNcpy failed...%p %u %p %u", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc), a_u32Count);
        return;
    }
    if (a_u32Count == UINT32_MAX) {
        // Copy what fits; a cut is reported but the truncated text stays.
        size_t length = strnlen(a_szSrc, a_u32Size);
        if (length >= a_u32Size) {
            std::memmove(a_szDst, a_szSrc, a_u32Size - 1);
            a_szDst[a_u32Size - 1] = '\0';
            OSLOG(OS_LOG_ASSERT, "SStrNcpy failed...<%s>", a_szDst);
            return;
        }
        std::memmove(a_szDst, a_szSrc, length + 1);
        return;
    }
    size_t length = strnlen(a_szSrc, a_u32Count);
    if (length >= a_u32Size) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "SStrNcpy failed...<%.*s>", static_cast<int>(length), a_szSrc);
        return;
    }
    std::memmove(a_szDst, a_szSrc, length);
    a_szDst[length] = '\0';
}

void SStrCat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "SStrCat failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc));
        return;
    }
    size_t used = strnlen(a_szDst, a_u32Size);
    size_t length = std::strlen(a_szSrc);
    if (used >= a_u32Size || length >= a_u32Size - used) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "SStrCat failed...<%s>", a_szSrc);
        return;
    }
    std::memmove(a_szDst + used, a_szSrc, length + 1);
}

namespace {

// Formats into the destination; -1 (destination emptied) when the result does
// not fit or cannot be formatted.
int FormatBounded(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, va_list a_args) {
    int n = std::vsnprintf(a_szDst, a_u32Size, a_szFormat, a_args);
    if (n < 0 || static_cast<uint32_t>(n) >= a_u32Size) {
        a_szDst[0] = '\0';
        return -1;
    }
    return n;
}

}  // namespace

int SStrVprintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, va_list a_args) {
    if (!a_szDst || a_u32Size == 0 || !a_szFormat) {
        OSLOG(OS_LOG_ASSERT, "SStrVprintf failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szFormat));
        return -1;
    }
    int n = FormatBounded(a_szDst, a_u32Size, a_szFormat, a_args);
    if (n < 0) OSLOG(OS_LOG_ASSERT, "SStrVprintf failed...<%s>", a_szFormat);
    return n;
}

int SStrPrintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) {
    if (!a_szDst || a_u32Size == 0 || !a_szFormat) {
        OSLOG(OS_LOG_ASSERT, "SStrPrintf failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szFormat));
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    int n = FormatBounded(a_szDst, a_u32Size, a_szFormat, args);
    va_end(args);
    if (n < 0) {
        OSLOG(OS_LOG_ASSERT, "SStrPrintf failed...<%s>", a_szFormat);
        return -1;
    }
    osplat::SetLastError(0);
    return n;
}

int SStrCatf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) {
    if (!a_szDst || a_u32Size == 0 || !a_szFormat) {
        OSLOG(OS_LOG_ASSERT, "SStrCatf failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szFormat));
        return -1;
    }
    size_t used = strnlen(a_szDst, a_u32Size);
    if (used >= a_u32Size) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "SStrCatf failed...<%s>", a_szFormat);
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    int n = FormatBounded(a_szDst + used, static_cast<uint32_t>(a_u32Size - used), a_szFormat, args);
    va_end(args);
    if (n < 0) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "SStrCatf failed...<%s>", a_szFormat);
        return -1;
    }
    return static_cast<int>(used) + n;
}

const char* StrNstr(const char* a_szText, const char* a_szPattern, size_t a_sizeLimit) {
    if (!a_szText || !a_szPattern) {
        OSLOG(OS_LOG_ASSERT, "StrNstr failed...%p %p", static_cast<const void*>(a_szText),
              static_cast<const void*>(a_szPattern));
        return nullptr;
    }
    if (!*a_szPattern) return (!*a_szText && a_sizeLimit) ? a_szText : nullptr;
    size_t patternLength = std::strlen(a_szPattern);
    for (size_t i = 0; i < a_sizeLimit && a_szText[i]; ++i) {
        if (i + patternLength > a_sizeLimit) break;
        if (std::strncmp(a_szText + i, a_szPattern, patternLength) == 0) return a_szText + i;
    }
    return nullptr;
}
