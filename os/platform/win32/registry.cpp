/*
 * Reads and writes registry values below the machine or current-user hive, with strings converted
 * between UTF-16 and the narrow text callers use. Each call opens and closes its own key, so no
 * handle is kept between calls. The Win32 status becomes the last error, and the opening and
 * reading calls also hand it out through an optional pointer.
 */
#include "os/platform/registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

HKEY Root(RegistryHive a_hive) { return a_hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

// A probe: it checks that the key exists and may be queried, then closes it again.
bool RegistryOpenKey(RegistryHive a_hive, const char* a_szKeyPath, uint32_t* a_pu32Error) {
    HKEY key = nullptr;
    LONG rc = ::RegOpenKeyExW(Root(a_hive), Wide(a_szKeyPath).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_SUCCESS) ::RegCloseKey(key);
    if (a_pu32Error) *a_pu32Error = static_cast<uint32_t>(rc);
    ::SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// Copies one value into the caller's buffer. Strings arrive as terminated narrow text and other
// types as raw bytes. A buffer that is too small gives ERROR_MORE_DATA with a read size of 0, so
// the needed size is not reported.
bool RegistryReadValue(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName, void* a_pvBuffer,
                       size_t a_sizeBuffer, size_t* a_psizeRead, uint32_t* a_pu32Error) {
    *a_psizeRead = 0;
    HKEY key = nullptr;
    LONG rc = ::RegOpenKeyExW(Root(a_hive), Wide(a_szKeyPath).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        std::wstring name = Wide(a_szValueName);
        // A null name selects the key's default value.
        const wchar_t* valueName = (a_szValueName && *a_szValueName) ? name.c_str() : nullptr;
        DWORD type = 0;
        DWORD size = 0;
        rc = ::RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            // The spare zeroed character keeps the buffer non-empty for a zero-length value. If
            // the value grows between the two queries, the second one fails with ERROR_MORE_DATA.
            std::vector<BYTE> data(size + sizeof(wchar_t));
            rc = ::RegQueryValueExW(key, valueName, nullptr, &type, data.data(), &size);
            if (rc == ERROR_SUCCESS) {
                if (type == REG_SZ || type == REG_EXPAND_SZ) {
                    // Stored strings may carry no terminator or several, so the text is built from
                    // the byte count and trimmed. "abc" stored in 8 bytes becomes 4 characters,
                    // then 3, and needs 4 bytes in the caller's buffer.
                    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
                    while (!text.empty() && text.back() == L'\0') text.pop_back();
                    std::string utf8 = Narrow(text.c_str());
                    if (utf8.size() + 1 > a_sizeBuffer) {
                        rc = ERROR_MORE_DATA;
                    } else {
                        std::memcpy(a_pvBuffer, utf8.c_str(), utf8.size() + 1);
                        *a_psizeRead = utf8.size() + 1;
                    }
                } else if (size > a_sizeBuffer) {
                    rc = ERROR_MORE_DATA;
                } else {
                    std::memcpy(a_pvBuffer, data.data(), size);
                    *a_psizeRead = size;
                }
            }
        }
        ::RegCloseKey(key);
    }
    if (a_pu32Error) *a_pu32Error = static_cast<uint32_t>(rc);
    ::SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// Creates the key if it is missing. The length passed on is in bytes and includes the terminator,
// as REG_SZ requires: "abc" gives 8.
bool RegistryWriteString(RegistryHive a_hive, const char* a_szKeyPath, const char* a_szValueName,
                         const char* a_szValue) {
    HKEY key = nullptr;
    LONG rc = ::RegCreateKeyExW(Root(a_hive), Wide(a_szKeyPath).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr);
    if (rc == ERROR_SUCCESS) {
        std::wstring value = Wide(a_szValue);
        std::wstring name = Wide(a_szValueName);
        rc = ::RegSetValueExW(key, (a_szValueName && *a_szValueName) ? name.c_str() : nullptr, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    ::SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

}  // namespace osplat
