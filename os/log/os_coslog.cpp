/*
 * Holds a log's name, path, debug bits and suspend state in one implementation object, which the
 * constructor allocates and the destructor frees. Whether the log starts suspended follows from
 * its path: construction and reconfiguration both suspend it when the path is empty. The newest
 * log constructed also becomes the global one.
 */
#include "os/log/os_coslog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/platform/error.h"

COsLog* g_poslog = nullptr;

class COsLogImpl {
public:
    uint32_t m_u32Debug = 0;
    int32_t m_i32Suspended = 0;
    char m_szName[OS_NAME_SIZE] = {};
    char m_szLogPath[OS_PATH_SIZE] = {};
};

COsLog::COsLog(const char* a_szName, const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter) {
    (void)a_szFilter;
    m_poslogimpl = new COsLogImpl();
    if (a_szName) std::snprintf(m_poslogimpl->m_szName, sizeof(m_poslogimpl->m_szName), "%s", a_szName);
    if (a_szPattern) std::snprintf(m_poslogimpl->m_szLogPath, sizeof(m_poslogimpl->m_szLogPath), "%s", a_szPattern);
    m_poslogimpl->m_u32Debug = a_u32Debug;
    m_poslogimpl->m_i32Suspended = m_poslogimpl->m_szLogPath[0] ? 0 : 1;
    g_poslog = this;
}

COsLog::~COsLog() {
    // Destroying an older log must not clear the pointer to a newer one.
    if (g_poslog == this) g_poslog = nullptr;
    delete m_poslogimpl;
    m_poslogimpl = nullptr;
}

uint32_t COsLog::IsEnabled() const { return m_poslogimpl ? m_poslogimpl->m_u32Debug : 0; }

void COsLog::SetDebug(uint32_t a_u32Debug) {
    if (m_poslogimpl) m_poslogimpl->m_u32Debug = a_u32Debug;
}

// Hands back the previous value so that a caller can restore it afterwards, which lets suspensions
// nest.
int32_t COsLog::Suspend(int32_t a_i32Suspend) {
    if (!m_poslogimpl) return 1;
    int32_t previous = m_poslogimpl->m_i32Suspended;
    m_poslogimpl->m_i32Suspended = a_i32Suspend;
    return previous;
}

void COsLog::Configure(const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter, uint8_t* a_pu8State) {
    (void)a_szFilter;
    (void)a_pu8State;
    if (!m_poslogimpl) return;
    // Null keeps the current path; an empty pattern clears it and so suspends the log below.
    if (a_szPattern)
        std::snprintf(m_poslogimpl->m_szLogPath, sizeof(m_poslogimpl->m_szLogPath), "%s", a_szPattern);
    m_poslogimpl->m_u32Debug = a_u32Debug;
    // Overrides whatever an earlier Suspend left in force.
    m_poslogimpl->m_i32Suspended = m_poslogimpl->m_szLogPath[0] ? 0 : 1;
}

EOSSTS COsLog::GetLogFilename(char* a_szBuffer, uint32_t a_u32Size) const {
    if (!m_poslogimpl) return EOSSTS_FAILURE;
    size_t length = std::strlen(m_poslogimpl->m_szLogPath);
    // Zero is tested first because 0 - 1 would wrap to the largest size. A 5-character path needs
    // 6 bytes: size 5 gives 4 < 5 and is refused, never cut.
    if (!a_szBuffer || a_u32Size == 0 || a_u32Size - 1 < length) return EOSSTS_INVALIDARG;
    std::memcpy(a_szBuffer, m_poslogimpl->m_szLogPath, length + 1);
    return EOSSTS_SUCCESS;
}

void LogPrintf(COsLog* a_poslog, const char* a_szUnit, int a_iLine, uint32_t a_u32Level, const char* a_szFormat, ...) {
    // Placeholder sink until the full log lands: admission only, nothing written.
    (void)a_szUnit;
    (void)a_iLine;
    (void)a_u32Level;
    (void)a_szFormat;
    uint32_t saved = osplat::GetLastError();
    (void)a_poslog;
    osplat::SetLastError(saved);
}
