// Tag extraction over arbitrary documents and tags, with small outputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/services/services_state.h"
#include "os/xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size < 2) return 0;
    // First byte: output capacity; second: where the tags end.
    size_t capacity = a_data[0] % 64 + 1;
    size_t split = 2 + (a_size > 2 ? a_data[1] % (a_size - 2 + 1) : 0);
    std::string tags(reinterpret_cast<const char*>(a_data + 2), split - 2);
    std::string text(reinterpret_cast<const char*>(a_data + split), a_size - split);
    size_t middle = tags.size() / 2;
    std::string open = tags.substr(0, middle), close = tags.substr(middle);
    std::string out(capacity, '\0');
    XmlGetTagText(text.c_str(), open.c_str(), close.c_str(), out.data(), capacity);
    XmlGetTagText(text.c_str(), "<logfile>", "</logfile>", out.data(), capacity);
    OsServicesCleanValue(out.data());
    XmlContainsBoth(text.c_str(), open.c_str(), close.c_str(), static_cast<int>(a_data[0]) - 128);
    return 0;
}
