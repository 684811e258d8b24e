// UTF-8 <-> UTF-16, shared by both back ends and the conversion service. Invalid input becomes
// U+FFFD rather than being dropped silently.
#pragma once
#include <string>

namespace osplat {

std::u16string Utf8ToUtf16(const std::string& a_text);
std::string Utf16ToUtf8(const std::u16string& a_text);

}  // namespace osplat
