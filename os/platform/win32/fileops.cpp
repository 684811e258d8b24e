#include "os/platform/fileops.h"

#include <windows.h>
#include <sddl.h>

#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

bool FullPath(const char* a_szPath, std::string* a_pstrFull) {
    wchar_t buffer[MAX_PATH];
    DWORD length = ::GetFullPathNameW(Wide(a_szPath).c_str(), MAX_PATH, buffer, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        if (length >= MAX_PATH) ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    *a_pstrFull = Narrow(buffer);
    return true;
}

bool MoveName(const char* a_szOld, const char* a_szNew) {
    return ::MoveFileW(Wide(a_szOld).c_str(), Wide(a_szNew).c_str()) != 0;
}

bool CopyNoOverwrite(const char* a_szSource, const char* a_szDestination) {
    return ::CopyFileW(Wide(a_szSource).c_str(), Wide(a_szDestination).c_str(), TRUE) != 0;
}

bool GetCurrentDir(std::string* a_pstrDirectory) {
    wchar_t buffer[MAX_PATH];
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH) return false;
    *a_pstrDirectory = Narrow(buffer);
    return true;
}

bool SetCurrentDir(const char* a_szDirectory) { return ::SetCurrentDirectoryW(Wide(a_szDirectory).c_str()) != 0; }

bool MakeTempName(const char* a_szDirectory, const char* a_szPrefix, std::string* a_pstrName) {
    // As GetTempFileNameW names them ("<prefix>XXXX.tmp"), but made new below
    // the folder's handle (never through a planted junction) and readable by
    // its owner, SYSTEM and the administrators alone, not with the folder's
    // rights for everyone.
    std::wstring last;
    std::wstring directory = Wide(a_szDirectory);
    while (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
    HANDLE folder = WalkOpen(directory, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_ADD_FILE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, WalkKind::Directory);
    if (folder == INVALID_HANDLE_VALUE) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1,
                                                           &descriptor, nullptr);
    std::wstring prefix = Wide(a_szPrefix).substr(0, 3);
    unsigned start = (::GetTickCount() ^ ::GetCurrentProcessId()) & 0xFFFFu;
    bool made = false;
    DWORD error = ERROR_FILE_EXISTS;
    unsigned denied = 0;  // a name planted as a link is refused; a folder we may not write refuses every name
    for (unsigned i = 0; i < 0x10000u && !made; ++i) {
        unsigned unique = (start + i) & 0xFFFFu;
        if (unique == 0) continue;
        wchar_t hex[8];
        ::wsprintfW(hex, L"%X", unique);
        std::wstring name = prefix + hex + L".tmp";
        HANDLE h = WalkOpenAt(folder, name, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, WalkKind::File,
                              descriptor);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            *a_pstrName = Narrow((directory + L"\\" + name).c_str());
            made = true;
        } else {
            error = ::GetLastError();
            if (error == ERROR_ACCESS_DENIED && ++denied < 64) continue;
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
        }
    }
    if (descriptor) ::LocalFree(descriptor);
    ::CloseHandle(folder);
    if (!made) ::SetLastError(error);
    return made;
}

bool SetReadOnly(const char* a_szPath, bool a_bReadOnly) {
    return ::SetFileAttributesW(Wide(a_szPath).c_str(), a_bReadOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool DeleteOneFile(const char* a_szPath) {
    std::wstring last;
    HANDLE parent = WalkToParent(Wide(a_szPath), &last);
    if (parent == INVALID_HANDLE_VALUE) return false;
    DWORD attributes = 0;
    LONGLONG id = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (WalkLook(parent, last, &attributes, &id) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        h = WalkOpenLink(parent, last);  // the link itself, never its target
    else
        h = WalkOpenAt(parent, last, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, WalkKind::File);
    DWORD error = ::GetLastError();
    ::CloseHandle(parent);
    if (h == INVALID_HANDLE_VALUE) {
        ::SetLastError(error);
        return false;
    }
    bool ok = DeleteByHandle(h);
    error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(ok ? 0 : error);
    return ok;
}

namespace {

using Wow64Disable = BOOL(WINAPI*)(PVOID*);
using Wow64Revert = BOOL(WINAPI*)(PVOID);

struct Wow64Entries {
    Wow64Disable disable = nullptr;
    Wow64Revert revert = nullptr;
};

const Wow64Entries& Entries() {
    static const Wow64Entries entries = [] {
        Wow64Entries e;
        if (HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll")) {
            e.disable = reinterpret_cast<Wow64Disable>(
                reinterpret_cast<void*>(::GetProcAddress(hKernel, "Wow64DisableWow64FsRedirection")));
            e.revert = reinterpret_cast<Wow64Revert>(
                reinterpret_cast<void*>(::GetProcAddress(hKernel, "Wow64RevertWow64FsRedirection")));
        }
        return e;
    }();
    return entries;
}

}  // namespace

bool Wow64RedirectionAvailable() { return Entries().disable && Entries().revert; }

bool Wow64RedirectionOff(void** a_ppvSaved) { return Entries().disable && Entries().disable(a_ppvSaved); }

bool Wow64RedirectionRevert(void* a_pvSaved) { return Entries().revert && Entries().revert(a_pvSaved); }

}  // namespace osplat
