// The log's implementation object, shared by the files of the log service.
#pragma once
#include <atomic>
#include <cstdint>

#include "os/include/types.h"
#include "os/log/log.h"
#include "os/platform/logsink.h"

constexpr int OS_LOG_SLOTS = 64;
constexpr int OS_LOG_LIST_SIZE = 32;  // 31 entries and the terminating null
constexpr uint32_t OS_LOG_LINE_SIZE = 4096;
constexpr uint32_t OS_LOG_BUFFER_SIZE = 1048576;
constexpr uint8_t OS_LOG_STATE_INITIAL = 9;

// One writing thread's working area.
struct OsLogSlot {
    int32_t i32LastError;
    char szUnit[OS_PATH_SIZE];
    int32_t i32Line;
    OsTimeRecord timerecord;
    char szPathCopy[OS_PATH_SIZE];
    char* apszComponents[OS_LOG_LIST_SIZE];
    char szAccumulated[OS_PATH_SIZE];
    char szLine[OS_LOG_LINE_SIZE];
    std::atomic<uint64_t> u64ThreadId;
    bool bBusy;
    char cLevel;
    uint32_t u32Written;
    // The log path this message goes to, copied under the path lock.
    char szOpenPath[OS_PATH_SIZE];
};

class COsLogImpl {
public:
    OsSpinLockWord m_u32SlotLock{0};
    OsSpinLockWord m_u32WriteLock{0};
    // Guards the log path, which a writing thread may move to the debug
    // directory or the emergency file while others read it.
    OsSpinLockWord m_u32PathLock{0};
    std::atomic<uint32_t> m_u32Debug{0};
    uint8_t* m_pu8State = nullptr;
    bool m_bAssertEcho = false;
    std::atomic<bool> m_bFirstMessage{false};
    char* m_apszFilter[OS_LOG_LIST_SIZE] = {};
    // Changed with every new filter, of any log object, so that decisions
    // remembered for an old one are never taken for it.
    std::atomic<uint32_t> m_u32FilterGeneration{0};
    char m_szFilter[OS_FILTER_SIZE] = {};
    char m_szLogPath[OS_PATH_SIZE] = {};
    uint32_t m_u32DebugConfigured = 0;
    char m_szFilterConfigured[OS_FILTER_SIZE] = {};
    bool m_bMarked = false;
    char m_szName[OS_NAME_SIZE] = {};
    bool m_bAppend = false;
    // The once-only header lines, claimed under the write lock; the last
    // says whether any of them is still due, read without it.
    bool m_bSystemHeader = false;
    bool m_bAppHeader = false;
    bool m_bModuleHeader = false;
    std::atomic<bool> m_bOnceLinesDue{true};
    std::atomic<int32_t> m_i32SessionStart{0};
    std::atomic<int32_t> m_i32Sequence{-1};
    std::atomic<bool> m_bFlushAlways{false};
    std::atomic<int32_t> m_i32Suspended{0};
    bool m_bLevel32 = false;
    std::atomic<bool> m_bDirectoryVerified{false};
    bool m_bEssentialOnly = false;
    // The OS_LOG_SLOTS per-thread slots, made by the first call that writes:
    // a run that never logs never pays for them.
    std::atomic<OsLogSlot*> m_pslots{nullptr};
    uint8_t m_u8State = OS_LOG_STATE_INITIAL;
    // The line being appended (OS_LOG_BUFFER_SIZE bytes), used only under the
    // write lock and taken by the first line. One per log object, so that a
    // second log never writes into a line in progress.
    char* m_pszBuffer = nullptr;
    // The log file, held open between lines under the write lock, and the
    // path it was opened by: a line goes through the same open only when the
    // path changed or no longer names this file.
    osplat::LogSinkFile m_file;
    char m_szFilePath[OS_PATH_SIZE] = {};

    COsLogImpl() = default;
    ~COsLogImpl();
    COsLogImpl(const COsLogImpl&) = delete;
    COsLogImpl& operator=(const COsLogImpl&) = delete;
};

// The log is a leaf: it reads its own variables, the clock and the module
// path straight from the platform, and formats with vsnprintf, so nothing it
// calls can log back into it.

// Copies at most a_sizetLength characters, always terminated, cut to fit.
void LogCopyBounded(char* a_szDst, size_t a_sizetSize, const char* a_szSrc, size_t a_sizetLength);
// True with the value when the variable is set, not empty, and fits.
bool LogReadVariable(const char* a_szName, char* a_szValue, size_t a_sizetSize);
// The current moment as a time record, local or universal.
void LogNow(OsTimeRecord* a_ptimerecord, bool a_bUniversal);

// Pattern resolution and the filter (log_path.cpp).
void LogResolveCreate(COsLogImpl* a_pimpl, const char* a_szPattern);
void LogResolveConfigure(COsLogImpl* a_pimpl, const char* a_szPattern);
void LogFilterCreate(COsLogImpl* a_pimpl, const char* a_szFilter);
void LogFilterConfigure(COsLogImpl* a_pimpl, const char* a_szFilter);

// Session header (log_header.cpp): whether header lines are due, and
// writing them through the slot before the message's own line.
inline bool LogHeaderDue(const COsLogImpl* a_pimpl) {
    return a_pimpl->m_i32SessionStart.load(std::memory_order_acquire) != 0 ||
           a_pimpl->m_bOnceLinesDue.load(std::memory_order_acquire);
}
void LogWriteSessionHeader(COsLogImpl* a_pimpl, OsLogSlot* a_pslot);

// The current log path copied into a buffer of OS_PATH_SIZE, and replaced.
void LogGetPath(COsLogImpl* a_pimpl, char* a_szPath);
void LogSetPath(COsLogImpl* a_pimpl, const char* a_szPath);

// Formats the line prefix of the slot into its line buffer; the length.
int LogFormatPrefix(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int32_t a_i32Sequence);

// Under the write lock: makes the held file the one the slot's path names,
// opening it (with the fallbacks) when it is not. False when no file is open.
bool LogHoldFileLocked(COsLogImpl* a_pimpl, OsLogSlot* a_pslot);

