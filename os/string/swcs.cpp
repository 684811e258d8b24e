// The wide (UTF-16) members of the bounded string family.
#define OS_LOG_UNIT "os_swcs"  // the unit name its log lines have always carried
#include <cstdio>
#include <string>

#include "os/log/log.h"
#include "os/platform/utf16.h"
#include "os/string/sstr.h"
#include "os/string/sstr_bounded.h"

using ossstr::EBounded;

namespace {

// At most a_sizeCount units of a wide text as UTF-8, so messages print alike everywhere.
std::string Shown(const char16_t* a_wsz, size_t a_sizeCount = SIZE_MAX) {
    return osplat::Utf16ToUtf8(std::u16string(a_wsz, ossstr::Nlen(a_wsz, a_sizeCount)));
}

}  // namespace

void SWcsCpy(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc) {
    if (!a_wszDst || a_u32Size == 0 || !a_wszSrc) {
        OSLOG(OS_LOG_ASSERT, "SWcsCpy failed...%p %u %p", static_cast<void*>(a_wszDst), a_u32Size,
              static_cast<const void*>(a_wszSrc));
        return;
    }
    if (ossstr::Copy(a_wszDst, a_u32Size, a_wszSrc, SIZE_MAX, false) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SWcsCpy failed...<%s>", Shown(a_wszSrc).c_str());
}

void SWcsNcpy(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc, uint32_t a_u32Count) {
    if (!a_wszDst || a_u32Size == 0 || !a_wszSrc || a_u32Count == 0) {
        OSLOG(OS_LOG_ASSERT, "SWcsNcpy failed...%p %u %p %u", static_cast<void*>(a_wszDst), a_u32Size,
              static_cast<const void*>(a_wszSrc), a_u32Count);
        return;
    }
    bool truncate = a_u32Count == OS_SSTR_TRUNCATE;
    size_t count = truncate ? SIZE_MAX : a_u32Count;
    if (ossstr::Copy(a_wszDst, a_u32Size, a_wszSrc, count, truncate) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SWcsNcpy failed...<%s>", Shown(a_wszSrc, count).c_str());
}

void SWcsCat(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc) {
    if (!a_wszDst || a_u32Size == 0 || !a_wszSrc) {
        OSLOG(OS_LOG_ASSERT, "SWcsCat failed...%p %u %p", static_cast<void*>(a_wszDst), a_u32Size,
              static_cast<const void*>(a_wszSrc));
        return;
    }
    if (ossstr::Append(a_wszDst, a_u32Size, a_wszSrc, SIZE_MAX, false) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SWcsCat failed...<%s>", Shown(a_wszSrc).c_str());
}

void SWcsNcat(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszSrc, uint32_t a_u32Count) {
    if (!a_wszDst || a_u32Size == 0 || !a_wszSrc) {
        OSLOG(OS_LOG_ASSERT, "SWcsNcat failed...%p %u %p %u", static_cast<void*>(a_wszDst), a_u32Size,
              static_cast<const void*>(a_wszSrc), a_u32Count);
        return;
    }
    bool truncate = a_u32Count == OS_SSTR_TRUNCATE;
    size_t count = truncate ? SIZE_MAX : a_u32Count;
    if (ossstr::Append(a_wszDst, a_u32Size, a_wszSrc, count, truncate) != EBounded::Done)
        OSLOG(OS_LOG_ASSERT, "SWcsNcat failed...<%s>", Shown(a_wszSrc, count).c_str());
}

int SWcsPrintf(char16_t* a_wszDst, uint32_t a_u32Size, const char16_t* a_wszFormat, ...) {
    if (!a_wszDst || a_u32Size == 0 || !a_wszFormat) {
        OSLOG(OS_LOG_ASSERT, "SWcsPrintf failed...%p %u %p", static_cast<void*>(a_wszDst), a_u32Size,
              static_cast<const void*>(a_wszFormat));
        return -1;
    }
    std::string format = Shown(a_wszFormat);
    va_list args;
    va_start(args, a_wszFormat);
    va_list measure;
    va_copy(measure, args);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int n = std::vsnprintf(nullptr, 0, format.c_str(), measure);
    va_end(measure);
    std::string text;
    if (n >= 0) {
        text.resize(static_cast<size_t>(n) + 1);
        n = std::vsnprintf(text.data(), text.size(), format.c_str(), args);
    }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    va_end(args);
    size_t units = 0;
    if (n >= 0) {
        text.resize(static_cast<size_t>(n));
        units = osplat::Utf8ToUtf16(text.data(), text.size(), nullptr, 0);
    }
    if (n < 0 || units >= a_u32Size) {
        a_wszDst[0] = u'\0';
        OSLOG(OS_LOG_ASSERT, "SWcsPrintf failed...<%s>", format.c_str());
        return -1;
    }
    osplat::Utf8ToUtf16(text.data(), text.size(), a_wszDst, units);
    a_wszDst[units] = u'\0';
    return static_cast<int>(units);
}

char16_t* SWcsTok(char16_t* a_wszText, const char16_t* a_wszDelimiters, char16_t** a_pwszContext) {
    if (!a_wszDelimiters || !a_pwszContext) return nullptr;
    char16_t* p = a_wszText ? a_wszText : *a_pwszContext;
    if (!p) return nullptr;
    auto isDelimiter = [a_wszDelimiters](char16_t a_c) {
        for (const char16_t* d = a_wszDelimiters; *d; ++d)
            if (*d == a_c) return true;
        return false;
    };
    while (*p && isDelimiter(*p)) ++p;
    if (!*p) {
        *a_pwszContext = p;
        return nullptr;
    }
    char16_t* token = p;
    while (*p && !isDelimiter(*p)) ++p;
    if (*p) *p++ = u'\0';
    *a_pwszContext = p;
    return token;
}
