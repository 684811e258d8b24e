// Helpers shared by the posix file-system sources.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace osplat {

struct DirEntry;

// 100 ns units since 1601-01-01 UTC, as Windows counts file times.
inline uint64_t FileTimeFromTimespec(const struct timespec& a_ts) {
    int64_t seconds = static_cast<int64_t>(a_ts.tv_sec) + 11644473600LL;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * 10000000ULL + static_cast<uint64_t>(a_ts.tv_nsec) / 100ULL;
}

inline struct timespec TimespecFromFileTime(uint64_t a_u64) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(a_u64 / 10000000ULL) - 11644473600LL);
    ts.tv_nsec = static_cast<long>((a_u64 % 10000000ULL) * 100ULL);
    return ts;
}

void FillEntry(const std::string& a_name, const struct stat& a_st, DirEntry* a_pentry);

// A link is followed only when nobody but the owner of its folder (root or
// us) could have planted it: the folder is not writable by others, or it is
// sticky and the link belongs to us or to the folder's owner.
bool LinkTrusted(int a_fdDir, const struct stat& a_stLink);
// Only root or we can add entries to the folder.
bool DirectoryTrusted(int a_fdDir);

// What an opened path must be; anything else (FIFO, device, socket) is refused.
enum class SafeKind { File, Directory, FileOrDirectory };

// Walks a path (relative ones from a_fdStart, or AT_FDCWD) to the folder
// holding its last component, every component opened without following a
// link and links followed by the rule above. The last component goes to
// *a_plast ("." for "/"). -1 with errno (ELOOP for a refused link).
int WalkToParent(int a_fdStart, const std::string& a_path, std::string* a_plast, int* a_plinks);

// Opens a path walked as above. The last component is opened with
// O_NOFOLLOW and without blocking, checked with fstat to be of a_kind, and
// refused when it is a second name (hard link) of a file opened for writing
// in a folder others can write. O_TRUNC happens only after those checks.
// a_bChanges: the caller changes what it opens (its rights, say) even when
// a_iFlags only read.
int OpenSafelyAt(int a_fdStart, const char* a_szPath, int a_iFlags, mode_t a_mode, SafeKind a_kind,
                 bool* a_pbCreated, bool a_bChanges = false);
int OpenSafely(const char* a_szPath, int a_iFlags, mode_t a_mode, SafeKind a_kind, bool* a_pbCreated = nullptr,
               bool a_bChanges = false);

// The folder holding a path's last component, for operations by name
// (unlinkat, mkdirat, renameat2) that never follow a link at the end.
int OpenParentSafely(const char* a_szPath, std::string* a_plast);

// Opens a directory by the rules above.
int OpenDirectoryAt(int a_fdParent, const char* a_szName);
int OpenDirectoryPath(const char* a_szPath);

// Sets mode and default ACL from a descriptor (posix/security.cpp).
bool ApplySecurityToFd(int a_fd, const void* a_pvDescriptor);

}  // namespace osplat
