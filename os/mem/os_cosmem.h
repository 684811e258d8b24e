// The process's memory service: tracked, zero-filled blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "os/include/os_types.h"
#include "os/log/os_coslog.h"

class COsMemImpl;

class COsMem {
public:
    // Makes this front the process's memory service.
    COsMem(int32_t a_i32Method, int32_t a_i32Owns);
    ~COsMem();
    COsMem(const COsMem&) = delete;
    COsMem& operator=(const COsMem&) = delete;

    void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock,
                     const char* a_szName);
    void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock);
    void OsMemFreeThreadSafe(const char* a_szName, const char* a_szFile, int a_iLine, uint32_t a_u32Flag);
    uint32_t OsMemGetGranularity();

    COsMemImpl* m_posmemimpl = nullptr;
};

// The process's memory service; null while none exists.
extern COsMem* g_posmem;

// Entry points that go through the process's memory service and log when it
// is missing.
void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag = OS_LOG_MEMORY,
                 bool a_bLock = true, const char* a_szName = nullptr);
void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag = OS_LOG_MEMORY,
               bool a_bLock = true);

#define OSMEMALLOC(size) OsMemAlloc((size), __FILE__, __LINE__)
#define OSMEMFREE(ptr) OsMemFree((ptr), __FILE__, __LINE__)

// Implementation objects are created with the ordinary object allocation and
// traced with the creation and deletion lines every service writes.
template <typename T, typename... Args>
T* OsMemNewObject(const char* a_szFile, int a_iLine, const char* a_szClass, Args&&... a_args) {
    T* object = new (std::nothrow) T(static_cast<Args&&>(a_args)...);
    if (object && OsLogEnabled())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_INFO, "mem>>> addr:%p  size:%7d  new %s", static_cast<void*>(object),
                  static_cast<int>(sizeof(T)), a_szClass);
    return object;
}

template <typename T>
void OsMemDeleteObject(const char* a_szFile, int a_iLine, T* a_pobject) {
    if (!a_pobject) return;
    if (OsLogEnabled())
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(a_pobject));
    delete a_pobject;
}

#define OSMEMNEW(T, ...) OsMemNewObject<T>(__FILE__, __LINE__, #T __VA_OPT__(, ) __VA_ARGS__)
#define OSMEMDELETE(p) OsMemDeleteObject(__FILE__, __LINE__, (p))
