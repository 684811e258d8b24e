#include "os/platform/fileops.h"

#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <vector>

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

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The walked folders of both ends, closed together.
struct Ends {
    HANDLE from = INVALID_HANDLE_VALUE, to = INVALID_HANDLE_VALUE;
    std::wstring fromName, toName;
    ~Ends() {
        if (from != INVALID_HANDLE_VALUE) ::CloseHandle(from);
        if (to != INVALID_HANDLE_VALUE) ::CloseHandle(to);
    }
    bool Walk(const char* a_szFrom, const char* a_szTo) {
        from = WalkToParent(Wide(a_szFrom), &fromName);
        if (from == INVALID_HANDLE_VALUE) return false;
        to = WalkToParent(Wide(a_szTo), &toName);
        return to != INVALID_HANDLE_VALUE;
    }
};

// Where a held folder is, as the system names it now, with a name below it.
bool PathBelow(HANDLE a_hFolder, const std::wstring& a_name, std::wstring* a_ppath) {
    std::wstring buffer(1024, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(a_hFolder, &buffer[0], static_cast<DWORD>(buffer.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= buffer.size()) {
        if (length >= buffer.size()) ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    buffer.resize(length);
    if (buffer.back() != L'\\') buffer += L'\\';
    *a_ppath = buffer + a_name;
    return true;
}

// Renames the entry open on the handle to a full path; never replaces.
bool RenameHandle(HANDLE a_h, const std::wstring& a_path) {
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (a_path.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;  // Wine refuses a folder handle here (87)
    info->FileNameLength = static_cast<DWORD>(a_path.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, a_path.c_str(), info->FileNameLength);
    return ::SetFileInformationByHandle(a_h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// The copy's bytes, attributes and times from the open source to the new
// destination.
bool CopyHandles(HANDLE a_hIn, HANDLE a_hOut) {
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(a_hIn, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) break;
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!::WriteFile(a_hOut, buffer.data() + done, got - done, &put, nullptr) || put == 0) return false;
            done += put;
        }
    }
    FILE_BASIC_INFO basic = {};
    if (::GetFileInformationByHandleEx(a_hIn, FileBasicInfo, &basic, sizeof(basic))) {
        basic.CreationTime.QuadPart = 0;  // the copy's own
        basic.FileAttributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(a_hOut, FileBasicInfo, &basic, sizeof(basic));
    }
    return true;
}

}  // namespace

bool MoveName(const char* a_szOld, const char* a_szNew) {
    // Both folders walked from a trusted start and held; the entry opened
    // below its folder as itself (a link too, where the system opens one as
    // itself) and renamed through its handle. The new name is given as the
    // held folder's own path; the rename resolves it by name once more, so
    // the entry is looked for below the held folder afterwards and, when a
    // junction swapped in on the way sent it elsewhere, moved back.
    Ends ends;
    if (!ends.Walk(a_szOld, a_szNew)) return false;
    DWORD attributes = 0;
    LONGLONG id = 0;
    if (!WalkLook(ends.from, ends.fromName, &attributes, &id)) return false;
    HANDLE h = (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                   ? WalkOpenLink(ends.from, ends.fromName)
                   : WalkOpenAt(ends.from, ends.fromName, DELETE | SYNCHRONIZE, kShareAll, OPEN_EXISTING, 0,
                                WalkKind::Either);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring target, back;
    bool ok = PathBelow(ends.to, ends.toName, &target) && PathBelow(ends.from, ends.fromName, &back) &&
              RenameHandle(h, target);
    DWORD error = ::GetLastError();
    FILE_BASIC_INFO basic = {};
    if (!ok && error == ERROR_NOT_SAME_DEVICE &&
        ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)) &&
        !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        // Another volume: a file is copied, then deleted through its handle,
        // as MoveFileW does; a folder is not moved.
        ::CloseHandle(h);
        ok = CopyNoOverwrite(a_szOld, a_szNew);
        error = ::GetLastError();
        h = ok ? WalkOpenAt(ends.from, ends.fromName, DELETE, kShareAll, OPEN_EXISTING, 0, WalkKind::File)
               : INVALID_HANDLE_VALUE;
        if (ok && h == INVALID_HANDLE_VALUE) {
            ok = false;
            error = ::GetLastError();
        } else if (ok) {
            if (!DeleteByHandle(h)) {
                ok = false;
                error = ::GetLastError();
            }
            ::CloseHandle(h);
        }
        ::SetLastError(ok ? ERROR_SUCCESS : error);
        return ok;
    }
    if (ok) {
        DWORD landedAttributes = 0;
        LONGLONG landed = 0;
        if (!WalkLook(ends.to, ends.toName, &landedAttributes, &landed) || landed != id) {
            RenameHandle(h, back);
            ok = false;
            error = ERROR_ACCESS_DENIED;
        }
    }
    ::CloseHandle(h);
    ::SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
}

bool CopyNoOverwrite(const char* a_szSource, const char* a_szDestination) {
    // Read through the walked source's handle, written to a new file made
    // below the walked destination folder: a folder others can write gets
    // a copy its owner, SYSTEM and the administrators alone may open.
    Ends ends;
    if (!ends.Walk(a_szSource, a_szDestination)) return false;
    HANDLE in = WalkOpenAt(ends.from, ends.fromName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, WalkKind::File);
    if (in == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_DIRECTORY) ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (FolderOpenToOthers(ends.to))
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)",
                                                               SDDL_REVISION_1, &descriptor, nullptr);
    HANDLE out = WalkOpenAt(ends.to, ends.toName, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | DELETE, 0, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, WalkKind::File, descriptor);
    DWORD error = ::GetLastError();
    if (descriptor) ::LocalFree(descriptor);
    bool ok = out != INVALID_HANDLE_VALUE && CopyHandles(in, out);
    if (out != INVALID_HANDLE_VALUE) {
        if (!ok) {
            error = ::GetLastError();
            DeleteByHandle(out);  // nothing half-copied is left under the name
        }
        ::CloseHandle(out);
    }
    ::CloseHandle(in);
    ::SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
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
