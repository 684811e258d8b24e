// Turning the log's path pattern into the log path, and the filter into its
// token list, at creation and at reconfiguration.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/include/strcase.h"
#include "os/log/log_impl.h"
#include "os/platform/env.h"
#include "os/platform/error.h"
#include "os/platform/path.h"
#include "os/platform/process.h"

namespace {

// Module-name prefixes of the family's other components, chosen by a
// preset name in the filter.
struct OsLogPreset {
    const char* szName;
    const char* szPrefixes;
};
constexpr OsLogPreset kPresets[] = {
    {"twain", "twain twds dsm_ ds_"},
    {"wire", "wire usb scsi net"},
    {"xml", "xml task"},
};

using osplat::IsPathSeparator;

void ToNative(char* a_szPath) {
    for (char* p = a_szPath; *p; ++p)
        if (IsPathSeparator(*p)) *p = OsPathSeparator();
}

// The log's own calls of other services must not log into it while it is
// being rebuilt.
class SuspendGuard {
public:
    explicit SuspendGuard(COsLogImpl* a_pimpl) : m_pimpl(a_pimpl), m_i32Saved(a_pimpl->m_i32Suspended.exchange(1)) {}
    ~SuspendGuard() { m_pimpl->m_i32Suspended = m_i32Saved; }
    SuspendGuard(const SuspendGuard&) = delete;
    SuspendGuard& operator=(const SuspendGuard&) = delete;

private:
    COsLogImpl* m_pimpl;
    int32_t m_i32Saved;
};

// The variable's value followed by the rest of the pattern. Only a variable
// that is not set (or too long to read) stands for "."; a set but empty one
// is taken as it is.
void ExpandVariable(char* a_szPath, const char* a_pchName, size_t a_sizetNameLength, const char* a_szRest) {
    char name[OS_PATH_SIZE];
    LogCopyBounded(name, sizeof(name), a_pchName, a_sizetNameLength);
    std::string value;
    uint32_t saved = osplat::GetLastError();
    if (!*name || !osplat::EnvGet(name, value) || value.size() >= OS_PATH_SIZE) value = ".";
    osplat::SetLastError(saved);
    std::snprintf(a_szPath, OS_PATH_SIZE, "%s%s", value.c_str(), a_szRest);
}

// The last '@' after the first character of a pattern that holds an '@' at
// all: an environment pattern. Null for a plain path.
const char* EnvironmentAt(const char* a_szPattern) {
    return std::strchr(a_szPattern, '@') ? std::strrchr(a_szPattern + 1, '@') : nullptr;
}

// The path copy: separators made native and runs of them made one; a pattern
// too long for a path gives no path rather than a cut one.
void CopyAsPath(char* a_szPath, const char* a_szPattern) {
    size_t length = std::strlen(a_szPattern);
    if (length >= OS_PATH_SIZE) {
        a_szPath[0] = '\0';
        return;
    }
    std::memcpy(a_szPath, a_szPattern, length + 1);
    osplat::PathNormalize(a_szPath, OsPathSeparator());
}

// Cuts the extension, looking for the '.' only inside the last component so
// that a dotted directory name is never cut.
void CutExtension(char* a_szPath) {
    char* dot = std::strrchr(a_szPath, '.');
    if (!dot) return;
    for (const char* p = dot; *p; ++p)
        if (IsPathSeparator(*p)) return;
    *dot = '\0';
}

// Appends "_", the name of the folder that holds the module's folder
// (lower-cased), and ".log".
void AppendModuleSuffix(char* a_szPath) {
    std::string module;
    if (!osplat::ModulePath(module)) module.clear();
    for (char& c : module) c = IsPathSeparator(c) ? OsPathSeparator() : StrLowerAscii(c);
    for (int cut = 0; cut < 2; ++cut) {
        size_t at = module.find_last_of(OsPathSeparator());
        module.resize(at == std::string::npos ? 0 : at);
    }
    size_t at = module.find_last_of(OsPathSeparator());
    const char* name = module.c_str() + (at == std::string::npos ? 0 : at + 1);
    size_t used = std::strlen(a_szPath);
    char suffix[OS_PATH_SIZE];
    int n = std::snprintf(suffix, sizeof(suffix), "_%s.log", name);
    if (n > 0) LogCopyBounded(a_szPath + used, OS_PATH_SIZE - used, suffix, static_cast<size_t>(n));
}

void ApplyLogDir(char* a_szPath) {
    char directory[OS_PATH_SIZE];
    if (!LogReadVariable("ZRN_LOGDIR", directory, sizeof(directory))) return;
    OsTimeRecord now{};
    LogNow(&now, true);
    char path[OS_PATH_SIZE];
    int n = std::snprintf(path, sizeof(path), "%s/zrn_%04d%02d%02d%02d%02d%02d%03d.log", directory, now.wYear,
                          now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    if (n > 0 && n < OS_PATH_SIZE) std::memcpy(a_szPath, path, static_cast<size_t>(n) + 1);
}

std::atomic<uint32_t> s_u32FilterGenerations{0};

// Cuts the working filter in place at blanks into at most 31 tokens.
void BuildTokens(COsLogImpl* a_pimpl) {
    int count = 0;
    char* p = a_pimpl->m_szFilter;
    while (*p && count < OS_LOG_LIST_SIZE - 1) {
        while (*p == ' ') *p++ = '\0';
        if (!*p) break;
        a_pimpl->m_apszFilter[count++] = p;
        while (*p && *p != ' ') ++p;
    }
    // Tokens past the list's end are dropped rather than written beyond it.
    if (*p) *p = '\0';
    for (int i = count; i < OS_LOG_LIST_SIZE; ++i) a_pimpl->m_apszFilter[i] = nullptr;
    a_pimpl->m_u32FilterGeneration.store(s_u32FilterGenerations.fetch_add(1) + 1, std::memory_order_release);
}

// Appends a token behind a single blank when it fits in 127 characters.
void JoinToken(char* a_szJoined, const char* a_pchToken, size_t a_sizetLength) {
    size_t used = std::strlen(a_szJoined);
    size_t needed = a_sizetLength + (used ? 1 : 0);
    if (used + needed >= OS_FILTER_SIZE) return;
    if (used) a_szJoined[used++] = ' ';
    std::memcpy(a_szJoined + used, a_pchToken, a_sizetLength);
    a_szJoined[used + a_sizetLength] = '\0';
}

}  // namespace

void LogGetPath(COsLogImpl* a_pimpl, char* a_szPath) {
    OsSpinLockAcquire(&a_pimpl->m_u32PathLock);
    std::memcpy(a_szPath, a_pimpl->m_szLogPath, OS_PATH_SIZE);
    OsSpinLockRelease(&a_pimpl->m_u32PathLock);
}

void LogSetPath(COsLogImpl* a_pimpl, const char* a_szPath) {
    OsSpinLockAcquire(&a_pimpl->m_u32PathLock);
    LogCopyBounded(a_pimpl->m_szLogPath, OS_PATH_SIZE, a_szPath, std::strlen(a_szPath));
    OsSpinLockRelease(&a_pimpl->m_u32PathLock);
}

void LogResolveCreate(COsLogImpl* a_pimpl, const char* a_szPattern) {
    char path[OS_PATH_SIZE] = {};
    if (a_szPattern && *a_szPattern) {
        SuspendGuard guard(a_pimpl);
        const char* at = EnvironmentAt(a_szPattern);
        if (!at) {
            CopyAsPath(path, a_szPattern);
        } else {
            ExpandVariable(path, a_szPattern + 1, static_cast<size_t>(at - (a_szPattern + 1)), at + 1);
            ToNative(path);
            CutExtension(path);
            AppendModuleSuffix(path);
            ApplyLogDir(path);
        }
    }
    LogSetPath(a_pimpl, path);
}

void LogResolveConfigure(COsLogImpl* a_pimpl, const char* a_szPattern) {
    char path[OS_PATH_SIZE] = {};
    {
        SuspendGuard guard(a_pimpl);
        const char* at = EnvironmentAt(a_szPattern);
        if (!at)
            LogCopyBounded(path, sizeof(path), a_szPattern, std::strlen(a_szPattern));
        else
            ExpandVariable(path, a_szPattern + 1, static_cast<size_t>(at - (a_szPattern + 1)), at + 1);
        ApplyLogDir(path);
    }
    LogSetPath(a_pimpl, path);
}

void LogFilterCreate(COsLogImpl* a_pimpl, const char* a_szFilter) {
    if (!a_szFilter) a_szFilter = "";
    LogCopyBounded(a_pimpl->m_szFilter, OS_FILTER_SIZE, a_szFilter, std::strlen(a_szFilter));
    LogCopyBounded(a_pimpl->m_szFilterConfigured, OS_FILTER_SIZE, a_szFilter, std::strlen(a_szFilter));
    BuildTokens(a_pimpl);
}

void LogFilterConfigure(COsLogImpl* a_pimpl, const char* a_szFilter) {
    if (!a_szFilter) {
        a_pimpl->m_szFilterConfigured[0] = '\0';
        return;
    }
    char joined[OS_FILTER_SIZE] = {};
    const char* p = a_szFilter;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        size_t length = static_cast<size_t>(p - start);
        if (!length) continue;
        char token[OS_FILTER_SIZE];
        LogCopyBounded(token, sizeof(token), start, length);
        const char* preset = nullptr;
        for (const auto& entry : kPresets)
            if (StrEqualNoCase(token, entry.szName)) preset = entry.szPrefixes;
        if (preset)
            JoinToken(joined, preset, std::strlen(preset));
        else
            JoinToken(joined, start, length);
    }
    for (char* q = joined; *q; ++q) *q = StrLowerAscii(*q);
    std::memcpy(a_pimpl->m_szFilterConfigured, joined, sizeof(joined));
    std::memcpy(a_pimpl->m_szFilter, joined, sizeof(joined));
    BuildTokens(a_pimpl);
}
