// Feeds arbitrary bytes to the UTF-8/UTF-16 decoders, the code-page decoders of the platform
// and the layer's conversion functions, and checks that what they report agrees with what they
// wrote. The first byte picks the capacity and the code page; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/platform/codepage.h"
#include "os/platform/utf16.h"
#include "os/string/convert.h"

namespace {

const uint32_t kCodePages[] = {1252, 932, 936, 949, 950, 28591, 20127, 65001};

void Check(bool a_condition) {
    if (!a_condition) std::abort();
}

void Utf8Properties(const char* a_pText, size_t a_sizeText) {
    size_t units = osplat::Utf8ToUtf16(a_pText, a_sizeText, nullptr, 0);
    Check(units <= a_sizeText);
    std::vector<char16_t> wide(units + 1, u'#');
    Check(osplat::Utf8ToUtf16(a_pText, a_sizeText, wide.data(), units) == units);
    Check(wide[units] == u'#');
    // What the decoder produced is well formed: it survives a second round unchanged.
    std::string utf8 = osplat::Utf16ToUtf8(std::u16string(wide.data(), units));
    Check(osplat::Utf8ToUtf16(utf8) == std::u16string(wide.data(), units));
    // A short destination is never written past.
    if (units > 1) {
        std::vector<char16_t> shortBuffer(units / 2 + 1, u'#');
        osplat::Utf8ToUtf16(a_pText, a_sizeText, shortBuffer.data(), units / 2);
        Check(shortBuffer[units / 2] == u'#');
    }
}

void Utf16Properties(const uint8_t* a_pData, size_t a_sizeData) {
    std::u16string wide(a_sizeData / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), a_pData, wide.size() * 2);
    size_t bytes = osplat::Utf16ToUtf8(wide.data(), wide.size(), nullptr, 0);
    Check(bytes <= wide.size() * 3);
    std::string utf8 = osplat::Utf16ToUtf8(wide);
    Check(utf8.size() == bytes);
    std::u16string back = osplat::Utf8ToUtf16(utf8);
    Check(osplat::Utf16ToUtf8(back) == utf8);
}

void CodePageProperties(uint32_t a_u32CodePage, const char* a_pText, size_t a_sizeText) {
    size_t needed = 0;
    if (!osplat::CodePageToUtf16(a_u32CodePage, a_pText, a_sizeText, nullptr, 0, needed)) return;
    std::vector<char16_t> wide(needed + 1, u'#');
    size_t written = 0;
    if (needed > 0) {
        Check(osplat::CodePageToUtf16(a_u32CodePage, a_pText, a_sizeText, wide.data(), needed, written));
        Check(written == needed);
    }
    Check(wide[needed] == u'#');
    size_t narrowNeeded = 0;
    if (!osplat::Utf16ToCodePage(a_u32CodePage, wide.data(), needed, nullptr, 0, narrowNeeded)) return;
    std::vector<char> narrow(narrowNeeded + 1, '#');
    if (narrowNeeded > 0) {
        Check(osplat::Utf16ToCodePage(a_u32CodePage, wide.data(), needed, narrow.data(), narrowNeeded, written));
        Check(written == narrowNeeded);
    }
    Check(narrow[narrowNeeded] == '#');
}

void LayerProperties(uint32_t a_u32Size, const std::string& a_text) {
    std::vector<char16_t> wide(a_u32Size + 1, u'#');
    std::vector<char> narrow(a_u32Size + 1, '#');
    int32_t n = CopyStringFromUtf8(wide.data(), a_u32Size, a_text.c_str());
    Check(n >= 0 && static_cast<uint32_t>(n) < a_u32Size + (a_u32Size == 0));
    Check(wide[a_u32Size] == u'#');
    if (n > 0) Check(wide[static_cast<size_t>(n) - 1] == u'\0');
    n = CopyUtf8FromAnsi(narrow.data(), a_u32Size, a_text.c_str());
    Check(narrow[a_u32Size] == '#');
    if (n > 0) Check(narrow[static_cast<size_t>(n) - 1] == '\0');
    n = CopyAnsiFromUtf8(narrow.data(), a_u32Size, a_text.c_str());
    Check(narrow[a_u32Size] == '#');
    n = CopyUnicodeFromMultibyte(wide.data(), a_u32Size * 2, a_text.c_str());
    Check(wide[a_u32Size] == u'#');
    std::u16string units = osplat::Utf8ToUtf16(a_text);
    int32_t count = static_cast<int32_t>(units.size() / 2);
    n = CopyUtf8FromUnicode(narrow.data(), a_u32Size, units.c_str(), count == 0 ? -1 : count);
    Check(narrow[a_u32Size] == '#');
    if (a_u32Size > 0) Check(std::memchr(narrow.data(), 0, a_u32Size) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizeData) {
    if (a_sizeData == 0) return 0;
    uint8_t selector = a_pData[0];
    const char* text = reinterpret_cast<const char*>(a_pData + 1);
    size_t size = a_sizeData - 1;
    Utf8Properties(text, size);
    Utf16Properties(a_pData + 1, size);
    CodePageProperties(kCodePages[selector % (sizeof(kCodePages) / sizeof(kCodePages[0]))], text, size);
    // The layer's functions read up to a terminator.
    std::string terminated(text, strnlen(text, size));
    LayerProperties(selector >> 3, terminated);
    return 0;
}
