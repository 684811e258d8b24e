#include "os/platform/report.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "os/platform/win32/faulterr.h"
#include "os/platform/win32/walk.h"

namespace osplat {

namespace {

// Owner, SYSTEM and administrators only; nothing inherited from the folder.
constexpr wchar_t kOwnerOnly[] = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)";

}  // namespace

bool ReportOpen(const char* a_szPath, ReportFile* a_pfile) {
    if (!a_pfile || !a_szPath) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    a_pfile->handle = -1;
    a_pfile->bWriteFailed = false;
    a_pfile->u32WriteError = 0;
    if (Faulted(FaultCall::Open)) return false;
    wchar_t path[1024];
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, a_szPath, -1, path, 1024) == 0) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The descriptor comes from the system's heap, not the layer's allocator.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1, &descriptor, nullptr);
    // Every folder on the way is opened from its parent's handle, so a
    // junction planted in the log tree cannot send the report elsewhere.
    HANDLE h = INVALID_HANDLE_VALUE;
    bool created = false;
    try {
        h = WalkOpen(path, GENERIC_WRITE | READ_CONTROL | DELETE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, WalkKind::File,
                     descriptor, &created);
    } catch (...) {  // no memory left for the walk
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    DWORD error = ::GetLastError();
    if (descriptor) ::LocalFree(descriptor);
    if (h == INVALID_HANDLE_VALUE) {
        ::SetLastError(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0 && ::GetFileType(h) == FILE_TYPE_DISK &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
              // A report planted under the name keeps its planter's rights:
              // only one of ours, with no second name, is written again.
              (created || (info.nNumberOfLinks == 1 && OwnedByTrusted(h)));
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
        if (a_pfile && !a_pfile->bWriteFailed) {
            a_pfile->bWriteFailed = true;
            a_pfile->u32WriteError = GetLastError();
        }
        return false;
    }
    if (!a_pfile || a_pfile->handle == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(a_pfile->handle);
    const char* data = static_cast<const char*>(a_pvData);
    while (a_sizetBytes > 0) {
        DWORD chunk = a_sizetBytes > 0x40000000 ? 0x40000000 : static_cast<DWORD>(a_sizetBytes);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
            if (!a_pfile->bWriteFailed) a_pfile->u32WriteError = GetLastError();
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
    bool ok = !a_pfile->bWriteFailed && !Faulted(FaultCall::Truncate) && ::SetEndOfFile(h) != 0;
    DWORD error = ::GetLastError();
    if (!ok) {
        // No reader may take a report cut short for a whole one: the file
        // goes, through the handle that wrote it.
        FILE_DISPOSITION_INFO gone = {};
        gone.DeleteFile = TRUE;
        ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
    }
    if (!::CloseHandle(h) && ok) {
        ok = false;
        error = ::GetLastError();
    }
    if (!ok) ::SetLastError(a_pfile->bWriteFailed ? a_pfile->u32WriteError : error);
    a_pfile->handle = -1;
    return ok;
}

}  // namespace osplat
