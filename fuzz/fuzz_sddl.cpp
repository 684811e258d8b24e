// The Linux reader of access-template texts over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/platform/security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    std::string text(reinterpret_cast<const char*>(a_data), a_size);
    void* descriptor = nullptr;
    if (osplat::SecurityDescriptorFromText(text.c_str(), &descriptor)) osplat::SecurityDescriptorFree(descriptor);
    return 0;
}
