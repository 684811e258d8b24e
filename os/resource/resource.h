// Named raw-data resources of the running program, of the local module or of
// another module file: read, listed, the file version, and written (by the
// system's resource update or into the appended resource table).
#pragma once
#include <cstdint>

#include "os/include/types.h"

// The reserved module name of the local (application) module.
constexpr char OS_RESOURCE_LOCAL[] = "OsResourceGetLocal";
// The only resource type: the system's raw-data type.
constexpr int32_t OS_RESOURCE_RAWDATA = 1;
// The name list of FindFirst, and the longest name it keeps (with terminator).
constexpr uint32_t OS_RESOURCE_NAMELIST_SIZE = 4096;
constexpr uint32_t OS_RESOURCE_NAME_SIZE = 64;
// The longest name the appended table holds.
constexpr uint32_t OS_RESOURCE_TABLENAME_MAX = 31;

class COsResourceImpl;

class COsResource {
public:
    COsResource();
    ~COsResource();
    COsResource(const COsResource&) = delete;
    COsResource& operator=(const COsResource&) = delete;

    // Module: null for the executable, OS_RESOURCE_LOCAL, or a module file
    // path (read as data, never run). "VERSION" of a module path gives its
    // file version as "a.b.c.d" text with size 0 (empty without one). On
    // Linux a module's resources are the blobs of the appended table on its
    // file, and its file version is the blob "FILEVERSION" holding that text.
    EOSSTS Load(const char* a_szModule, const char* a_szResourceName, int32_t a_i32Type);
    const void* GetData();
    uint32_t GetSize();
    void Unload();

    // 6 when there are no (more) names.
    EOSSTS FindFirst(const char* a_szModule, char* a_szName, uint32_t a_u32Size);
    EOSSTS FindNext(char* a_szName, uint32_t a_u32Size);
    void FindClose();

    // Writes (or with null data and size 0 removes) a named raw-data
    // resource of a file: through the system's resource update, or with
    // a_bAppend into the appended resource table. Where the system has no
    // resource update (Linux) both forms write the appended table.
    EOSSTS Update(const char* a_szFilename, const char* a_szResourceName, int32_t a_i32Type, uint32_t a_u32Size,
                  const void* a_pvData, bool a_bAppend);

    COsResourceImpl* m_posresourceimpl = nullptr;
};

// Reads of the running program's own resources that start-up needs.

// The two 32-bit file version numbers; false when the module has no version
// information.
bool ResourceGetModuleFileVersion(uint32_t* a_pu32High, uint32_t* a_pu32Low);

// Copies a raw-data resource of the local module into a_pvBuffer, at most
// a_u32Capacity bytes; *a_pu32Size receives the resource's real size. False
// when the module has no such resource.
bool ResourceLoadLocal(const char* a_szName, void* a_pvBuffer, uint32_t a_u32Capacity, uint32_t* a_pu32Size);

// The package version: the text of the local module's raw-data resource
// "VERSION", at most 31 bytes, in a process-wide buffer; null without one.
// Read on the first call only.
const char* GetPackageVersion();
