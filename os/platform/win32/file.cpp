#include "os/platform/file.h"

#include <windows.h>

#include "os/platform/win32/safeopen.h"
#include "os/platform/win32/wide.h"

namespace osplat {

struct FileObject {
    HANDLE h;
};

namespace {

FILETIME ToFileTime(uint64_t a_u64) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(a_u64 & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(a_u64 >> 32);
    return ft;
}

uint64_t FromFileTime(const FILETIME& a_ft) { return (static_cast<uint64_t>(a_ft.dwHighDateTime) << 32) | a_ft.dwLowDateTime; }

}  // namespace

FileObject* FileOpen(const char* a_szName, int32_t a_i32Creation, int32_t a_i32Access, int32_t a_i32Share) {
    static const DWORD creation[] = {0, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, OPEN_EXISTING};
    static const DWORD access[] = {0, GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
    static const DWORD share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (a_i32Creation == 4) flags |= FILE_FLAG_DELETE_ON_CLOSE;
    if (a_i32Creation == 5) flags = 0;
    if (a_i32Creation < 1 || a_i32Creation > 5 || a_i32Access < 1 || a_i32Access > 4 || a_i32Share < 1 || a_i32Share > 4) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = OpenNoReparse(Wide(a_szName), access[a_i32Access], share[a_i32Share], creation[a_i32Creation], flags,
                             a_i32Creation == 5);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return new FileObject{h};
}

bool FileClose(FileObject* a_pfile) {
    if (!a_pfile) return false;
    bool ok = ::CloseHandle(a_pfile->h) != 0;
    delete a_pfile;
    return ok;
}

bool FileRead(FileObject* a_pfile, void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    DWORD done = 0;
    if (!::ReadFile(a_pfile->h, a_pvBuffer, a_u32Count, &done, nullptr)) return false;
    if (a_pu32Done) *a_pu32Done = done;
    return true;
}

bool FileWrite(FileObject* a_pfile, const void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    DWORD done = 0;
    if (!::WriteFile(a_pfile->h, a_pvBuffer, a_u32Count, &done, nullptr)) return false;
    if (a_pu32Done) *a_pu32Done = done;
    return true;
}

bool FileSize(FileObject* a_pfile, uint64_t* a_pu64Size) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(a_pfile->h, &size)) return false;
    *a_pu64Size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool FileGetTimes(FileObject* a_pfile, uint64_t* a_pu64Accessed, uint64_t* a_pu64Modified) {
    FILETIME accessed, modified;
    if (!::GetFileTime(a_pfile->h, nullptr, &accessed, &modified)) return false;
    if (a_pu64Accessed) *a_pu64Accessed = FromFileTime(accessed);
    if (a_pu64Modified) *a_pu64Modified = FromFileTime(modified);
    return true;
}

bool FileSetTimes(FileObject* a_pfile, const uint64_t* a_pu64Accessed, const uint64_t* a_pu64Modified,
                  const uint64_t* a_pu64Created) {
    FILETIME accessed = a_pu64Accessed ? ToFileTime(*a_pu64Accessed) : FILETIME{};
    FILETIME modified = a_pu64Modified ? ToFileTime(*a_pu64Modified) : FILETIME{};
    FILETIME created = a_pu64Created ? ToFileTime(*a_pu64Created) : FILETIME{};
    return ::SetFileTime(a_pfile->h, a_pu64Created ? &created : nullptr, a_pu64Accessed ? &accessed : nullptr,
                         a_pu64Modified ? &modified : nullptr) != 0;
}

bool FileSeek(FileObject* a_pfile, int64_t a_i64Distance, int32_t a_i32Origin, uint64_t* a_pu64Position) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = a_i64Distance;
    DWORD method = a_i32Origin == 0 ? FILE_BEGIN : a_i32Origin == 1 ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(a_pfile->h, distance, &position, method)) return false;
    if (a_pu64Position) *a_pu64Position = static_cast<uint64_t>(position.QuadPart);
    return true;
}

bool FileTruncate(FileObject* a_pfile) { return ::SetEndOfFile(a_pfile->h) != 0; }

bool FileFlush(FileObject* a_pfile) { return ::FlushFileBuffers(a_pfile->h) != 0; }

bool FileLockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    OVERLAPPED overlapped = {};
    overlapped.Offset = a_u32Offset;
    return ::LockFileEx(a_pfile->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, a_u32Size, 0, &overlapped) != 0;
}

bool FileUnlockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    return ::UnlockFile(a_pfile->h, a_u32Offset, 0, a_u32Size, 0) != 0;
}

}  // namespace osplat
