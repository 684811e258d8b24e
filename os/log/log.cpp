// The log front: creation, reconfiguration, queries and setters, and the
// log's own bounded formatters.
#define OS_LOG_UNIT "os_coslog"  // the unit name its log lines have always carried
#include "os/log/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "os/log/log_impl.h"
#include "os/platform/clock.h"
#include "os/platform/env.h"
#include "os/platform/error.h"
#include "os/platform/path.h"

COsLog* g_poslog = nullptr;

namespace {

// Registered by the configuration store while it exists.
std::atomic<int32_t (*)()> s_pfnDisplayLength{nullptr};

// ZRN_ASSERT unset counts as "1"; only a value that converts to 0 turns the echo off.
bool ReadAssertEcho() {
    char value[16];
    if (!LogReadVariable("ZRN_ASSERT", value, sizeof(value))) return true;
    return std::strtol(value, nullptr, 10) != 0;
}

}  // namespace

COsLogImpl::~COsLogImpl() {
    osplat::LogSinkClose(&m_file);
    delete[] m_pslots.load();
    delete[] m_pszBuffer;
}

COsLog::COsLog(const char* a_szName, const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter) {
    uint32_t saved = osplat::GetLastError();
    COsLogImpl* impl = new (std::nothrow) COsLogImpl();
    if (impl) {
        impl->m_pu8State = &impl->m_u8State;
        if (a_szName) LogCopyBounded(impl->m_szName, sizeof(impl->m_szName), a_szName, std::strlen(a_szName));
        impl->m_bFirstMessage = true;
        impl->m_bAssertEcho = ReadAssertEcho();

        impl->m_u32DebugConfigured = a_u32Debug;
        if (a_u32Debug & OS_LOG_MARK) {
            impl->m_bMarked = true;
            a_u32Debug &= ~OS_LOG_MARK;
        }
        if (a_u32Debug & OS_LOG_LEVEL32) {
            impl->m_bLevel32 = true;
            a_u32Debug &= ~OS_LOG_LEVEL32;
        }
        if (a_u32Debug & OS_LOG_ESSENTIAL) impl->m_bEssentialOnly = true;
        impl->m_u32Debug = a_u32Debug;

        LogResolveCreate(impl, a_szPattern);
        LogFilterCreate(impl, a_szFilter);

        impl->m_i32SessionStart = 1;
        impl->m_i32Sequence = -1;
        impl->m_i32Suspended = impl->m_szLogPath[0] ? 0 : 1;
    }
    m_poslogimpl = impl;
    g_poslog = this;
    osplat::SetLastError(saved);
}

COsLog::~COsLog() {
    if (m_poslogimpl && m_poslogimpl->m_u32Debug)
        LogPrintf(this, OS_LOG_UNIT, __LINE__, OS_LOG_INFO, "mem>>> addr:%p delete-object", static_cast<void*>(m_poslogimpl));
    if (g_poslog == this) g_poslog = nullptr;
    delete m_poslogimpl;
    m_poslogimpl = nullptr;
}

uint32_t COsLog::IsEnabled() const { return m_poslogimpl ? m_poslogimpl->m_u32Debug.load(std::memory_order_relaxed) : 0; }

void COsLog::SetDebug(uint32_t a_u32Debug) {
    if (m_poslogimpl) m_poslogimpl->m_u32Debug = a_u32Debug;
}

int32_t COsLog::Suspend(int32_t a_i32Suspend) {
    if (!m_poslogimpl) return 1;
    return m_poslogimpl->m_i32Suspended.exchange(a_i32Suspend);
}

void COsLog::Configure(const char* a_szPattern, uint32_t a_u32Debug, const char* a_szFilter, uint8_t* a_pu8State) {
    COsLogImpl* impl = m_poslogimpl;
    if (!impl) return;
    uint32_t saved = osplat::GetLastError();
    impl->m_bFirstMessage = true;
    if (!a_szPattern && !impl->m_szLogPath[0]) {
        impl->m_i32Suspended = 1;
        osplat::SetLastError(saved);
        return;
    }
    impl->m_i32Suspended = 0;
    if (!a_szPattern)
        impl->m_i32SessionStart = 0;
    else if (!impl->m_i32SessionStart)
        impl->m_i32SessionStart = std::strcmp(a_szPattern, impl->m_szLogPath) != 0 ? 1 : 0;

    LogFilterConfigure(impl, a_szFilter);

    impl->m_u32DebugConfigured = a_u32Debug;
    if (a_u32Debug & OS_LOG_MARK) {
        impl->m_bMarked = true;
        a_u32Debug &= ~OS_LOG_MARK;
    }
    if (a_u32Debug & OS_LOG_APPEND) {
        impl->m_bAppend = true;
        a_u32Debug &= ~OS_LOG_APPEND;
    }
    if (a_u32Debug & OS_LOG_LEVEL32) {
        impl->m_bLevel32 = true;
        a_u32Debug &= ~OS_LOG_LEVEL32;
    }
    if (a_u32Debug & OS_LOG_ESSENTIAL) impl->m_bEssentialOnly = true;
    impl->m_u32Debug = a_u32Debug;

    if (a_szPattern) LogResolveConfigure(impl, a_szPattern);
    if (a_pu8State) impl->m_pu8State = a_pu8State;

    if (impl->m_u32Debug) LogPrintf(this, OS_LOG_UNIT, __LINE__, OS_LOG_PROCESS, "### OsServicesStart...");
    osplat::SetLastError(saved);
}

EOSSTS COsLog::GetLogFilename(char* a_szBuffer, uint32_t a_u32Size) const {
    if (!m_poslogimpl) return EOSSTS_FAILURE;
    char path[OS_PATH_SIZE];
    LogGetPath(m_poslogimpl, path);
    size_t length = std::strlen(path);
    // A size of 0 must not wrap into a huge capacity.
    if (!a_szBuffer || a_u32Size == 0 || a_u32Size - 1 < length) return EOSSTS_INVALIDARG;
    std::memcpy(a_szBuffer, path, length + 1);
    return EOSSTS_SUCCESS;
}

void COsLog::CopyLogFilename(char* a_szBuffer, uint32_t a_u32Size) const {
    if (!m_poslogimpl) return;
    char path[OS_PATH_SIZE];
    LogGetPath(m_poslogimpl, path);
    if (!a_szBuffer || !a_u32Size) return;
    if (a_u32Size < std::strlen(path) + 1) {
        *a_szBuffer = '\0';
        return;
    }
    std::memcpy(a_szBuffer, path, std::strlen(path) + 1);
    osplat::PathNormalize(a_szBuffer, osplat::OsPathSeparator());
}

void COsLog::Flush() {
    if (!m_poslogimpl) return;
    uint32_t saved = osplat::GetLastError();
    char path[OS_PATH_SIZE];
    LogGetPath(m_poslogimpl, path);
    if (path[0]) osplat::LogSinkFlushPath(path);
    osplat::SetLastError(saved);
}

bool COsLog::IsFlushAlways() const { return m_poslogimpl && m_poslogimpl->m_bFlushAlways; }

bool COsLog::IsLevel32Enabled() const { return m_poslogimpl && m_poslogimpl->m_bLevel32; }

bool COsLog::IsMarked() const { return m_poslogimpl && m_poslogimpl->m_bMarked; }

int COsLog::GetState() const {
    if (!m_poslogimpl) return 0;
    return m_poslogimpl->m_pu8State ? *m_poslogimpl->m_pu8State : 1;
}

int COsLog::GetStateIfSet() const {
    if (!m_poslogimpl || !m_poslogimpl->m_pu8State) return 0;
    uint8_t state = *m_poslogimpl->m_pu8State;
    if (state == OS_LOG_STATE_INITIAL) return 0;
    return state == 0 ? 1 : state;
}

int32_t COsLog::GetDebugDisplayLength() const {
    int32_t (*source)() = s_pfnDisplayLength.load(std::memory_order_acquire);
    return m_poslogimpl && source ? source() : 0;
}

void LogSetDisplayLengthSource(int32_t (*a_pfnSource)()) { s_pfnDisplayLength.store(a_pfnSource, std::memory_order_release); }

void LogCopyBounded(char* a_szDst, size_t a_sizetSize, const char* a_szSrc, size_t a_sizetLength) {
    if (a_sizetLength >= a_sizetSize) a_sizetLength = a_sizetSize - 1;
    std::memcpy(a_szDst, a_szSrc, a_sizetLength);
    a_szDst[a_sizetLength] = '\0';
}

bool LogReadVariable(const char* a_szName, char* a_szValue, size_t a_sizetSize) {
    std::string value;
    bool found = osplat::EnvGet(a_szName, value);
    if (!found || value.empty() || value.size() >= a_sizetSize) return false;
    std::memcpy(a_szValue, value.c_str(), value.size() + 1);
    return true;
}

void LogNow(OsTimeRecord* a_ptimerecord, bool a_bUniversal) {
    osplat::CalendarTime time{};
    if (a_bUniversal)
        osplat::ClockUtcNow(time);
    else
        osplat::ClockLocalNow(time);
    *a_ptimerecord = osplat::ToTimeRecord(time);
}

void COsLog::SetState(uint8_t a_u8State) {
    if (m_poslogimpl && m_poslogimpl->m_pu8State) *m_poslogimpl->m_pu8State = a_u8State;
}

void COsLog::SetAssertEcho(bool a_bAssertEcho) {
    if (m_poslogimpl) m_poslogimpl->m_bAssertEcho = a_bAssertEcho;
}

int LogSStrPrintf(char* a_szBuffer, uint32_t a_u32Size, const char* a_szFormat, ...) {
    if (!a_szBuffer || a_u32Size == 0 || !a_szFormat) {
        std::fprintf(stderr, "LogSStrPrintf failed...%p %u %p\n", static_cast<void*>(a_szBuffer), a_u32Size,
                     static_cast<const void*>(a_szFormat));
        std::fflush(stderr);
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    int n = std::vsnprintf(a_szBuffer, a_u32Size, a_szFormat, args);
    va_end(args);
    if (n < 0 || static_cast<uint32_t>(n) >= a_u32Size) {
        a_szBuffer[0] = '\0';
        std::fprintf(stderr, "LogSStrPrintf failed...<%s>\n", a_szFormat);
        return -1;
    }
    osplat::SetLastError(0);
    return n;
}

int LogSStrCatf(char* a_szBuffer, uint32_t a_u32Size, const char* a_szFormat, ...) {
    if (!a_szBuffer || a_u32Size == 0 || !a_szFormat) {
        std::fprintf(stderr, "LogSStrCatf failed...%p %u %p\n", static_cast<void*>(a_szBuffer), a_u32Size,
                     static_cast<const void*>(a_szFormat));
        std::fflush(stderr);
        return -1;
    }
    size_t used = strnlen(a_szBuffer, a_u32Size);
    if (used >= a_u32Size) {
        std::fprintf(stderr, "LogSStrCatf failed...<%s>\n", a_szFormat);
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    uint32_t room = a_u32Size - static_cast<uint32_t>(used);
    int n = std::vsnprintf(a_szBuffer + used, room, a_szFormat, args);
    va_end(args);
    if (n < 0 || static_cast<uint32_t>(n) >= room) {
        a_szBuffer[used] = '\0';
        std::fprintf(stderr, "LogSStrCatf failed...<%s>\n", a_szFormat);
        return -1;
    }
    return static_cast<int>(used) + n;
}
