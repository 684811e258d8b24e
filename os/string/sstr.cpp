#define OS_LOG_UNIT "os_sstr"  // the unit name its log lines have always carried
#include "os/string/sstr.h"

#include <cstdio>
#include <cstring>

#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/string/sstr_bounded.h"

using ossstr::EBounded;

void SStrCpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "SStrCpy failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc));
        return;
    }
    if (ossstr::Copy(a_szDst, a_u32Size, a_szSrc, SIZE_MAX, false) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SStrCpy failed...<%s>", a_szSrc);
}

void SStrNcpy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc || a_u32Count == 0) {
        OSLOG(OS_LOG_ASSERT, "SStrNcpy failed...%p %u %p %u", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc), a_u32Count);
        return;
    }
    bool truncate = a_u32Count == OS_SSTR_TRUNCATE;
    size_t count = truncate ? SIZE_MAX : a_u32Count;
    if (ossstr::Copy(a_szDst, a_u32Size, a_szSrc, count, truncate) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SStrNcpy failed...<%.*s>", ossstr::Shown(a_szSrc, count), a_szSrc);
}

void SStrCat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "SStrCat failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szSrc));
        return;
    }
    if (ossstr::Append(a_szDst, a_u32Size, a_szSrc, SIZE_MAX, false) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SStrCat failed...<%s>", a_szSrc);
}

void SStrNcat(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc, uint32_t a_u32Count) {
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) {
        // The capacity is shown as an address: that is how this message has always read.
        OSLOG(OS_LOG_ASSERT, "SStrNcat failed...%p %p %p %u", static_cast<void*>(a_szDst),
              reinterpret_cast<void*>(static_cast<uintptr_t>(a_u32Size)), static_cast<const void*>(a_szSrc),
              a_u32Count);
        return;
    }
    bool truncate = a_u32Count == OS_SSTR_TRUNCATE;
    size_t count = truncate ? SIZE_MAX : a_u32Count;
    if (ossstr::Append(a_szDst, a_u32Size, a_szSrc, count, truncate) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SStrNcat failed...<%.*s>", ossstr::Shown(a_szSrc, count), a_szSrc);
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

int SMbsPrintf(char* a_szDst, uint32_t a_u32Size, const char* a_szFormat, ...) {
    if (!a_szDst || a_u32Size == 0 || !a_szFormat) {
        OSLOG(OS_LOG_ASSERT, "SMbsPrintf failed...%p %u %p", static_cast<void*>(a_szDst), a_u32Size,
              static_cast<const void*>(a_szFormat));
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    int n = FormatBounded(a_szDst, a_u32Size, a_szFormat, args);
    va_end(args);
    if (n < 0) OSLOG(OS_LOG_ASSERT, "SMbsPrintf failed...<%s>", a_szFormat);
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

namespace {

template <typename S, typename U>
char* FromNum(const char* a_szName, S a_value, char* a_szDst, uint32_t a_u32Size, int a_iRadix) {
    if (!a_szDst || a_u32Size == 0) {
        OSLOG(OS_LOG_ASSERT, "%s failed...%p %u", a_szName, static_cast<void*>(a_szDst), a_u32Size);
        return nullptr;
    }
    char digits[72];
    size_t n = 0;
    bool fits = a_iRadix >= 2 && a_iRadix <= 36;
    if (fits) {
        bool negative = a_iRadix == 10 && a_value < 0;
        U value = negative ? U(0) - static_cast<U>(a_value) : static_cast<U>(a_value);
        do {
            digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % static_cast<U>(a_iRadix)];
            value /= static_cast<U>(a_iRadix);
        } while (value);
        if (negative) digits[n++] = '-';
        fits = n < a_u32Size;
    }
    if (!fits) {
        a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "%s failed...<%s>", a_szName, a_szDst);
        return a_szDst;
    }
    for (size_t i = 0; i < n; ++i) a_szDst[i] = digits[n - 1 - i];
    a_szDst[n] = '\0';
    return a_szDst;
}

}  // namespace

char* SStrFromNum(int32_t a_i32Value, char* a_szDst, uint32_t a_u32Size, int a_iRadix) {
    return FromNum<int32_t, uint32_t>("SStrFromNum", a_i32Value, a_szDst, a_u32Size, a_iRadix);
}

char* SStrFromNum64(int64_t a_i64Value, char* a_szDst, uint32_t a_u32Size, int a_iRadix) {
    return FromNum<int64_t, uint64_t>("SStrFromNum64", a_i64Value, a_szDst, a_u32Size, a_iRadix);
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
