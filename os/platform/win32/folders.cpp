/*
 * Looks up Windows folders and hands them back as narrow text. Per-user and shared folders go
 * through one of two helpers, one asking by CSIDL number and one by known-folder id, while the
 * system and media folders are read into a fixed buffer. The bool result tells whether a_path
 * holds a folder. The two helpers clear a_path when they fail, whereas the directory functions
 * leave it as it was.
 */
#include "os/platform/folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

bool ShellFolder(int a_csidl, std::string& a_path) {
    wchar_t buffer[MAX_PATH] = {};
    HRESULT hr = ::SHGetFolderPathW(nullptr, a_csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(hr)) {
        // The last error takes the low 16 bits of the HRESULT: 0x80070003 becomes 3. If those bits
        // are zero, ERROR_PATH_NOT_FOUND stands in, so a failure never reads as success.
        a_path.clear();
        ::SetLastError(HRESULT_CODE(hr) ? HRESULT_CODE(hr) : ERROR_PATH_NOT_FOUND);
        return false;
    }
    a_path = Narrow(buffer);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

// Known folders are asked for only when the shell is already in the process.
bool KnownFolder(REFKNOWNFOLDERID a_id, std::string& a_path) {
    a_path.clear();
    HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
    if (!shell) return false;
    using Fn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetKnownFolderPath")));
    if (!fn) return false;
    PWSTR path = nullptr;
    HRESULT hr = fn(a_id, KF_FLAG_CREATE, nullptr, &path);
    if (FAILED(hr) || !path) {
        // The string belongs to the caller and is freed on this path too.
        if (path) ::CoTaskMemFree(path);
        return false;
    }
    a_path = Narrow(path);
    ::CoTaskMemFree(path);
    return true;
}

}  // namespace

bool CommonAppDataFolder(std::string& a_path) { return ShellFolder(CSIDL_COMMON_APPDATA, a_path); }

bool DesktopFolder(std::string& a_path) { return ShellFolder(CSIDL_DESKTOPDIRECTORY, a_path); }

bool LocalLowFolder(std::string& a_path) { return KnownFolder(FOLDERID_LocalAppDataLow, a_path); }

bool InternetCacheFolder(std::string& a_path) { return KnownFolder(FOLDERID_InternetCache, a_path); }

bool SystemDirectory(std::string& a_path) {
    wchar_t buffer[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a value of MAX_PATH or
    // more means no path was written.
    if (n == 0 || n >= MAX_PATH) return false;
    a_path = Narrow(buffer);
    return true;
}

bool MultimediaDirectory(std::string& a_path) {
    wchar_t buffer[MAX_PATH] = {};
    UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    a_path = Narrow(buffer) + "\\media";
    return true;
}

bool PathsIgnoreCase() { return true; }

}  // namespace osplat
