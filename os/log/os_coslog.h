// The process's diagnostic log: one front, one implementation, one entry
// point (LogPrintf) used by every service.
#pragma once
#include <cstdint>

#include "os/include/os_types.h"

class COsLogImpl;

class COsLog {
public:
    // Makes this front the process's log.
    COsLog(const char* a_szName, const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter);
    ~COsLog();
    COsLog(const COsLog&) = delete;
    COsLog& operator=(const COsLog&) = delete;

    // The Debug value in effect; non-zero means logging is enabled.
    uint32_t IsEnabled() const;
    void SetDebug(uint32_t a_u32Debug);
    // Returns the previous value; 1 without implementation.
    int32_t Suspend(int32_t a_i32Suspend);
    void Configure(const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter, uint8_t* a_pu8State);
    EOSSTS GetLogFilename(char* a_szBuffer, uint32_t a_u32Size) const;

    COsLogImpl* m_poslogimpl = nullptr;
};

// The process's log; null while no log exists.
extern COsLog* g_poslog;

void LogPrintf(COsLog* a_poslog, const char* a_szUnit, int a_iLine, uint32_t a_u32Level, const char* a_szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

// Logs through the process's log with this source file and line.
#define OSLOG(level, ...) LogPrintf(g_poslog, __FILE__, __LINE__, (level), __VA_ARGS__)

// True when the process's log exists and is enabled.
inline bool OsLogEnabled() { return g_poslog && g_poslog->IsEnabled() != 0; }
