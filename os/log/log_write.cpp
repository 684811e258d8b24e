// Writing one message: admission, the thread's slot, the line prefix, and the
// open-append-close of the log file with its fallbacks.
#define OS_LOG_UNIT "os_coslogwrite"  // the unit name its log lines have always carried
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "os/log/log_impl.h"
#include "os/platform/error.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#include "os/platform/thread.h"

namespace {

using osplat::IsPathSeparator;

uint64_t CurrentThreadId() {
    // The id never changes for a running thread; asking the system each time
    // would cost more than a dropped message may.
    thread_local uint64_t t_u64ThreadId = 0;
    if (!t_u64ThreadId) t_u64ThreadId = osplat::ThreadId();
    return t_u64ThreadId;
}

bool Admit(const COsLogImpl* a_pimpl, uint32_t a_u32Level) {
    if (a_pimpl->m_i32Suspended.load(std::memory_order_relaxed)) return false;
    if (a_u32Level == OS_LOG_EXTRA) return a_pimpl->m_bLevel32;
    if (a_pimpl->m_bEssentialOnly) {
        if (a_u32Level == OS_LOG_ERROR) return true;
        if (a_u32Level != OS_LOG_ASSERT && a_u32Level != OS_LOG_PROCESS) return false;
    }
    if (a_u32Level == OS_LOG_ERROR || a_u32Level == OS_LOG_ASSERT) return true;
    uint32_t debug = a_pimpl->m_u32Debug.load(std::memory_order_relaxed);
    if (debug & OS_LOG_ONLYSELECTED) return a_u32Level == OS_LOG_SELECTED;
    if (debug & OS_LOG_ONLYMEMORY)
        return a_u32Level == OS_LOG_MEMORY || a_u32Level == OS_LOG_MEMORYVIRTUAL || a_u32Level == OS_LOG_MEMORY8200 ||
               a_u32Level == OS_LOG_MEMORY8100;
    return true;
}

// The calling thread's slot, claiming a free one or one whose thread ended.
OsLogSlot* FindSlot(COsLogImpl* a_pimpl) {
    uint64_t tid = CurrentThreadId();
    OsLogSlot* slots = a_pimpl->m_pslots.load(std::memory_order_acquire);
    if (slots)
        for (int i = 0; i < OS_LOG_SLOTS; ++i)
            if (slots[i].u64ThreadId.load(std::memory_order_acquire) == tid) return &slots[i];
    OsLogSlot* claimed = nullptr;
    OsSpinLockAcquire(&a_pimpl->m_u32SlotLock);
    slots = a_pimpl->m_pslots.load(std::memory_order_relaxed);
    if (!slots) {
        slots = new (std::nothrow) OsLogSlot[OS_LOG_SLOTS]();
        a_pimpl->m_pslots.store(slots, std::memory_order_release);
    }
    for (int i = 0; slots && i < OS_LOG_SLOTS; ++i) {
        OsLogSlot& slot = slots[i];
        uint64_t owner = slot.u64ThreadId.load(std::memory_order_relaxed);
        if (owner == 0 || !osplat::ThreadExists(owner)) {
            slot.bBusy = false;
            slot.u64ThreadId.store(tid, std::memory_order_release);
            claimed = &slot;
            break;
        }
    }
    OsSpinLockRelease(&a_pimpl->m_u32SlotLock);
    return claimed;
}

char LevelLetter(uint32_t a_u32Level) {
    switch (a_u32Level) {
        case OS_LOG_ERROR: return 'E';
        case OS_LOG_ASSERT: return 'A';
        case OS_LOG_PROCESS: return 'P';
        default: return '.';
    }
}

// The unit's file name, lower-cased and without its extension. Scans from
// the end, as only the last component matters and this runs for every call.
void UnitName(char* a_szUnit, const char* a_szSource) {
    if (!a_szSource) a_szSource = "";
    const char* end = a_szSource + std::strlen(a_szSource);
    const char* start = end;
    while (start > a_szSource && !IsPathSeparator(start[-1])) --start;
    size_t length = static_cast<size_t>(end - start);
    if (length > OS_PATH_SIZE - 1) length = OS_PATH_SIZE - 1;
    size_t dot = length;
    for (size_t i = 0; i < length; ++i) {
        char c = start[i];
        if (c == '.') dot = i;
        a_szUnit[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    a_szUnit[dot] = '\0';
}

bool PassesFilter(const COsLogImpl* a_pimpl, const char* a_szUnit) {
    bool anyInclusion = false;
    bool included = false;
    for (int i = 0; i < OS_LOG_LIST_SIZE && a_pimpl->m_apszFilter[i]; ++i) {
        const char* token = a_pimpl->m_apszFilter[i];
        if (*token == '~') {
            if (std::strstr(a_szUnit, token + 1)) return false;
        } else {
            anyInclusion = true;
            if (!included && std::strstr(a_szUnit, token)) included = true;
        }
    }
    return !anyInclusion || included;
}

// A thread's last filter decisions, so that a unit's calls after its first
// skip the name and the filter. Keyed by the text's address and checked
// against a copy of it (a caller may reuse a buffer for several units), by
// the log object and by the filter's generation, which a new filter changes.
constexpr size_t kMemoText = 120;
constexpr uintptr_t kMemoEntries = 8;
struct FilterMemo {
    const char* pszSource;
    const COsLogImpl* pimpl;
    uint32_t u32Generation;
    bool bPasses;
    char szSource[kMemoText];
};
thread_local FilterMemo t_aMemo[kMemoEntries];

bool PassesFilterMemo(const COsLogImpl* a_pimpl, const char* a_szSource) {
    uint32_t generation = a_pimpl->m_u32FilterGeneration.load(std::memory_order_acquire);
    FilterMemo& memo = t_aMemo[(reinterpret_cast<uintptr_t>(a_szSource) >> 3) % kMemoEntries];
    if (memo.pszSource == a_szSource && memo.pimpl == a_pimpl && memo.u32Generation == generation &&
        std::strcmp(memo.szSource, a_szSource) == 0)
        return memo.bPasses;
    char unit[OS_PATH_SIZE];
    UnitName(unit, a_szSource);
    bool passes = PassesFilter(a_pimpl, unit);
    size_t length = std::strlen(a_szSource);
    if (length < kMemoText) {
        std::memcpy(memo.szSource, a_szSource, length + 1);
        memo.pszSource = a_szSource;
        memo.pimpl = a_pimpl;
        memo.u32Generation = generation;
        memo.bPasses = passes;
    }
    return passes;
}

// The directory part of a path: the text before its last separator ("/" for
// a file at the root); empty when there is none.
void DirectoryPart(char* a_szDir, const char* a_szPath) {
    const char* last = nullptr;
    for (const char* p = a_szPath; *p; ++p)
        if (IsPathSeparator(*p)) last = p;
    size_t length = last ? static_cast<size_t>(last - a_szPath) : 0;
    if (last && length == 0) length = 1;
    std::memcpy(a_szDir, a_szPath, length);
    a_szDir[length] = '\0';
}

// Creates every directory of the slot's path from the top down, at most 31
// levels deep.
void MakeDirectories(OsLogSlot* a_pslot) {
    DirectoryPart(a_pslot->szPathCopy, a_pslot->szOpenPath);
    char* p = a_pslot->szPathCopy;
    bool rooted = IsPathSeparator(*p);
    int count = 0;
    while (*p) {
        while (IsPathSeparator(*p)) *p++ = '\0';
        if (!*p) break;
        if (count == OS_LOG_LIST_SIZE - 1) return;
        a_pslot->apszComponents[count++] = p;
        while (*p && !IsPathSeparator(*p)) ++p;
    }
    a_pslot->apszComponents[count] = nullptr;
    size_t used = 0;
    if (rooted) a_pslot->szAccumulated[used++] = OsPathSeparator();
    a_pslot->szAccumulated[used] = '\0';
    for (int i = 0; i < count; ++i) {
        const char* component = a_pslot->apszComponents[i];
        size_t length = std::strlen(component);
        bool separator = used > 0 && !IsPathSeparator(a_pslot->szAccumulated[used - 1]);
        if (used + (separator ? 1 : 0) + length >= OS_PATH_SIZE) return;
        if (separator) a_pslot->szAccumulated[used++] = OsPathSeparator();
        std::memcpy(a_pslot->szAccumulated + used, component, length + 1);
        used += length;
        if (component[length - 1] == ':') continue;
        osplat::LogSinkMakeDirectory(a_pslot->szAccumulated);
    }
}

// "ZRN_DEBUGDIR" moves the log into that directory under a time-stamped name.
void ApplyDebugDir(COsLogImpl* a_pimpl, OsLogSlot* a_pslot) {
    char directory[OS_PATH_SIZE];
    if (!LogReadVariable("ZRN_DEBUGDIR", directory, sizeof(directory))) return;
    size_t length = std::strlen(directory);
    const char separator[2] = {length && !IsPathSeparator(directory[length - 1]) ? OsPathSeparator() : '\0', '\0'};
    // The directory itself, as the directory part of a path inside it.
    if (std::snprintf(a_pslot->szOpenPath, OS_PATH_SIZE, "%s%c", directory, OsPathSeparator()) < OS_PATH_SIZE)
        MakeDirectories(a_pslot);
    const OsTimeRecord& t = a_pslot->timerecord;
    char path[OS_PATH_SIZE];
    int n = std::snprintf(path, sizeof(path), "%s%s%04d%02d%02d%02d%02d%02d%03d.log", directory, separator, t.wYear,
                          t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    if (n > 0 && n < OS_PATH_SIZE) LogSetPath(a_pimpl, path);
}

bool OpenLogFile(COsLogImpl* a_pimpl, OsLogSlot* a_pslot, osplat::LogSinkFile* a_pfile) {
    if (osplat::LogSinkOpen(a_pslot->szOpenPath, a_pfile)) return true;
    MakeDirectories(a_pslot);
    if (osplat::LogSinkOpen(a_pslot->szOpenPath, a_pfile)) return true;
    // No emergency folder that is safely ours: no emergency log.
    const char* emergency = osplat::LogSinkEmergencyFolder();
    if (*emergency) {
        std::snprintf(a_pslot->szOpenPath, OS_PATH_SIZE, "%s%s.log", emergency, a_pimpl->m_szName);
        LogSetPath(a_pimpl, a_pslot->szOpenPath);
        if (osplat::LogSinkOpen(a_pslot->szOpenPath, a_pfile)) return true;
    }
    a_pimpl->m_i32Suspended = 1;
    return false;
}

void WriteMessage(COsLogImpl* a_pimpl, OsLogSlot* a_pslot, uint32_t a_u32Level, const char* a_szFormat,
                  va_list a_args) {
    if (a_pimpl->m_u32Debug.load(std::memory_order_relaxed) & OS_LOG_FLUSH) {
        a_pimpl->m_bFlushAlways = true;
        a_pimpl->m_u32Debug.fetch_and(~OS_LOG_FLUSH);
    }
    LogNow(&a_pslot->timerecord, false);

    LogGetPath(a_pimpl, a_pslot->szOpenPath);
    if (!a_pimpl->m_bDirectoryVerified.load(std::memory_order_acquire)) {
        DirectoryPart(a_pslot->szPathCopy, a_pslot->szOpenPath);
        if (!osplat::LogSinkExists(a_pslot->szPathCopy)) return;
        a_pimpl->m_bDirectoryVerified = true;
    }
    if (a_pimpl->m_bFirstMessage.exchange(false)) {
        ApplyDebugDir(a_pimpl, a_pslot);
        LogGetPath(a_pimpl, a_pslot->szOpenPath);
    }
    OsSpinLockAcquire(&a_pimpl->m_u32WriteLock);
    bool held = LogHoldFileLocked(a_pimpl, a_pslot);
    OsSpinLockRelease(&a_pimpl->m_u32WriteLock);
    if (!held) return;

    if (LogHeaderDue(a_pimpl)) LogWriteSessionHeader(a_pimpl, a_pslot);

    int32_t sequence = a_pimpl->m_i32Sequence.fetch_add(1) + 1;
    if (a_pimpl->m_u32Debug.load(std::memory_order_relaxed) & OS_LOG_NOTIMES) {
        a_pimpl->m_i32Sequence = 0;
        sequence = 0;
        a_pslot->timerecord.wHour = a_pslot->timerecord.wMinute = 0;
        a_pslot->timerecord.wSecond = a_pslot->timerecord.wMilliseconds = 0;
        a_pslot->i32LastError = 0;
    }
    int prefix = LogFormatPrefix(a_pimpl, a_pslot, sequence);
    if (prefix > 0) {
        bool flush = a_pimpl->m_bFlushAlways || (a_u32Level & OS_LOG_FLUSHNOW);
        OsSpinLockAcquire(&a_pimpl->m_u32WriteLock);
        // Not cleared: only the bytes a line writes are ever read, so pages a
        // short line never reaches are never touched.
        if (!a_pimpl->m_pszBuffer) a_pimpl->m_pszBuffer = new (std::nothrow) char[OS_LOG_BUFFER_SIZE];
        if (char* buffer = a_pimpl->m_pszBuffer) {
            std::memcpy(buffer, a_pslot->szLine, static_cast<size_t>(prefix));
            // The message gets what is left after the prefix and the CR LF.
            // A message that does not fit is dropped, its prefix kept.
            size_t room = OS_LOG_BUFFER_SIZE - static_cast<size_t>(prefix) - 2;
            int body = std::vsnprintf(buffer + prefix, room, a_szFormat, a_args);
            if (body < 0 || static_cast<size_t>(body) >= room) body = -1;
            size_t length = body < 0 ? static_cast<size_t>(prefix - 1) : static_cast<size_t>(prefix + body);
            buffer[length] = '\r';
            buffer[length + 1] = '\n';
            osplat::LogSinkAppend(&a_pimpl->m_file, buffer, length + 2);
            if (flush) osplat::LogSinkFlush(&a_pimpl->m_file);
        }
        OsSpinLockRelease(&a_pimpl->m_u32WriteLock);
    }
}

}  // namespace

int LogFormatPrefix(const COsLogImpl* a_pimpl, OsLogSlot* a_pslot, int32_t a_i32Sequence) {
    const OsTimeRecord& t = a_pslot->timerecord;
    int state = a_pimpl->m_pu8State ? *a_pimpl->m_pu8State : 1;
    return LogSStrPrintf(a_pslot->szLine, OS_LOG_LINE_SIZE, "%05d %02d%02d%02d%03d %-32.32s %5d %5d T%04llu S%d V%c ",
                         a_i32Sequence, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, a_pslot->szUnit,
                         a_pslot->i32Line, a_pslot->i32LastError,
                         static_cast<unsigned long long>(a_pslot->u64ThreadId.load(std::memory_order_relaxed)), state,
                         a_pslot->cLevel);
}

bool LogHoldFileLocked(COsLogImpl* a_pimpl, OsLogSlot* a_pslot) {
    // A look at the path now and then instead of an open per line: whoever
    // removes, renames or replaces the file finds the lines that follow in a
    // new one, opened by the same safe open as the first.
    if (a_pimpl->m_file.handle != -1 && std::strcmp(a_pimpl->m_szFilePath, a_pslot->szOpenPath) == 0 &&
        osplat::LogSinkStillAt(a_pslot->szOpenPath, &a_pimpl->m_file))
        return true;
    osplat::LogSinkClose(&a_pimpl->m_file);
    a_pimpl->m_szFilePath[0] = '\0';
    if (!OpenLogFile(a_pimpl, a_pslot, &a_pimpl->m_file)) return false;
    std::memcpy(a_pimpl->m_szFilePath, a_pslot->szOpenPath, OS_PATH_SIZE);
    return true;
}

void LogPrintf(COsLog* a_poslog, const char* a_szUnit, int a_iLine, uint32_t a_u32Level, const char* a_szFormat, ...) {
    if (!a_poslog || !a_poslog->m_poslogimpl) return;
    COsLogImpl* impl = a_poslog->m_poslogimpl;
    // The flush bit rides on any level; it never changes which level it is.
    uint32_t level = a_u32Level & ~OS_LOG_FLUSHNOW;

    // Admission and the filter come first and touch nothing shared, so a
    // dropped call costs little and leaves the last error alone.
    if (Admit(impl, level)) {
        if (level == OS_LOG_ERROR || !impl->m_apszFilter[0] || PassesFilterMemo(impl, a_szUnit ? a_szUnit : "")) {
            char unit[OS_PATH_SIZE];
            UnitName(unit, a_szUnit);
            uint32_t saved = osplat::GetLastError();
            OsLogSlot* slot = FindSlot(impl);
            if (slot && !slot->bBusy) {  // busy: a call from inside the log on this thread
                slot->bBusy = true;
                slot->i32LastError = static_cast<int32_t>(saved);
                slot->cLevel = LevelLetter(level);
                std::memcpy(slot->szUnit, unit, std::strlen(unit) + 1);
                slot->i32Line = a_iLine;
                va_list args;
                va_start(args, a_szFormat);
                WriteMessage(impl, slot, a_u32Level, a_szFormat, args);
                va_end(args);
                slot->bBusy = false;
            }
            osplat::SetLastError(saved);
        }
    }

    if (level == OS_LOG_ASSERT && impl->m_bAssertEcho && impl->m_u32Debug.load(std::memory_order_relaxed)) {
        uint32_t saved = osplat::GetLastError();
        std::fprintf(stderr, "<%s> <%ld> <%s>\r\n", a_szUnit ? a_szUnit : "", static_cast<long>(a_iLine),
                     a_szFormat ? a_szFormat : "");
        char path[OS_PATH_SIZE];
        LogGetPath(impl, path);
        if (path[0]) osplat::LogSinkFlushPath(path);
        osplat::SetLastError(saved);
    }
}
