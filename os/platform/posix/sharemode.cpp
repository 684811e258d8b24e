#include "os/platform/posix/sharemode.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

// How the marks work. Everything sits at 2^62 and above, where no real data
// and no caller's byte-range lock (32-bit offset and size) ever reaches:
//   the guard, one byte, held only while an open checks and marks;
//   four regions, "reads", "writes", "denies read", "denies write".
// A mark is a lock somewhere in its region. Read locks never conflict with
// each other, so a descriptor that can read marks with a read lock on the
// region's first byte, which all such holders share. A write-only descriptor
// cannot take a read lock, and its write locks would clash with each other,
// so it takes a write lock on a byte of the region that nobody holds (found
// under the guard, so it stays free). A probe asks F_OFD_GETLK about a write
// lock over the whole region: any lock of another description answers, and
// our own never do.
namespace osplat {

namespace {

constexpr off_t kGuard = off_t(1) << 62;
constexpr off_t kSpan = off_t(1) << 36;
enum Region { kReads = 1, kWrites, kDeniesRead, kDeniesWrite };
constexpr int kGuardAttempts = 4000;
constexpr int kSlotAttempts = 64;

off_t RegionStart(Region a_region) { return kGuard + a_region * kSpan; }

int SetLock(int a_fd, short a_type, off_t a_start, off_t a_len) {
    struct flock lock = {};
    lock.l_type = a_type;
    lock.l_whence = SEEK_SET;
    lock.l_start = a_start;
    lock.l_len = a_len;
    return ::fcntl(a_fd, F_OFD_SETLK, &lock);
}

// 1 when another description holds a lock in the range, 0 when none, -1 on
// a failure (errno).
int HeldByOthers(int a_fd, off_t a_start, off_t a_len) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = a_start;
    lock.l_len = a_len;
    if (::fcntl(a_fd, F_OFD_GETLK, &lock) != 0) return -1;
    return lock.l_type == F_UNLCK ? 0 : 1;
}

bool Busy(int a_errno) { return a_errno == EAGAIN || a_errno == EACCES; }

// A cheap varied number, so that two openers that collided on the guard do
// not retry in step, and two write-only holders start their search apart.
uint32_t Jitter() {
    static std::atomic<uint32_t> s_u32Seed{static_cast<uint32_t>(::getpid()) * 2654435761u};
    uint32_t x = s_u32Seed.fetch_add(0x9E3779B9u) ^ static_cast<uint32_t>(::clock());
    x ^= x >> 16;
    x *= 0x45D9F3Bu;
    return x ^ (x >> 16);
}

// Takes the guard: a write lock where the descriptor can take one, else a
// read lock and a probe that nobody else holds it. Two openers that meet
// both let go and retry after a short pause.
bool TakeGuard(int a_fd, bool a_bCanRead) {
    for (int attempt = 0; attempt < kGuardAttempts; ++attempt) {
        if (SetLock(a_fd, a_bCanRead ? F_RDLCK : F_WRLCK, kGuard, 1) == 0) {
            if (!a_bCanRead) return true;
            int held = HeldByOthers(a_fd, kGuard, 1);
            if (held == 0) return true;
            int saved = errno;
            SetLock(a_fd, F_UNLCK, kGuard, 1);
            if (held < 0) {
                errno = saved;
                return false;
            }
        } else if (!Busy(errno)) {
            return false;
        }
        // The guard is held for a few calls: start with short pauses.
        int window = attempt < 63 ? attempt + 1 : 64;
        struct timespec pause = {0, static_cast<long>(1000 + Jitter() % (window * 8000u))};
        ::nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

bool Mark(int a_fd, bool a_bCanRead, Region a_region) {
    off_t start = RegionStart(a_region);
    if (a_bCanRead) return SetLock(a_fd, F_RDLCK, start, 1) == 0;
    off_t slot = 1 + static_cast<off_t>(Jitter()) % (kSpan - 1);
    for (int attempt = 0; attempt < kSlotAttempts; ++attempt, slot = slot % (kSpan - 1) + 1) {
        int held = HeldByOthers(a_fd, start + slot, 1);
        if (held < 0) return false;
        if (held == 0 && SetLock(a_fd, F_WRLCK, start + slot, 1) == 0) return true;
        if (held == 0 && !Busy(errno)) return false;
    }
    errno = ENOLCK;
    return false;
}

// 1 when the claim clashes with another description's marks.
int Conflicts(int a_fd, const ShareClaim& a_claim) {
    const struct {
        bool wanted;
        Region against;
    } checks[] = {
        {a_claim.reads, kDeniesRead},
        {a_claim.writes, kDeniesWrite},
        {a_claim.deniesRead, kReads},
        {a_claim.deniesWrite, kWrites},
    };
    for (const auto& check : checks) {
        if (!check.wanted) continue;
        int held = HeldByOthers(a_fd, RegionStart(check.against), kSpan);
        if (held != 0) return held;
    }
    return 0;
}

}  // namespace

bool ClaimShare(int a_fd, bool a_bCanRead, const ShareClaim& a_claim) {
    // An open with no data access neither needs nor refuses sharing.
    if (!a_claim.reads && !a_claim.writes) return true;
    if (!TakeGuard(a_fd, a_bCanRead)) return false;
    bool ok = false;
    int conflicts = Conflicts(a_fd, a_claim);
    if (conflicts > 0) {
        errno = EWOULDBLOCK;
    } else if (conflicts == 0) {
        ok = (!a_claim.reads || Mark(a_fd, a_bCanRead, kReads)) &&
             (!a_claim.writes || Mark(a_fd, a_bCanRead, kWrites)) &&
             (!a_claim.deniesRead || Mark(a_fd, a_bCanRead, kDeniesRead)) &&
             (!a_claim.deniesWrite || Mark(a_fd, a_bCanRead, kDeniesWrite));
    }
    int saved = errno;
    SetLock(a_fd, F_UNLCK, kGuard, 1);
    errno = saved;
    return ok;
}

}  // namespace osplat
