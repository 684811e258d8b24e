/*
 * Converts access rules between text and descriptors, puts them on folders and changes a folder's
 * owner. A descriptor from SecurityDescriptorFromText can be given to SecurityApplyToPath
 * repeatedly and is released with SecurityDescriptorFree. Both functions that change a folder do
 * so through a handle from WalkOpen, so the folder that was checked is the one changed even if its
 * path is swapped meanwhile. They leave their result code as the last error, also on success.
 */
#include "os/platform/security.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "os/platform/win32/seam.h"
#include "os/platform/win32/walk.h"
#include "os/platform/win32/wide.h"

namespace osplat {

bool SecurityDescriptorFromText(const char* a_szText, void** a_ppvDescriptor) {
    if (!a_szText || !a_ppvDescriptor) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    PSECURITY_DESCRIPTOR psd = nullptr;
    // The system allocates the descriptor with LocalAlloc, which is why SecurityDescriptorFree
    // uses LocalFree. On failure the caller's pointer is not touched.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(a_szText, SDDL_REVISION_1, &psd, nullptr)) return false;
    *a_ppvDescriptor = psd;
    return true;
}

void SecurityDescriptorFree(void* a_pvDescriptor) {
    if (a_pvDescriptor) ::LocalFree(a_pvDescriptor);
}

bool SecurityApplyToPath(const char* a_szPath, const void* a_pvDescriptor, bool a_bLabel) {
    auto psd = static_cast<PSECURITY_DESCRIPTOR>(const_cast<void*>(a_pvDescriptor));
    BOOL present = FALSE, defaulted = FALSE;
    PACL pdacl = nullptr, psacl = nullptr;
    // A descriptor with no access list part is refused: pdacl would stay null, and SetSecurityInfo
    // takes a null list as full access for everyone.
    if (!psd || !::GetSecurityDescriptorDacl(psd, &present, &pdacl, &defaulted) || !present) return false;
    SECURITY_INFORMATION info = DACL_SECURITY_INFORMATION;
    if (a_bLabel) {
        present = FALSE;
        if (!::GetSecurityDescriptorSacl(psd, &present, &psacl, &defaulted)) return false;
        // The label is stored in the system access list, but this flag selects the label alone.
        // Setting it needs WRITE_OWNER, not the security privilege that the audit entries would
        // need.
        info |= LABEL_SECURITY_INFORMATION;
    }
    // The rights go on a handle: opened from its folder's handle, never
    // through a reparse point, and only when it is a plain folder. A label
    // needs the right to change the owner part of the descriptor.
    DWORD access = READ_CONTROL | WRITE_DAC | (a_bLabel ? WRITE_OWNER : 0);
    HANDLE h = WalkOpen(Wide(a_szPath), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                        0, WalkKind::Directory);
    if (h == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_DIRECTORY) ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The result is returned rather than left as the last error, so it is stored by hand, and only
    // after CloseHandle, which could overwrite it.
    DWORD rc = ::SetSecurityInfo(h, SE_FILE_OBJECT, info, nullptr, nullptr, pdacl, psacl);
    ::CloseHandle(h);
    ::SetLastError(rc);
    return rc == ERROR_SUCCESS;
}

bool SecurityTakeFolder(const char* a_szPath) {
    // Opened for the rights it is then given: a folder whose access list
    // refuses us that is not this run's to take.
    std::wstring path = Wide(a_szPath);
    HANDLE h = WalkOpen(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, WalkKind::Directory);
    if (h == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_DIRECTORY) ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    DWORD rc = ERROR_SUCCESS;
    // A folder whose owner already passes this test is left alone and counts as success. Otherwise
    // the Administrators group becomes its owner.
    if (!OwnedByTrusted(h)) {
        unsigned char sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(sid);
        if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) {
            rc = ::GetLastError();
        } else {
            if (seam::On()) seam::Note("owner " + std::string(a_szPath) + " " + seam::SidText(sid));
            // Only the owner is selected, so the folder's access list stays as it was.
            rc = ::SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr, nullptr);
        }
        // Not an administrator of this machine: the folder stays its owner's.
        if (rc == ERROR_INVALID_OWNER || rc == ERROR_PRIVILEGE_NOT_HELD) rc = ERROR_ACCESS_DENIED;
    }
    ::CloseHandle(h);
    ::SetLastError(rc);
    return rc == ERROR_SUCCESS;
}

bool SecurityDependsOnOsVersion() { return true; }

void ReleaseModuleReference(const char* a_szModule) {
    // GetModuleHandleW takes no reference of its own, so FreeLibrary here drops one taken
    // elsewhere. The caller must know that such a reference exists. A module that is not loaded is
    // ignored.
    if (HMODULE hModule = ::GetModuleHandleW(Wide(a_szModule).c_str())) ::FreeLibrary(hModule);
}

std::string SecurityDescribe(const char* a_szPath) {
    std::wstring path = Wide(a_szPath);
    PSECURITY_DESCRIPTOR psd = nullptr;
    // Only the access list is asked for, so the text has no owner or label part. An empty result
    // means that the reading or the conversion failed.
    if (::GetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                &psd) != ERROR_SUCCESS)
        return "";
    LPWSTR text = nullptr;
    std::string out;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(psd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                               nullptr)) {
        out = Narrow(text);
        ::LocalFree(text);
    }
    ::LocalFree(psd);
    return out;
}

}  // namespace osplat
