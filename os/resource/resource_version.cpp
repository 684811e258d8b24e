
#include <cstdio>
#include <cstring>
#include <string>

#include "os/log/log.h"
#include "os/platform/process.h"
#include "os/resource/resource.h"

bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low) {
    if (a_pu32High) *a_pu32High = 0;
    if (a_pu32Low) *a_pu32Low = 0;
    std::string path;
    if (!osplat::ModulePath(path) || path.empty()) return false;
    COsResource osresource;
    if (osresource.Load(path.c_str(), "VERSION", OS_RESOURCE_RAWDATA) != EOSSTS_SUCCESS) return false;
    const char* text = static_cast<const char*>(osresource.GetData());
    unsigned parts[4] = {};
    int count = 0;
    if (text && *text) count = std::sscanf(text, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (count != 4) return false;
    if (a_pu32High) *a_pu32High = (parts[0] << 16) | (parts[1] & 0xFFFF);
    if (a_pu32Low) *a_pu32Low = (parts[2] << 16) | (parts[3] & 0xFFFF);
    return true;
}

bool ResourceLoadLocal(const char* a_szName, void* a_pvBuffer, uint32_t a_u32Capacity, uint32_t* a_pu32Size) {
    if (a_pu32Size) *a_pu32Size = 0;
    if (!a_szName) return false;
    COsResource osresource;
    if (osresource.Load(OS_RESOURCE_LOCAL, a_szName, OS_RESOURCE_RAWDATA) != EOSSTS_SUCCESS) return false;
    uint32_t size = osresource.GetSize();
    const void* data = osresource.GetData();
    if (a_pvBuffer && data) std::memcpy(a_pvBuffer, data, size < a_u32Capacity ? size : a_u32Capacity);
    if (a_pu32Size) *a_pu32Size = size;
    return true;
}

const char* GetPackageVersion() {
    // Read once: the module's resource does not change while it runs, and
    // the log must not be suspended for it (that would drop other threads'
    // lines and could undo another caller's suspension). When the log header
    // asks, its thread's slot is busy, so the resource service's own lines
    // are dropped there anyway.
    struct Package {
        char sz[32] = {};
        bool bFound = false;
        Package() {
            uint32_t size = 0;
            bFound = ResourceLoadLocal("VERSION", sz, sizeof(sz) - 1, &size);
        }
    };
    static const Package s_package;
    return s_package.bFound ? s_package.sz : nullptr;
}
