#include "os/mem/os_cosmem.h"

#include <cstdlib>

COsMem* g_posmem = nullptr;

class COsMemImpl {
public:
    int32_t m_i32Method = OS_MEM_METHOD_GLOBALALLOC;
    int32_t m_i32Owns = 0;
};

COsMem::COsMem(int32_t a_i32Method, int32_t a_i32Owns) {
    m_posmemimpl = new (std::nothrow) COsMemImpl();
    if (m_posmemimpl) {
        m_posmemimpl->m_i32Method = a_i32Method;
        m_posmemimpl->m_i32Owns = a_i32Owns;
    }
    g_posmem = this;
}

COsMem::~COsMem() {
    if (m_posmemimpl && m_posmemimpl->m_i32Owns) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(m_posmemimpl));
        delete m_posmemimpl;
    }
    m_posmemimpl = nullptr;
    if (g_posmem == this) g_posmem = nullptr;
}

void* COsMem::OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t, bool, const char*) {
    if (!m_posmemimpl) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        return nullptr;
    }
    return std::calloc(1, a_sizetBytes ? a_sizetBytes : 1);
}

void COsMem::OsMemFree(void* a_pv, const char*, int, uint32_t, bool) {
    if (m_posmemimpl) std::free(a_pv);
}

void COsMem::OsMemFreeThreadSafe(const char*, const char*, int, uint32_t) {}

uint32_t COsMem::OsMemGetGranularity() { return 65536; }

void* OsMemAlloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock,
                 const char* a_szName) {
    if (!g_posmem) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        return nullptr;
    }
    return g_posmem->OsMemAlloc(a_sizetBytes, a_szFile, a_iLine, a_u32Flag, a_bLock, a_szName);
}

void OsMemFree(void* a_pv, const char* a_szFile, int a_iLine, uint32_t a_u32Flag, bool a_bLock) {
    if (!g_posmem) {
        LogPrintf(g_poslog, a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...");
        return;
    }
    g_posmem->OsMemFree(a_pv, a_szFile, a_iLine, a_u32Flag, a_bLock);
}
