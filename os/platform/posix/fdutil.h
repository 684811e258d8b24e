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

// Opens the directory a_szName under a_fdParent. A link is followed only
// when nobody but its parent's owner could have planted it: the parent is not
// writable by others, or it is sticky and the link belongs to us or to the
// parent's owner. -1 with errno set (ELOOP for a refused link).
int OpenDirectoryAt(int a_fdParent, const char* a_szName);

// Opens an existing directory walking its path component by component with
// the rule above.
int OpenDirectoryPath(const char* a_szPath);

// Sets mode and default ACL from a descriptor (posix/security.cpp).
bool ApplySecurityToFd(int a_fd, const void* a_pvDescriptor);

}  // namespace osplat
