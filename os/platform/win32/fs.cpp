#include "os/platform/fs.h"

#include <windows.h>

#include "os/platform/win32/wide.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!::RemoveDirectoryW(Wide(a_szPath).c_str())) return false;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

ReadResult ReadFilePrefix(const char* a_szPath, void* a_pvBuffer, size_t a_sizeMax, size_t* a_psizeRead) {
    *a_psizeRead = 0;
    HANDLE file = ::CreateFileW(Wide(a_szPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadResult::CannotOpen;
    auto* out = static_cast<char*>(a_pvBuffer);
    size_t total = 0;
    while (total < a_sizeMax) {
        DWORD chunk = static_cast<DWORD>(a_sizeMax - total > 0x10000000 ? 0x10000000 : a_sizeMax - total);
        DWORD n = 0;
        if (!::ReadFile(file, out + total, chunk, &n, nullptr)) {
            DWORD err = ::GetLastError();
            ::CloseHandle(file);
            ::SetLastError(err);
            return ReadResult::ReadFailed;
        }
        if (n == 0) break;
        total += n;
    }
    ::CloseHandle(file);
    *a_psizeRead = total;
    ::SetLastError(ERROR_SUCCESS);
    return ReadResult::Ok;
}

bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!a_szPath || !::GetFileAttributesExW(Wide(a_szPath).c_str(), GetFileExInfoStandard, &data)) return false;
    *a_pu64Time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool WriteWholeFile(const char* a_szPath, const void* a_pvData, size_t a_sizeData) {
    HANDLE file = ::CreateFileW(Wide(a_szPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const auto* data = static_cast<const char*>(a_pvData);
    size_t done = 0;
    bool ok = true;
    while (ok && done < a_sizeData) {
        DWORD chunk = static_cast<DWORD>(a_sizeData - done > 0x10000000 ? 0x10000000 : a_sizeData - done);
        DWORD n = 0;
        ok = ::WriteFile(file, data + done, chunk, &n, nullptr) && n == chunk;
        done += n;
    }
    DWORD err = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(ok ? ERROR_SUCCESS : err);
    return ok;
}

}  // namespace osplat
