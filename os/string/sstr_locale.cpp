// The language service's string copy, built on the bounded copy (the
// language table sits below the string service, so the copy lives here).
#include <cstring>

#include "os/string/sstr.h"

uint32_t CopyLocaleString(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc) {
    SStrCpy(a_szDst, a_u32Size, a_szSrc);
    // A failed copy (logged by SStrCpy) copied nothing: 0, never 1.
    if (!a_szDst || a_u32Size == 0 || !a_szSrc) return 0;
    size_t length = std::strlen(a_szSrc);
    return length < a_u32Size ? static_cast<uint32_t>(length + 1) : 0;
}
