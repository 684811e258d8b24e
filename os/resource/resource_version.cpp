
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
    static char s_szPackageVersion[32];
    // The resource service's own lines must not land in the log header that
    // asks for this.
    int32_t previous = g_poslog ? g_poslog->Suspend(1) : 0;
    char buffer[sizeof(s_szPackageVersion)] = {};
    uint32_t size = 0;
    bool found = ResourceLoadLocal("VERSION", buffer, sizeof(buffer) - 1, &size);
    if (g_poslog) g_poslog->Suspend(previous);
    if (!found) return nullptr;
    std::memcpy(s_szPackageVersion, buffer, sizeof(buffer));
    return s_szPackageVersion;
}
