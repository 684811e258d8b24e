// The implementation behind COsResource, shared by its source files.
#pragma once
#include <cstdint>

#include "os/include/types.h"

namespace osplat {
struct ResModule;
}

class COsResourceImpl {
public:
    ~COsResourceImpl();

    EOSSTS Load(const char* a_szModule, const char* a_szResourceName, int32_t a_i32Type);
    void Unload();
    EOSSTS FindFirst(const char* a_szModule, char* a_szName, uint32_t a_u32Size);
    EOSSTS FindNext(char* a_szName, uint32_t a_u32Size);
    void FindClose();
    EOSSTS UpdateSystem(const char* a_szFilename, const char* a_szResourceName, uint32_t a_u32Size,
                        const void* a_pvData);
    EOSSTS UpdateAppend(const char* a_szFilename, const char* a_szResourceName, uint32_t a_u32Size,
                        const void* a_pvData);

    const void* m_pvData = nullptr;       // loaded bytes or m_szVersion; "in use" when set
    uint32_t m_u32Size = 0;
    char* m_pszNameList = nullptr;        // OS_RESOURCE_NAMELIST_SIZE bytes once FindFirst ran
    char* m_pszCursor = nullptr;
    const void* m_pvResource = nullptr;   // the found resource
    const void* m_pvLoaded = nullptr;     // the loaded resource
    osplat::ResModule* m_presmodule = nullptr;
    uint32_t m_u32ModuleOwned = 0;
    char m_szVersion[16] = {};
};
