#include "os/xml/xml.h"

#include <cstring>

#include "os/string/sstr.h"

namespace {
constexpr char kCdataOpen[] = "<![CDATA[";
constexpr char kCdataClose[] = "]]>";
constexpr size_t kCdataOpenLength = sizeof(kCdataOpen) - 1;
constexpr size_t kCdataCloseLength = sizeof(kCdataClose) - 1;
}  // namespace

void XmlGetTagText(const char* a_szText, const char* a_szOpen, const char* a_szClose, char* a_szOut,
                   size_t a_sizeOut) {
    if (!a_szOut || a_sizeOut == 0) return;
    a_szOut[0] = '\0';
    if (!a_szText || !a_szOpen || !a_szClose || !*a_szOpen || !*a_szClose) return;

    const char* open = std::strstr(a_szText, a_szOpen);
    if (!open) return;
    const char* begin = open + std::strlen(a_szOpen);
    const char* end = std::strstr(begin, a_szClose);
    if (!end) return;

    size_t length = static_cast<size_t>(end - begin);
    if (length >= kCdataOpenLength + kCdataCloseLength && std::strncmp(begin, kCdataOpen, kCdataOpenLength) == 0 &&
        std::strncmp(end - kCdataCloseLength, kCdataClose, kCdataCloseLength) == 0) {
        begin += kCdataOpenLength;
        length -= kCdataOpenLength + kCdataCloseLength;
    }
    if (length == 0) return;
    if (length > a_sizeOut - 1) length = a_sizeOut - 1;
    std::memcpy(a_szOut, begin, length);
    a_szOut[length] = '\0';
}

bool XmlContains(const char* a_szText, const char* a_szNeedle, int a_iLimit) {
    if (!a_szText || !a_szNeedle) return false;
    if (a_iLimit < 0) return std::strstr(a_szText, a_szNeedle) != nullptr;
    return StrNstr(a_szText, a_szNeedle, static_cast<size_t>(a_iLimit)) != nullptr;
}

bool XmlContainsBoth(const char* a_szText, const char* a_szFirst, const char* a_szSecond, int a_iLimit) {
    return XmlContains(a_szText, a_szFirst, a_iLimit) && XmlContains(a_szText, a_szSecond, a_iLimit);
}
