#include "os/platform/report.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "os/platform/win32/faulterr.h"

namespace osplat {

namespace {

// Owner, SYSTEM and administrators only; nothing inherited from the folder.
constexpr wchar_t kOwnerOnly[] = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)";

// True when the file's owner is who owns what we create: the token's user or
// its default owner (the administrators of an elevated token). Fixed buffers:
// the allocator's failure path writes reports too.
bool OwnedByUs(HANDLE a_h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(a_h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char buffer[512];
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
            ours = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
        if (!ours && ::GetTokenInformation(token, TokenOwner, buffer, sizeof(buffer), &size))
            ours = ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner) != 0;
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return ours;
}

}  // namespace

bool ReportOpen(const char* a_szPath, ReportFile* a_pfile) {
    if (!a_pfile || !a_szPath) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    a_pfile->handle = -1;
    a_pfile->bWriteFailed = false;
    wchar_t path[1024];
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, a_szPath, -1, path, 1024) == 0) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The descriptor comes from the system's heap, not the layer's allocator.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1, &descriptor, nullptr))
        sa.lpSecurityDescriptor = descriptor;
    // A new file is ours by making it; a name that stands already is reused
    // only when it is our own plain file with no second name.
    HANDLE h = ::CreateFileW(path, GENERIC_WRITE | READ_CONTROL, 0, descriptor ? &sa : nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD error = ::GetLastError();
    bool created = h != INVALID_HANDLE_VALUE;
    if (!created && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
        h = ::CreateFileW(path, GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        error = ::GetLastError();
    }
    if (descriptor) ::LocalFree(descriptor);
    if (h == INVALID_HANDLE_VALUE) {
        ::SetLastError(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0 && ::GetFileType(h) == FILE_TYPE_DISK &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    if (ok && !created) ok = info.nNumberOfLinks == 1 && OwnedByUs(h);
    if (!ok) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    a_pfile->handle = reinterpret_cast<intptr_t>(h);
    ::SetLastError(0);
    return true;
}

bool ReportWrite(ReportFile* a_pfile, const void* a_pvData, size_t a_sizetBytes) {
    if (Faulted(FaultCall::Write)) {
        if (a_pfile) a_pfile->bWriteFailed = true;
        return false;
    }
    if (!a_pfile || a_pfile->handle == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(a_pfile->handle);
    const char* data = static_cast<const char*>(a_pvData);
    while (a_sizetBytes > 0) {
        DWORD chunk = a_sizetBytes > 0x40000000 ? 0x40000000 : static_cast<DWORD>(a_sizetBytes);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
            a_pfile->bWriteFailed = true;
            return false;
        }
        data += written;
        a_sizetBytes -= written;
    }
    return true;
}

bool ReportClose(ReportFile* a_pfile) {
    if (!a_pfile || a_pfile->handle == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(a_pfile->handle);
    bool ok = !a_pfile->bWriteFailed && ::SetEndOfFile(h) != 0;
    if (!::CloseHandle(h)) ok = false;
    a_pfile->handle = -1;
    return ok;
}

}  // namespace osplat
