// The session header written before the first message of a session: the
// session line.
#include "os/log/log_impl.h"

namespace {

constexpr const char* kLogVersion = "4.46.0.0";

}  // namespace

bool LogHeaderDue(const COsLogImpl* a_pimpl) { return a_pimpl->m_i32SessionStart.load(std::memory_order_acquire) != 0; }

void LogWriteSessionHeader(COsLogImpl* a_pimpl, OsLogSlot* a_pslot) {
    // The file is emptied and the session line written under the write lock,
    // so a second thread starting the same session can neither empty the file
    // behind lines already written nor write a second session line.
    OsSpinLockAcquire(&a_pimpl->m_u32WriteLock);
    if (a_pimpl->m_i32SessionStart.load(std::memory_order_relaxed)) {
        a_pimpl->m_i32Sequence = 0;
        if (!a_pimpl->m_bAppend) osplat::LogSinkTruncate(a_pslot->szOpenPath);
        const OsTimeRecord& t = a_pslot->timerecord;
        int n = LogSStrPrintf(
            a_pslot->szLine, OS_LOG_LINE_SIZE,
            "%05d %02d%02d%02d%03d %-32.32s %5d %5d T%04llu S%d V%c ### (%04d/%02d/%02d %02d:%02d:%02d.%03d) "
            "Debug=%d DebugFilter=<%s> Version=~%s\r\n",
            0, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, a_pslot->szUnit, a_pslot->i32Line,
            a_pslot->i32LastError, static_cast<unsigned long long>(a_pslot->u64ThreadId.load(std::memory_order_relaxed)),
            a_pimpl->m_pu8State ? *a_pimpl->m_pu8State : 1, a_pslot->cLevel, t.wYear, t.wMonth, t.wDay, t.wHour,
            t.wMinute, t.wSecond, t.wMilliseconds, static_cast<int>(a_pimpl->m_u32DebugConfigured),
            a_pimpl->m_szFilterConfigured, kLogVersion);
        if (n > 0) {
            osplat::LogSinkAppend(&a_pslot->file, a_pslot->szLine, static_cast<size_t>(n));
            if (a_pimpl->m_bFlushAlways) osplat::LogSinkFlush(&a_pslot->file);
        }
        a_pimpl->m_i32SessionStart.store(0, std::memory_order_release);
    }
    OsSpinLockRelease(&a_pimpl->m_u32WriteLock);
}
