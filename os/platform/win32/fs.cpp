/*
 * Removes empty folders, reads a file's last write time and decides whether a folder belongs to
 * the account running the process. Paths arrive as narrow text and are widened for each call, and
 * no state is kept between calls. Removal and the ownership test work through an open handle, so
 * what is checked or deleted is the object that was opened, even if the path changes meanwhile.
 */
#include "os/platform/fs.h"

#include <windows.h>
#include <aclapi.h>

#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

bool RemoveEmptyDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Through the handle of the folder itself, reached without crossing a
    // reparse point; a folder still holding entries stays.
    HANDLE h = WalkOpen(Wide(a_szPath), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, WalkKind::Directory);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = DeleteByHandle(h);
    // Saved at once, because CloseHandle may replace the last error before the caller reads it.
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        ::SetLastError(error);
        return false;
    }
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

// Gives the FILETIME as one 64-bit count of 100-nanosecond steps since 1601: high part 1 and low
// part 2 make 0x100000002. A failure leaves the output unwritten.
bool FileLastWriteTime(const char* a_szPath, uint64_t* a_pu64Time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!a_szPath || !::GetFileAttributesExW(Wide(a_szPath).c_str(), GetFileExInfoStandard, &data)) return false;
    *a_pu64Time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool DirectoryIsOurs(const char* a_szPath) {
    if (!a_szPath) return false;
    // Backup semantics are needed to open a folder at all. The reparse flag opens a link itself
    // rather than its target, so the attribute test below can refuse it.
    HANDLE h = ::CreateFileW(Wide(a_szPath).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ours = ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Points into descriptor, not to memory of its own, so descriptor is freed only after the last
    // EqualSid.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ours && ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                  &descriptor) != ERROR_SUCCESS)
        ours = false;
    ::CloseHandle(h);
    if (!ours || !owner) {
        if (descriptor) ::LocalFree(descriptor);
        return false;
    }
    ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The structure at the start holds a pointer to a SID further on in this same buffer,
        // hence the alignment and the comparison before the buffer is used again.
        alignas(8) unsigned char buffer[512];
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
            ours = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != 0;
        // A token's default owner can differ from its user, as with an administrators group that
        // owns what its members create, so a folder owned by either one counts.
        if (!ours && ::GetTokenInformation(token, TokenOwner, buffer, sizeof(buffer), &size))
            ours = ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner) != 0;
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return ours;
}

}  // namespace osplat
