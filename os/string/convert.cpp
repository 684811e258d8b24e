#define OS_LOG_UNIT "os_convert"  // the unit name its log lines have always carried
#include "os/string/convert.h"

#include <cstring>
#include <string>

#include "os/include/spinlock.h"
#include "os/locale/locale.h"
#include "os/log/log.h"
#include "os/platform/codepage.h"
#include "os/platform/utf16.h"

namespace {

constexpr size_t OS_CONVERT_BUFFER_CHARS = 8192;

// The two-step converters share these; each buffer has its own lock.
char16_t s_wszAnsiToUtf8[OS_CONVERT_BUFFER_CHARS];
char16_t s_wszUtf8ToAnsi[OS_CONVERT_BUFFER_CHARS];
OsSpinLockWord s_lockAnsiToUtf8{0};
OsSpinLockWord s_lockUtf8ToAnsi{0};

const char* Shown(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

// A wide text for a message, as UTF-8, so it prints the same everywhere.
std::string Shown(const char16_t* a_wsz) {
    if (!a_wsz) return "(null)";
    return osplat::Utf16ToUtf8(std::u16string(a_wsz));
}

size_t WideLength(const char16_t* a_wsz) { return std::char_traits<char16_t>::length(a_wsz); }

// One conversion into a_sizeDst units. A room of 0 fails: the system would only measure and
// report success with nothing written.
bool ToWide(uint32_t a_u32CodePage, const char* a_pSrc, size_t a_sizeSrc, char16_t* a_pDst, size_t a_sizeDst,
            size_t& a_sizeOut) {
    a_sizeOut = 0;
    if (a_sizeDst == 0) return false;
    if (a_u32CodePage == osplat::CODEPAGE_UTF8) {
        // The shared converter straight into the destination, in one pass.
        a_sizeOut = osplat::Utf8ToUtf16(a_pSrc, a_sizeSrc, a_pDst, a_sizeDst);
        return a_sizeOut > 0 && a_sizeOut <= a_sizeDst;
    }
    return osplat::CodePageToUtf16(a_u32CodePage, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut) && a_sizeOut > 0;
}

bool FromWide(uint32_t a_u32CodePage, const char16_t* a_pSrc, size_t a_sizeSrc, char* a_pDst, size_t a_sizeDst,
              size_t& a_sizeOut) {
    a_sizeOut = 0;
    if (a_sizeDst == 0) return false;
    if (a_u32CodePage == osplat::CODEPAGE_UTF8) {
        a_sizeOut = osplat::Utf16ToUtf8(a_pSrc, a_sizeSrc, a_pDst, a_sizeDst);
        return a_sizeOut > 0 && a_sizeOut <= a_sizeDst;
    }
    return osplat::Utf16ToCodePage(a_u32CodePage, a_pSrc, a_sizeSrc, a_pDst, a_sizeDst, a_sizeOut) && a_sizeOut > 0;
}

// Whole-text conversions into a terminated destination; false (destination emptied) on failure.
bool NarrowToWide(uint32_t a_u32CodePage, const char* a_szSrc, char16_t* a_wszDst, uint32_t a_u32Size,
                  size_t a_sizeRoom, int32_t& a_i32Result) {
    a_i32Result = 0;
    if (!a_szSrc || !a_wszDst) return false;
    size_t written = 0;
    if (!ToWide(a_u32CodePage, a_szSrc, std::strlen(a_szSrc) + 1, a_wszDst, a_sizeRoom, written)) {
        if (a_u32Size > 0) a_wszDst[0] = u'\0';
        return false;
    }
    a_i32Result = static_cast<int32_t>(written);
    return true;
}

bool WideToNarrow(uint32_t a_u32CodePage, const char16_t* a_wszSrc, char* a_szDst, uint32_t a_u32Size,
                  size_t a_sizeRoom, int32_t& a_i32Result) {
    a_i32Result = 0;
    if (!a_wszSrc || !a_szDst) return false;
    size_t written = 0;
    if (!FromWide(a_u32CodePage, a_wszSrc, WideLength(a_wszSrc) + 1, a_szDst, a_sizeRoom, written)) {
        if (a_u32Size > 0) a_szDst[0] = '\0';
        return false;
    }
    a_i32Result = static_cast<int32_t>(written);
    return true;
}

}  // namespace

uint32_t OsConvertCodePage() { return g_poslocale ? g_poslocale->GetCodePage() : OS_LOCALE_DEFAULT_CODEPAGE; }

int32_t CopyUnicodeFromString(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc) {
    int32_t result = 0;
    if (!NarrowToWide(OsConvertCodePage(), a_szSrc, a_wszDst, a_u32Size, a_u32Size, result))
        OSLOG(OS_LOG_ERROR, "CopyUnicodeFromString failed <%s>", Shown(a_szSrc));
    return result;
}

int32_t CopyStringFromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc) {
    int32_t result = 0;
    if (!WideToNarrow(OsConvertCodePage(), a_wszSrc, a_szDst, a_u32Size, a_u32Size, result))
        OSLOG(OS_LOG_ERROR, "CopyStringFromUnicode failed <%s>", Shown(a_wszSrc).c_str());
    return result;
}

int32_t CopyMultibyteFromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc) {
    int32_t result = 0;
    size_t room = a_u32Size > 0 ? a_u32Size - 1 : 0;
    if (!WideToNarrow(OsConvertCodePage(), a_wszSrc, a_szDst, a_u32Size, room, result))
        OSLOG(OS_LOG_ASSERT, "CopyMultibyteFromUnicode failed <%s>", Shown(a_wszSrc).c_str());
    return result;
}

int32_t CopyUnicodeFromMultibyte(char16_t* a_wszDst, uint32_t a_u32SizeInBytes, const char* a_szSrc) {
    int32_t result = 0;
    size_t room = a_u32SizeInBytes / 2;
    if (!NarrowToWide(OsConvertCodePage(), a_szSrc, a_wszDst, static_cast<uint32_t>(room), room, result))
        OSLOG(OS_LOG_ASSERT, "CopyUnicodeFromMultibyte failed <%s>", Shown(a_szSrc));
    return result;
}

int32_t CopyUtf8FromAnsi(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (a_szSrc && !*a_szSrc) {
        if (a_szDst && a_u32Size > 0) a_szDst[0] = '\0';
        return 0;
    }
    size_t room = a_u32Size > 0 ? a_u32Size - 1 : 0;
    int32_t result = 0;
    bool ok = false;
    if (a_szSrc && a_szDst) {
        OsSpinLockAcquire(&s_lockAnsiToUtf8);
        std::memset(s_wszAnsiToUtf8, 0, sizeof(s_wszAnsiToUtf8));
        size_t wideRoom = room < OS_CONVERT_BUFFER_CHARS ? room : OS_CONVERT_BUFFER_CHARS;
        size_t written = 0;
        ok = ToWide(OsConvertCodePage(), a_szSrc, std::strlen(a_szSrc) + 1, s_wszAnsiToUtf8, wideRoom, written) &&
             FromWide(osplat::CODEPAGE_UTF8, s_wszAnsiToUtf8, WideLength(s_wszAnsiToUtf8) + 1, a_szDst, room, written);
        result = static_cast<int32_t>(written);
        OsSpinLockRelease(&s_lockAnsiToUtf8);
    }
    if (!ok) {
        if (a_szDst && a_u32Size > 0) a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "WideCharToMultiByte overflow...<%s>", Shown(a_szSrc));
        return 0;
    }
    return result;
}

int32_t CopyAnsiFromUtf8(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    if (a_szSrc && !*a_szSrc) {
        if (a_szDst && a_u32Size > 0) a_szDst[0] = '\0';
        return 0;
    }
    size_t room = a_u32Size > 0 ? a_u32Size - 1 : 0;
    int32_t result = 0;
    bool ok = false;
    if (a_szSrc && a_szDst) {
        OsSpinLockAcquire(&s_lockUtf8ToAnsi);
        std::memset(s_wszUtf8ToAnsi, 0, sizeof(s_wszUtf8ToAnsi));
        size_t written = 0;
        ok = ToWide(osplat::CODEPAGE_UTF8, a_szSrc, std::strlen(a_szSrc) + 1, s_wszUtf8ToAnsi,
                    OS_CONVERT_BUFFER_CHARS - 1, written) &&
             FromWide(OsConvertCodePage(), s_wszUtf8ToAnsi, WideLength(s_wszUtf8ToAnsi) + 1, a_szDst, room, written);
        result = static_cast<int32_t>(written);
        OsSpinLockRelease(&s_lockUtf8ToAnsi);
    }
    if (!ok) {
        if (a_szDst && a_u32Size > 0) a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "MultiByteToWideChar overflow...<%s>", Shown(a_szSrc));
        return 0;
    }
    return result;
}

int32_t Utf8WideLength(const char* a_szSrc) {
    if (!a_szSrc) {
        OSLOG(OS_LOG_ASSERT, "MultiByteToWideChar failed <%s>", Shown(a_szSrc));
        return 0;
    }
    if (!*a_szSrc) return 0;
    size_t units = osplat::Utf8ToUtf16(a_szSrc, std::strlen(a_szSrc), nullptr, 0);
    return static_cast<int32_t>(units);
}
