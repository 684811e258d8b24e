/*
 * Reads, sets, removes and lists the variables of the process environment, for narrow and UTF-16
 * callers. Both getters share one wide reader that grows its buffer as needed. Removal is a set
 * with a null value, which differs from setting an empty one.
 */
#include "os/platform/env.h"

#include <windows.h>

#include <cwchar>

#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

bool GetWide(const std::wstring& a_name, std::wstring& a_value) {
    a_value.clear();
    if (a_name.empty()) {
        ::SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    DWORD size = 256;
    for (;;) {
        a_value.resize(size);
        ::SetLastError(ERROR_SUCCESS);
        // Zero means either a failure or an empty value. The last error is cleared before the call
        // because a success need not reset it, and a stale code would look like a failure.
        DWORD n = ::GetEnvironmentVariableW(a_name.c_str(), a_value.data(), size);
        if (n == 0) {
            DWORD err = ::GetLastError();
            a_value.clear();
            if (err == ERROR_SUCCESS) return true;  // set, but empty
            return false;
        }
        if (n < size) {
            a_value.resize(n);
            ::SetLastError(ERROR_SUCCESS);
            return true;
        }
        // A value of 300 characters returns 301 against the first 256; the next pass gets 300 and
        // ends. The loop also covers a value that grows between two calls.
        size = n;  // n includes the terminator when the buffer was too small
    }
}

}  // namespace

bool EnvGet(const char* a_szName, std::string& a_value) {
    std::wstring value;
    a_value.clear();
    if (!a_szName || !GetWide(Wide(a_szName), value)) return false;
    a_value = Narrow(value.c_str());
    return true;
}

bool EnvGetWide(const std::u16string& a_name, std::u16string& a_value) {
    std::wstring value;
    a_value.clear();
    if (!GetWide(Wide(a_name), value)) return false;
    a_value = U16(value.c_str());
    return true;
}

bool EnvSet(const char* a_szName, const char* a_szValue) {
    if (!a_szName || !*a_szName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring value = Wide(a_szValue);
    // The test is on the argument, not the converted text: null removes the variable, "" leaves it
    // set but empty.
    if (!::SetEnvironmentVariableW(Wide(a_szName).c_str(), a_szValue ? value.c_str() : nullptr)) return false;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool EnvSetWide(const std::u16string& a_name, const std::u16string* a_pvalue) {
    if (a_name.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring value = a_pvalue ? Wide(*a_pvalue) : std::wstring();
    if (!::SetEnvironmentVariableW(Wide(a_name).c_str(), a_pvalue ? value.c_str() : nullptr)) return false;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool EnvRemove(const char* a_szName) { return EnvSet(a_szName, nullptr); }

std::vector<std::string> EnvList() {
    std::vector<std::string> list;
    // A failed snapshot gives an empty list, with no other sign of the failure.
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block) return list;
    // The block is a run of terminated strings closed by an empty one, so each step skips the text
    // and its terminator.
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        // Entries starting with '=' are the per-drive current directories.
        if (entry[0] != L'=') list.push_back(Narrow(entry));
    }
    ::FreeEnvironmentStringsW(block);
    return list;
}

}  // namespace osplat
