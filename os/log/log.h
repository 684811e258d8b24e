// The process's diagnostic log: one front, one implementation, one entry
// point (LogPrintf) used by every service.
#pragma once
#include <cstdint>

#include "os/include/types.h"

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
    // 1 without implementation, 3 when the path does not fit, else 0.
    EOSSTS GetLogFilename(char* a_szBuffer, uint32_t a_u32Size) const;
    // The log path in native form, through the path copy.
    void CopyLogFilename(char* a_szBuffer, uint32_t a_u32Size) const;
    // Opens the log file, flushes it to disk and closes it.
    void Flush();

    bool IsFlushAlways() const;
    bool IsLevel32Enabled() const;
    bool IsMarked() const;
    // The state byte printed on every line; 1 when there is none.
    int GetState() const;
    // 0 when unset or still the initial 9, 1 for 0, else the byte.
    int GetStateIfSet() const;
    // Through the source the configuration store registers; 0 without one.
    int32_t GetDebugDisplayLength() const;
    void SetState(uint8_t a_u8State);
    void SetAssertEcho(bool a_bAssertEcho);

    COsLogImpl* m_poslogimpl = nullptr;
};

// The process's log; null while no log exists.
extern COsLog* g_poslog;

void LogPrintf(COsLog* a_poslog, const char* a_szUnit, int a_iLine, uint32_t a_u32Level, const char* a_szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

// The store registers where the debug display length is read while it
// exists (null: none), so the log never reaches up for it.
void LogSetDisplayLengthSource(int32_t (*a_pfnSource)());

// What the header's system, OS, application and module lines need from the
// services above the log. The source registered from above fills it on the
// thread that writes the header (its own log lines are dropped there);
// without one the values stay 0 and the texts empty.
struct OsLogHeaderFacts {
    int32_t i32ProcessBits;
    int32_t i32MachineBits;
    int32_t i32Mhz;
    int64_t i64TotalPhysical;
    int64_t i64AvailablePhysical;
    int64_t i64TotalVirtual;
    int64_t i64AvailableVirtual;
    int32_t i32MemoryLoad;
    uint32_t u32Major;
    uint32_t u32Minor;
    uint32_t u32Build;
    uint32_t u32Platform;
    char szServicePack[128];
    // Asked only with a_bVersions; null shows as "(none provided)".
    const char* szBuild;
    const char* szPackage;
};
using PFNLOGHEADERSOURCE = void (*)(OsLogHeaderFacts* a_pfacts, bool a_bVersions);
void LogSetHeaderSource(PFNLOGHEADERSOURCE a_pfnSource);

// The log's own bounded formatters: a failure goes to standard error, never
// back into the log. -1 on failure; else the count written (LogSStrPrintf) or
// the total length (LogSStrCatf).
int LogSStrPrintf(char* a_szBuffer, uint32_t a_u32Size, const char* a_szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int LogSStrCatf(char* a_szBuffer, uint32_t a_u32Size, const char* a_szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Logs through the process's log with this source file and line.
// The unit a line names: the source file, unless the file names the unit its
// lines have always carried (defined before any include), so that filters
// and presets written for those names keep matching when a file is renamed.
#ifndef OS_LOG_UNIT
#define OS_LOG_UNIT __FILE__
#endif
#define OSLOG(level, ...) LogPrintf(g_poslog, OS_LOG_UNIT, __LINE__, (level), __VA_ARGS__)

// True when the process's log exists and is enabled.
inline bool OsLogEnabled() { return g_poslog && g_poslog->IsEnabled() != 0; }

// A trace: any level but errors and violated expectations, which the log
// admits even with Debug 0, is written only while logging is enabled.
// tools/check-log-levels holds every other call to that rule.
#define OSLOG_ENABLED(level, ...)                          \
    do {                                                   \
        if (OsLogEnabled()) OSLOG((level), __VA_ARGS__);   \
    } while (0)
