// Feeds arbitrary text to the string functions that scan their input: wildcard matching,
// tokens, trimming, bounded search, hexadecimal numbers and versions. The first byte picks a
// capacity; the rest is split at its first zero byte into two texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/string/sstr.h"

namespace {

void Check(bool a_condition) {
    if (!a_condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_sizeData) {
    if (a_sizeData == 0) return 0;
    uint32_t size = a_pData[0];
    std::string all(reinterpret_cast<const char*>(a_pData + 1), a_sizeData - 1);
    size_t split = all.find('\0');
    std::string first = all.substr(0, split);
    std::string second = split == std::string::npos ? std::string() : all.substr(split + 1);
    second = second.substr(0, second.find('\0'));

    // A text always matches itself once its wildcards are escaped by themselves.
    int self = StrMatchWildcard(first.c_str(), first.c_str());
    if (first.find_first_of("*?") == std::string::npos) Check(self == 0);
    StrMatchWildcard(first.c_str(), second.c_str());

    std::vector<char> text(first.begin(), first.end());
    text.push_back('\0');
    char* context = nullptr;
    size_t tokens = 0;
    for (char* token = SStrTok(text.data(), second.c_str(), &context); token;
         token = SStrTok(nullptr, second.c_str(), &context)) {
        Check(token >= text.data() && token < text.data() + text.size());
        ++tokens;
    }
    Check(tokens <= first.size());

    std::vector<char> dst(size + 1, '#');
    SStrTrim(dst.data(), size, first.c_str());
    Check(dst[size] == '#');
    SStrCpy(dst.data(), size, first.c_str());
    SStrNcat(dst.data(), size, second.c_str(), size / 2);
    Check(dst[size] == '#');
    SStrVersion(dst.data(), size, first.c_str());
    Check(dst[size] == '#');

    const char* found = StrNstr(first.c_str(), second.c_str(), size);
    if (found) Check(found >= first.c_str() && found + second.size() <= first.c_str() + size);
    StrHexToNum64(first.c_str());
    StrNhexToNum(first.c_str(), size);
    SStrLen(first.c_str(), static_cast<uint32_t>(first.size()));
    return 0;
}
