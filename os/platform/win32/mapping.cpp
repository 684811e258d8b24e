// Mapped files and shared memory: file mapping objects and their views.
#include "os/platform/mapping.h"

#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <new>

#include "os/platform/win32/safeopen.h"
#include "os/platform/win32/seam.h"
#include "os/platform/win32/wide.h"

namespace osplat {

// Owns one open file handle: MapFileOpen fills it, and MapFileClose closes the handle and deletes
// the struct, so the pointer is dead afterwards.
struct MapFile {
    HANDLE h;
};

// Owns a section handle together with its length, because Windows offers no plain call that gives
// a section's size back later.
struct MapSection {
    HANDLE h;
    // Length in bytes, used by MapViewCreate as the limit for views; 0 means the length is not
    // known and the range check is skipped.
    uint64_t size;
};

namespace {

// Upper limit in milliseconds for a waiting MapFileLock.
constexpr ULONGLONG kLockWaitMs = 10000;

// Win32 takes 64-bit offsets and lengths as two halves: 0x100000005 splits into High 1 and Low 5.
DWORD High(uint64_t a_u64) { return static_cast<DWORD>(a_u64 >> 32); }
DWORD Low(uint64_t a_u64) { return static_cast<DWORD>(a_u64 & 0xFFFFFFFFu); }

// Copy-on-write wins over read-only, the same precedence as the page protection chosen in
// MapSectionCreate.
DWORD ViewAccess(bool a_bReadOnly, bool a_bCopyOnWrite) {
    if (a_bCopyOnWrite) return FILE_MAP_COPY;
    return a_bReadOnly ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
}

// Takes ownership of the handle in every case: if the allocation fails the handle is closed here,
// so callers must not close it again.
MapSection* WrapSection(HANDLE a_h, uint64_t a_u64Size) {
    auto* section = new (std::nothrow) MapSection{a_h, a_u64Size};
    if (!section) {
        ::CloseHandle(a_h);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return section;
}

// The size of a section whose handle came from elsewhere: map it whole once.
uint64_t SectionSize(HANDLE a_h) {
    // A length of zero maps from the offset to the end of the section. A handle that is no
    // section, or that may not be read, fails here and yields 0.
    void* view = ::MapViewOfFile(a_h, FILE_MAP_READ, 0, 0, 0);
    if (!view) return 0;
    MEMORY_BASIC_INFORMATION info = {};
    // RegionSize counts whole pages, so the result can exceed the length the creator asked for:
    // with 4096-byte pages, a 5000-byte section reports 8192.
    uint64_t size = ::VirtualQuery(view, &info, sizeof(info)) ? info.RegionSize : 0;
    ::UnmapViewOfFile(view);
    return size;
}

// Whether the process runs as the account this one runs as.
bool SameAccount(HANDLE a_hProcess) {
    // Each buffer receives a TOKEN_USER followed by the SID it points to, so both must stay alive
    // until EqualSid has run. 256 bytes are ample, since a SID takes at most 68.
    unsigned char mine[256], theirs[256];
    DWORD needed = 0;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool ok = ::GetTokenInformation(token, TokenUser, mine, sizeof(mine), &needed) != 0;
    ::CloseHandle(token);
    // The first token is already closed here, so the variable can be reused and the early return
    // leaks nothing. Any failed query counts as a different account.
    if (!ok || !::OpenProcessToken(a_hProcess, TOKEN_QUERY, &token)) return false;
    ok = ::GetTokenInformation(token, TokenUser, theirs, sizeof(theirs), &needed) != 0;
    ::CloseHandle(token);
    return ok && ::EqualSid(reinterpret_cast<TOKEN_USER*>(mine)->User.Sid, reinterpret_cast<TOKEN_USER*>(theirs)->User.Sid);
}

// Whether the document was written by the process's account: its owner is
// the process token's user or the owner that token gives what it makes (an
// elevated administrator's files belong to the administrators).
bool DocumentOwnedBy(HANDLE a_hProcess, MapFile* a_pdocument) {
    // With no document there is no owner to compare, and the decision rests on the caller's other
    // check.
    if (!a_pdocument) return true;
    unsigned char ownerBuffer[SECURITY_MAX_SID_SIZE];
    PSID owner = seam::QueryOwner(a_pdocument->h, SE_FILE_OBJECT, ownerBuffer);
    HANDLE token = nullptr;
    if (!owner || !::OpenProcessToken(a_hProcess, TOKEN_QUERY, &token)) return false;
    unsigned char user[256], maker[256];
    DWORD needed = 0;
    // Either match is enough. A failed query counts as no match, so an error can never turn into a
    // yes.
    bool ok = (::GetTokenInformation(token, TokenUser, user, sizeof(user), &needed) &&
               ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid)) ||
              (::GetTokenInformation(token, TokenOwner, maker, sizeof(maker), &needed) &&
               ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(maker)->Owner));
    ::CloseHandle(token);
    return ok;
}

}  // namespace

// Opens or creates the file and wraps its handle. On success the last error is set too:
// ERROR_ALREADY_EXISTS when the file was there before, so callers must judge failure by the null
// result and not by the error code.
MapFile* MapFileOpen(const char* a_szPath, MapOpen a_open, bool a_bReadOnly, bool a_bSequential, bool* a_pbExisted) {
    if (a_pbExisted) *a_pbExisted = false;
    DWORD creation = 0;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (a_bSequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    switch (a_open) {
        case MapOpen::CreateAlways: creation = CREATE_ALWAYS; break;
        case MapOpen::Temporary:
            creation = CREATE_ALWAYS;
            // The file disappears once its last handle is closed; the temporary attribute asks the
            // cache to avoid writing it to disk.
            flags |= FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
            break;
        case MapOpen::OpenExisting: creation = OPEN_EXISTING; break;
        case MapOpen::OpenAlways: creation = OPEN_ALWAYS; break;
        default: ::SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    DWORD access = a_bReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // A read-only open shares reading alone, so it fails while another handle has write access and
    // keeps new writers out as long as it is open. A writable open lets others read, write and
    // delete.
    DWORD share = a_bReadOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    bool created = false;
    HANDLE h = OpenNoReparse(Wide(a_szPath), access, share, creation, flags, false, &created);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Saved before the allocation, which may change the thread's last error.
    DWORD error = ::GetLastError();
    auto* file = new (std::nothrow) MapFile{h};
    if (!file) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (a_pbExisted) *a_pbExisted = !created;
    ::SetLastError(created ? error : ERROR_ALREADY_EXISTS);
    return file;
}

// The struct is deleted even when CloseHandle fails, so a false result must not lead to a second
// call. Sections made from the file keep working, as they hold their own reference to it.
bool MapFileClose(MapFile* a_pfile) {
    if (!a_pfile) return false;
    bool ok = ::CloseHandle(a_pfile->h) != 0;
    delete a_pfile;
    return ok;
}

bool MapFileSize(MapFile* a_pfile, uint64_t* a_pu64Size) {
    LARGE_INTEGER size;
    if (!a_pfile || !::GetFileSizeEx(a_pfile->h, &size)) return false;
    *a_pu64Size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

// Moves the file pointer to the new length and cuts or extends the file there, so the pointer
// stays at the new end. Windows refuses to shrink a file below a mapped section.
bool MapFileSetSize(MapFile* a_pfile, uint64_t a_u64Size) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(a_u64Size);
    return a_pfile && ::SetFilePointerEx(a_pfile->h, distance, nullptr, FILE_BEGIN) && ::SetEndOfFile(a_pfile->h);
}

bool MapFileFlush(MapFile* a_pfile) { return a_pfile && ::FlushFileBuffers(a_pfile->h); }

// Takes an exclusive lock on a byte range. Waiting is done by polling with an immediate-fail
// request, since a blocking LockFileEx on a synchronous handle could not be given a time limit.
bool MapFileLock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length, bool a_bWait) {
    if (!a_pfile) return false;
    OVERLAPPED overlapped = {};
    overlapped.Offset = Low(a_u64Offset);
    overlapped.OffsetHigh = High(a_u64Offset);
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    // Another account can hold the lock for ever: a wait has a limit.
    ULONGLONG deadline = ::GetTickCount64() + kLockWaitMs;
    // Pauses run 1, 2, 4, 8, 16, 32, 64 and then 50 ms each. The deadline is tested after a failed
    // try, so at least one attempt is made and the last pause may overrun the limit slightly.
    for (DWORD pause = 1;; pause = pause < 50 ? pause * 2 : 50) {
        if (::LockFileEx(a_pfile->h, flags, 0, Low(a_u64Length), High(a_u64Length), &overlapped)) return true;
        DWORD error = ::GetLastError();
        // Only a range held by someone else is worth another try; other errors are returned at
        // once with the last error intact.
        if (!a_bWait || (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)) return false;
        if (::GetTickCount64() >= deadline) {
            ::SetLastError(ERROR_TIMEOUT);
            return false;
        }
        ::Sleep(pause);
        // LockFileEx may write status into the structure, so each attempt starts from a fresh one
        // with the offset filled in again.
        overlapped = {};
        overlapped.Offset = Low(a_u64Offset);
        overlapped.OffsetHigh = High(a_u64Offset);
    }
}

// Offset and length must be the same as in the lock call; Windows does not release part of a
// locked range.
bool MapFileUnlock(MapFile* a_pfile, uint64_t a_u64Offset, uint64_t a_u64Length) {
    return a_pfile && ::UnlockFile(a_pfile->h, Low(a_u64Offset), High(a_u64Offset), Low(a_u64Length),
                                   High(a_u64Length));
}

// Creates an unnamed section over the file, or over the paging file when no file is given. A size
// of 0 means the file's current length, so it fails for an empty file and for a section without a
// file.
MapSection* MapSectionCreate(MapFile* a_pfile, uint64_t a_u64Size, bool a_bReadOnly, bool a_bCopyOnWrite) {
    DWORD protect = a_bCopyOnWrite ? PAGE_WRITECOPY : a_bReadOnly ? PAGE_READONLY : PAGE_READWRITE;
    HANDLE h = ::CreateFileMappingW(a_pfile ? a_pfile->h : INVALID_HANDLE_VALUE, nullptr, protect, High(a_u64Size),
                                    Low(a_u64Size), nullptr);
    if (!h) return nullptr;
    uint64_t size = a_u64Size;
    // Records the real length, so that MapViewCreate can check ranges although the caller passed
    // 0.
    if (size == 0 && a_pfile) MapFileSize(a_pfile, &size);
    return WrapSection(h, size);
}

// Views already mapped stay valid after this, because each one keeps the section alive until it is
// released.
bool MapSectionClose(MapSection* a_psection) {
    if (!a_psection) return false;
    bool ok = ::CloseHandle(a_psection->h) != 0;
    delete a_psection;
    return ok;
}

// The token is the bare handle value. It has meaning only together with this process's id and
// while the section stays open; MapSectionFromProcess in the other process turns it into a handle
// of its own.
uint64_t MapSectionToken(MapSection* a_psection) {
    return a_psection ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a_psection->h)) : 0;
}

// Opens a section that another process holds, from its process id and the number MapSectionToken
// gave there. The account checks come before the handle is duplicated, and the result owns a
// separate handle that outlives the source's.
MapSection* MapSectionFromProcess(uint64_t a_u64Pid, uint64_t a_u64Token, bool a_bReadOnly, bool a_bCopyOnWrite,
                                  MapFile* a_pdocument) {
    // Duplicating needs the first right; reading the process token in the account checks needs the
    // second.
    HANDLE process =
        ::OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(a_u64Pid));
    if (!process) return nullptr;
    // A link document is anyone's text: only a process of our own account is
    // asked for a handle, or a SYSTEM reader would map what another account's
    // document names in any process; and only on the word of a document
    // that process's account wrote.
    if (!SameAccount(process) || !DocumentOwnedBy(process, a_pdocument)) {
        ::CloseHandle(process);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE h = nullptr;
    BOOL ok = ::DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(a_u64Token)),
                                ::GetCurrentProcess(), &h, ViewAccess(a_bReadOnly, a_bCopyOnWrite), FALSE, 0);
    // Kept across CloseHandle, so the caller sees why the duplication failed.
    DWORD error = ::GetLastError();
    ::CloseHandle(process);
    if (!ok) {
        ::SetLastError(error);
        return nullptr;
    }
    // The number could name any kind of handle in the source process; a successful trial mapping
    // proves it is a section and gives its length.
    uint64_t size = SectionSize(h);
    if (size == 0) {
        // Not a section at all, or not one we may map.
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return WrapSection(h, size);
}

bool MapSectionSize(MapSection* a_psection, uint64_t* a_pu64Size) {
    if (!a_psection) return false;
    *a_pu64Size = a_psection->size;
    return true;
}

// Maps part of a section. The offset must be a multiple of AllocationGranularity, or Windows
// refuses it; a size of 0 maps from the offset to the end.
void* MapViewCreate(MapSection* a_psection, uint64_t a_u64Offset, uint64_t a_u64Size, bool a_bReadOnly,
                    bool a_bCopyOnWrite) {
    if (!a_psection) return nullptr;
    // Subtracting the offset instead of adding the size avoids 64-bit wraparound. With a section
    // of 0x10000 and offset 0x8000, 0x8000 bytes pass and 0x8001 are refused.
    if (a_psection->size && (a_u64Offset >= a_psection->size || a_u64Size > a_psection->size - a_u64Offset)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return ::MapViewOfFile(a_psection->h, ViewAccess(a_bReadOnly, a_bCopyOnWrite), High(a_u64Offset),
                           Low(a_u64Offset), static_cast<SIZE_T>(a_u64Size));
}

// Needs the exact base address MapViewCreate returned; the whole view goes at once, so the size is
// ignored.
bool MapViewRelease(void* a_pvBase, uint64_t) { return ::UnmapViewOfFile(a_pvBase) != 0; }

// Starts writing the changed pages to the file but does not wait for the disk; MapFileFlush
// afterwards makes them durable. A size of 0 flushes to the end of the view.
bool MapViewFlush(void* a_pvAddress, uint64_t a_u64Size) {
    return ::FlushViewOfFile(a_pvAddress, static_cast<SIZE_T>(a_u64Size)) != 0;
}

// A mapped file cannot be cut below a view on Windows.
bool MapViewCopy(void* a_pvTo, const void* a_pvFrom, uint64_t a_u64Size) {
    // The two ranges must not overlap.
    std::memcpy(a_pvTo, a_pvFrom, static_cast<size_t>(a_u64Size));
    return true;
}

}  // namespace osplat
