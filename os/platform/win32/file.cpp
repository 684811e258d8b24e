/*
 * Works on files through Win32 handles, from opening to locking and closing. Each FileObject owns
 * one handle, which FileClose gives up together with the object. Reads, writes and truncation all
 * act at the handle's single file position, so a seek before them decides where they land. Opens,
 * writes, truncations and flushes first ask the fault seam, which can fail them with a chosen last
 * error before the real call is made.
 */
#include "os/platform/file.h"

#include <windows.h>

#include <string>

#include "os/platform/replace.h"
#include "os/platform/win32/faulterr.h"
#include "os/platform/win32/safeopen.h"
#include "os/platform/win32/wide.h"

namespace osplat {

struct FileObject {
    HANDLE h;
};

namespace {

// The inverse of FromFileTime: 0x100000005 becomes high 1 and low 5.
FILETIME ToFileTime(uint64_t a_u64) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(a_u64 & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(a_u64 >> 32);
    return ft;
}

uint64_t FromFileTime(const FILETIME& a_ft) { return (static_cast<uint64_t>(a_ft.dwHighDateTime) << 32) | a_ft.dwLowDateTime; }

// Each gives the CreateFileW word for one value; false for a value cast in
// from outside the enumeration, which the open refuses.
bool CreationWord(FileCreation a_creation, DWORD* a_pdw) {
    switch (a_creation) {
        // CREATE_ALWAYS empties a file that already exists. Temporary differs only by the
        // delete-on-close flag that FileOpen adds.
        case FileCreation::CreateAlways:
        case FileCreation::Temporary: *a_pdw = CREATE_ALWAYS; return true;
        case FileCreation::OpenExisting:
        case FileCreation::ExistingDirectory: *a_pdw = OPEN_EXISTING; return true;
        case FileCreation::OpenAlways: *a_pdw = OPEN_ALWAYS; return true;
    }
    return false;
}

bool AccessWord(FileAccess a_access, DWORD* a_pdw) {
    switch (a_access) {
        case FileAccess::Read: *a_pdw = GENERIC_READ; return true;
        case FileAccess::Write: *a_pdw = GENERIC_WRITE; return true;
        case FileAccess::ReadWrite: *a_pdw = GENERIC_READ | GENERIC_WRITE; return true;
        case FileAccess::Metadata: *a_pdw = 0; return true;
    }
    return false;
}

// None of these words carries FILE_SHARE_DELETE, the right others need to delete or rename the
// file while it is open.
bool ShareWord(FileShare a_share, DWORD* a_pdw) {
    switch (a_share) {
        case FileShare::Exclusive: *a_pdw = 0; return true;
        case FileShare::OthersRead: *a_pdw = FILE_SHARE_READ; return true;
        case FileShare::OthersWrite: *a_pdw = FILE_SHARE_WRITE; return true;
        case FileShare::OthersBoth: *a_pdw = FILE_SHARE_READ | FILE_SHARE_WRITE; return true;
    }
    return false;
}

}  // namespace

FileObject* FileOpen(const char* a_szName, FileCreation a_creation, FileAccess a_access, FileShare a_share) {
    if (Faulted(FaultCall::Open)) return nullptr;
    DWORD creation = 0, access = 0, share = 0;
    if (!CreationWord(a_creation, &creation) || !AccessWord(a_access, &access) || !ShareWord(a_share, &share)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool directory = a_creation == FileCreation::ExistingDirectory;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    // The system deletes the file once its last handle is closed, even when the process ends
    // without calling FileClose.
    if (a_creation == FileCreation::Temporary) flags |= FILE_FLAG_DELETE_ON_CLOSE;
    if (directory) flags = 0;
    HANDLE h = OpenNoReparse(Wide(a_szName), access, share, creation, flags, directory);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return new FileObject{h};
}

// Creates an empty file beside the target, opened for writing and shared with no one, and hands
// back its path. Staying in the target's folder keeps both on one volume, where a rename needs no
// copying. The target itself is only looked at.
FileObject* ReplaceBegin(const char* a_szTarget, std::string* a_pstrTemp) {
    if (Faulted(FaultCall::Open)) return nullptr;
    if (!a_szTarget || !*a_szTarget || !a_pstrTemp) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD attributes = ::GetFileAttributesW(Wide(a_szTarget).c_str());
    // A target whose attributes cannot be read, such as one that does not exist yet, is let
    // through.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A link would be replaced, not written through; a read-only file stays so.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    std::string target = a_szTarget;
    size_t slash = target.find_last_of("\\/");
    // The slash stays with the folder: "a\b.txt" gives "a\" and "b.txt". With no slash the folder
    // is empty and the new file lands in the current directory.
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static volatile LONG s_counter = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        // The counter separates threads that read the same clock tick, the process id separates
        // processes. Names can still clash, which CREATE_NEW below detects.
        uint64_t mix = (static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32)) +
                       static_cast<uint64_t>(::InterlockedIncrement(&s_counter)) * 0x9E3779B97F4A7C15ULL;
        // The cut keeps the whole name to at most 1 + 200 + 1 + 8 + 4 = 214 bytes, under the usual
        // limit of 255 characters for one name.
        std::string name = "." + last.substr(0, 200) + ".";
        // Takes base-36 digits, lowest first: a mix of 37 gives "11000000".
        for (int i = 0; i < 8; ++i, mix /= 36) name += kDigits[mix % 36];
        name += ".new";
        std::string path = folder + name;
        // CREATE_NEW fails on a name that exists, so a clash never overwrites another file.
        HANDLE h = OpenNoReparse(Wide(path.c_str()), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, false);
        if (h != INVALID_HANDLE_VALUE) {
            *a_pstrTemp = path;
            ::SetLastError(ERROR_SUCCESS);
            return new FileObject{h};
        }
        DWORD error = ::GetLastError();
        // Only a taken name is worth another try; other errors would meet the next name as well.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

bool FileClose(FileObject* a_pfile) {
    if (!a_pfile) return false;
    bool ok = ::CloseHandle(a_pfile->h) != 0;
    // Freed even when CloseHandle fails, so the pointer is dead whatever the result.
    delete a_pfile;
    return ok;
}

bool FileRead(FileObject* a_pfile, void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    DWORD done = 0;
    // At the end of the file this succeeds with a count of 0, so the end shows in the count and
    // not in the result.
    if (!::ReadFile(a_pfile->h, a_pvBuffer, a_u32Count, &done, nullptr)) return false;
    if (a_pu32Done) *a_pu32Done = done;
    return true;
}

bool FileWrite(FileObject* a_pfile, const void* a_pvBuffer, uint32_t a_u32Count, uint32_t* a_pu32Done) {
    if (FaultArmed()) {
        LARGE_INTEGER zero{}, at{}, size{};
        // A move by zero reads the position without changing it. A write grows the file when it
        // ends past the size: at 90 of 100 bytes, writing 10 does not and 11 does. When position
        // or size cannot be read, it counts as growing.
        bool grows = !::SetFilePointerEx(a_pfile->h, zero, &at, FILE_CURRENT) || !::GetFileSizeEx(a_pfile->h, &size) ||
                     at.QuadPart + a_u32Count > size.QuadPart;
        if (Faulted(FaultCall::Write, grows)) return false;
    }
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
    // A null pointer leaves that time as it is, so the zeroed values above are never used.
    return ::SetFileTime(a_pfile->h, a_pu64Created ? &created : nullptr, a_pu64Accessed ? &accessed : nullptr,
                         a_pu64Modified ? &modified : nullptr) != 0;
}

bool FileSeek(FileObject* a_pfile, int64_t a_i64Distance, SeekOrigin a_origin, uint64_t* a_pu64Position) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = a_i64Distance;
    // A value other than Start or Current counts from the end.
    DWORD method = a_origin == SeekOrigin::Start     ? FILE_BEGIN
                   : a_origin == SeekOrigin::Current ? FILE_CURRENT
                                                     : FILE_END;
    // From the end of a 100-byte file, -10 lands at 90. A position past the end is accepted and
    // does not grow the file by itself; one before the start fails.
    if (!::SetFilePointerEx(a_pfile->h, distance, &position, method)) return false;
    if (a_pu64Position) *a_pu64Position = static_cast<uint64_t>(position.QuadPart);
    return true;
}

bool FileTruncate(FileObject* a_pfile) {
    if (Faulted(FaultCall::Truncate)) return false;
    // The current position becomes the new end, so callers seek first: at 40, a 100-byte file
    // keeps 40 bytes, and at 150 it is extended.
    return ::SetEndOfFile(a_pfile->h) != 0;
}

bool FileFlush(FileObject* a_pfile) {
    if (Faulted(FaultCall::Flush)) return false;
    // Needs a handle with write access; one opened for reading alone fails here.
    return ::FlushFileBuffers(a_pfile->h) != 0;
}

bool FileLockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    OVERLAPPED overlapped = {};
    overlapped.Offset = a_u32Offset;
    // Fails at once instead of waiting when another handle holds part of the range. The high
    // halves are zero, so a region starts below 4 GB; it may lie past the end of the file.
    return ::LockFileEx(a_pfile->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, a_u32Size, 0, &overlapped) != 0;
}

bool FileUnlockRegion(FileObject* a_pfile, uint32_t a_u32Offset, uint32_t a_u32Size) {
    // The range must match an earlier lock exactly: 100 bytes locked in one call cannot be
    // released as two halves.
    return ::UnlockFile(a_pfile->h, a_u32Offset, 0, a_u32Size, 0) != 0;
}

}  // namespace osplat
