#include "os/platform/logsink.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>

#include "os/platform/win32/faulterr.h"

#include "os/platform/win32/safeopen.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

int64_t Microseconds() {
    static const int64_t s_i64Frequency = [] {
        LARGE_INTEGER f;
        return ::QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : int64_t{1};
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart / s_i64Frequency * 1000000 + now.QuadPart % s_i64Frequency * 1000000 / s_i64Frequency;
}

// Append-only access: the system puts every write at the current end of the
// file.
constexpr DWORD kAppendAccess = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;

// Not every implementation of the Win32 file calls makes an append atomic
// across processes (Wine finds the end and writes in two steps), so writers
// also take turns on one byte far beyond any real end of file, which no
// reader or writer of the contents ever touches.
void TurnOffset(OVERLAPPED* a_poverlapped) {
    ZeroMemory(a_poverlapped, sizeof(*a_poverlapped));
    a_poverlapped->Offset = 0xFFFFFFFEu;
    a_poverlapped->OffsetHigh = 0x7FFFFFFFu;
}

HANDLE OpenShared(const char* a_szPath, DWORD a_dwAccess) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Log folders are shared by every account: a planted reparse point or
    // pipe is refused, never written through.
    return OpenNoReparse(Wide(a_szPath), a_dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, false);
}

}  // namespace

bool LogSinkOpen(const char* a_szPath, LogSinkFile* a_pfile) {
    if (!a_pfile) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (Faulted(FaultCall::Open)) {
        a_pfile->handle = -1;
        return false;
    }
    a_pfile->i64CutEnd = -1;
    HANDLE h = OpenShared(a_szPath, kAppendAccess);
    a_pfile->handle = h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) ZeroMemory(&info, sizeof(info));  // the next check opens again
    a_pfile->u64Volume = info.dwVolumeSerialNumber;
    a_pfile->u64Id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    a_pfile->u64Links = info.nNumberOfLinks;
    a_pfile->i64LookedAt = Microseconds();
    return true;
}

bool LogSinkStillAt(const char* a_szPath, LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle == -1 || !a_szPath || !*a_szPath) return false;
    int64_t now = Microseconds();
    if (now - a_pfile->i64LookedAt < kLogSinkLookMs * 1000) return true;
    a_pfile->i64LookedAt = now;
    // The handle shares no deletion, so nobody removes, renames or replaces
    // the file while it is held: only a second name can come since.
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(a_pfile->handle), &info)) return false;
    return info.nNumberOfLinks != 0 && info.nNumberOfLinks <= a_pfile->u64Links;
}

bool LogSinkAppend(LogSinkFile* a_pfile, const void* a_pvData, size_t a_sizetBytes) {
    // The seam's full disk takes what fits of the line that meets it, as a
    // real one does: half of it. Later lines it refuses whole.
    bool firstStrike = FaultArmed() && !FaultStruck();
    size_t limit = SIZE_MAX;
    if (Faulted(FaultCall::Write)) {
        if (!firstStrike || FaultErrorArmed() != FaultError::DiskFull) return false;
        limit = a_sizetBytes / 2;
    }
    if (!a_pfile || a_pfile->handle == -1) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    HANDLE h = reinterpret_cast<HANDLE>(a_pfile->handle);
    OVERLAPPED turn;
    TurnOffset(&turn);
    // Held only for one write, so waiting is short: retry rather than block.
    bool locked = false;
    for (int attempt = 0; attempt < 100000 && !locked; ++attempt) {
        locked = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn) != 0;
        if (!locked) {
            if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) break;
            ::Sleep(0);
            TurnOffset(&turn);
        }
    }
    // Behind a piece of ours the file still ends with, a line end first.
    // When someone appended since, their line already ended the piece.
    bool endPiece = false;
    if (a_pfile->i64CutEnd >= 0) {
        LARGE_INTEGER size;
        endPiece = ::GetFileSizeEx(h, &size) && size.QuadPart == a_pfile->i64CutEnd;
        if (!endPiece) a_pfile->i64CutEnd = -1;
    }
    static const char s_lineEnd[2] = {'\r', '\n'};
    struct Part {
        const char* data;
        size_t size;
    } parts[2] = {{s_lineEnd, endPiece ? sizeof s_lineEnd : 0}, {static_cast<const char*>(a_pvData), a_sizetBytes}};
    size_t written = 0;
    bool ok = true;
    for (Part& part : parts) {
        while (ok && part.size > 0) {
            if (written >= limit) {
                ::SetLastError(ERROR_DISK_FULL);
                ok = false;
                break;
            }
            size_t want = part.size < limit - written ? part.size : limit - written;
            DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
            DWORD done = 0;
            ok = ::WriteFile(h, part.data, chunk, &done, nullptr) && done != 0;
            if (ok || done) {
                part.data += done;
                part.size -= done;
                written += done;
            }
            if (!ok && ::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_DISK_FULL);
        }
    }
    DWORD error = ::GetLastError();
    size_t before = endPiece ? sizeof s_lineEnd : 0;
    if (ok) {
        a_pfile->i64CutEnd = -1;
    } else if (written > before || (written > 0 && written < before)) {
        // Still holding our turn: the end is where our last byte went.
        LARGE_INTEGER size;
        a_pfile->i64CutEnd = ::GetFileSizeEx(h, &size) ? size.QuadPart : -1;
    } else if (written == before) {
        a_pfile->i64CutEnd = -1;  // the piece got its line end; nothing of this line went out
    }
    if (locked) {
        TurnOffset(&turn);
        ::UnlockFileEx(h, 0, 1, 0, &turn);
    }
    ::SetLastError(error);
    return ok;
}

bool LogSinkFlush(LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle == -1) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(a_pfile->handle)) != 0;
}

void LogSinkClose(LogSinkFile* a_pfile) {
    if (!a_pfile || a_pfile->handle == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(a_pfile->handle));
    a_pfile->handle = -1;
}

bool LogSinkTruncate(const char* a_szPath) {
    HANDLE h = OpenShared(a_szPath, GENERIC_READ | GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    bool ok = ::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(error);
    return ok;
}

bool LogSinkFlushPath(const char* a_szPath) {
    HANDLE h = OpenShared(a_szPath, GENERIC_READ | GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = ::FlushFileBuffers(h) != 0;
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(error);
    return ok;
}

bool LogSinkExists(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) return false;
    return ::GetFileAttributesW(Wide(a_szPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool LogSinkMakeDirectory(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Made below its parent's handle: a planted junction on the way is refused.
    HANDLE h = WalkOpen(Wide(a_szPath), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, 0, WalkKind::Directory);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

const char* LogSinkEmergencyFolder() {
    // Not the root of the system drive, where any account can plant the
    // fixed name first: a folder of our own in the account's local
    // application data, made for owner, SYSTEM and administrators alone and
    // checked at every call.
    static thread_local char s_szFolder[MAX_PATH * 3];
    wchar_t base[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) return "";
    std::wstring folder = std::wstring(base) + L"\\zrn";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                SDDL_REVISION_1, &descriptor, nullptr))
        return "";
    HANDLE h = WalkOpen(folder, FILE_LIST_DIRECTORY | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_ALWAYS, 0, WalkKind::Directory, descriptor);
    ::LocalFree(descriptor);
    if (h == INVALID_HANDLE_VALUE) return "";
    bool ours = OwnedByTrusted(h) && !FolderOpenToOthers(h);
    ::CloseHandle(h);
    if (!ours) return "";  // someone else's folder under our name: no emergency log
    std::string narrow = Narrow(folder.c_str()) + "\\";
    if (narrow.size() >= sizeof(s_szFolder)) return "";
    std::memcpy(s_szFolder, narrow.c_str(), narrow.size() + 1);
    return s_szFolder;
}

}  // namespace osplat
