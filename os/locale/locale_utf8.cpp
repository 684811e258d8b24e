// The two UTF-8 conversions the locale object also offers as members. They sit
// here, below the string service, so that the object can reach them.
#define OS_LOG_UNIT "os_convert"  // the unit name their log lines have always carried
#include <cstring>
#include <string>

#include "os/locale/locale.h"
#include "os/log/log.h"
#include "os/platform/utf16.h"

namespace {

const char* Shown(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

}  // namespace

int32_t CopyStringFromUtf8(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc) {
    // A room of 0 fails: the system would only measure and report success.
    size_t room = a_u32Size > 0 ? a_u32Size - 1 : 0;
    size_t written = 0;
    if (a_szSrc && a_wszDst && room > 0) written = osplat::Utf8ToUtf16(a_szSrc, std::strlen(a_szSrc) + 1, a_wszDst, room);
    if (written == 0 || written > room) {
        if (a_wszDst && a_u32Size > 0) a_wszDst[0] = u'\0';
        OSLOG(OS_LOG_ASSERT, "CopyStringFromUtf8 failed <%s>", Shown(a_szSrc));
        return 0;
    }
    return static_cast<int32_t>(written);
}

int32_t CopyUtf8FromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc, int32_t a_i32Count) {
    size_t room = a_u32Size > 0 ? a_u32Size - 1 : 0;
    size_t written = 0;
    bool ok = a_szDst && a_wszSrc && a_i32Count >= -1 && a_i32Count != 0 && room > 0;
    if (ok) {
        size_t count = a_i32Count == -1 ? std::char_traits<char16_t>::length(a_wszSrc) + 1
                                        : static_cast<size_t>(a_i32Count);
        written = osplat::Utf16ToUtf8(a_wszSrc, count, a_szDst, room);
        ok = written > 0 && written <= room;
    }
    if (!ok) {
        if (a_szDst && a_u32Size > 0) a_szDst[0] = '\0';
        OSLOG(OS_LOG_ASSERT, "WideCharToMultiByte failed...");
        return 0;
    }
    // An explicit count converts no terminator; the room kept back holds one.
    a_szDst[written] = '\0';
    return static_cast<int32_t>(written);
}
