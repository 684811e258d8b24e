// Named events and mutexes as small records in /dev/shm, shared by every
// process that opens the name. A record lives while someone holds it: each
// holder keeps a shared flock on it, and whoever finds it with no holder (an
// opener, or the last closer) unlinks it, so an object whose holders all died
// is gone as it would be on Windows.
#include "os/platform/sync.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

namespace osplat {

namespace {

constexpr uint32_t kMagic = 0x53524E5Au;  // "ZNRS"
constexpr uint32_t ERR_NOT_OWNER = 288;
constexpr const char* kDirectory = "/dev/shm";

struct Record {
    uint32_t magic;
    uint32_t kind;                    // 1 event, 2 mutex
    std::atomic<uint32_t> wake;       // futex word, bumped by every set and release
    std::atomic<uint32_t> signalled;  // event state
    std::atomic<uint32_t> sleepers;   // waiters inside the futex call, so a set without one makes none
    uint32_t ownerTid;                // mutex: owner and depth, changed only by the owner
    uint32_t depth;
    pthread_mutex_t mutex;            // robust, recursive, shared between processes
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

constexpr size_t kRecordSize = (sizeof(Record) + 63) & ~size_t{63};

uint32_t KindValue(SyncKind a_kind) { return a_kind == SyncKind::Event ? 1u : 2u; }

uint32_t Tid() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

long Futex(std::atomic<uint32_t>* a_pword, int a_iOp, uint32_t a_u32Value, const struct timespec* a_pts) {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(a_pword), a_iOp, a_u32Value, a_pts, nullptr, 0);
}

void Wake(Record* a_precord) {
    // Sequentially consistent on both sides: either a sleeper is seen here,
    // or its futex call sees the new wake word and does not sleep.
    a_precord->wake.fetch_add(1, std::memory_order_seq_cst);
    if (a_precord->sleepers.load(std::memory_order_seq_cst) != 0)
        Futex(&a_precord->wake, FUTEX_WAKE, INT_MAX, nullptr);
}

bool InitRecord(Record* a_precord, SyncKind a_kind) {
    new (a_precord) Record{};
    a_precord->kind = KindValue(a_kind);
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&a_precord->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) return false;
    std::atomic_thread_fence(std::memory_order_release);
    a_precord->magic = kMagic;
    return true;
}

// "Global\" (any case) is the only namespace; the rest of the name is kept
// as it is, case and all, with '/' and '%' escaped so that it stays one file
// name.
bool FileName(const char* a_szName, std::string* a_pname) {
    const char* name = a_szName;
    if (::strncasecmp(name, "Global\\", 7) == 0) name += 7;
    std::string out = "zrn.";
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '%') {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[static_cast<unsigned char>(*p) >> 4];
            out += kHex[static_cast<unsigned char>(*p) & 15];
        } else {
            out += *p;
        }
    }
    if (out.size() > NAME_MAX) {
        SetLastError(ERR_FILENAME_EXCED_RANGE);
        return false;
    }
    *a_pname = out;
    return true;
}

bool SameFile(int a_fdDir, const char* a_szName, int a_fd) {
    struct stat byName, byFd;
    if (::fstatat(a_fdDir, a_szName, &byName, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (::fstat(a_fd, &byFd) != 0) return false;
    return byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Unlinks the name when this descriptor is the record's last holder.
void DropIfLast(int a_fdDir, const char* a_szName, int a_fd) {
    if (::flock(a_fd, LOCK_EX | LOCK_NB) != 0) return;
    if (SameFile(a_fdDir, a_szName, a_fd)) ::unlinkat(a_fdDir, a_szName, 0);
}

int LockShared(int a_fd) {
    int rc;
    do rc = ::flock(a_fd, LOCK_SH);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

struct SyncObject {
    Record* record = nullptr;
    int fd = -1;
    int fdDir = -1;
    std::string name;  // file name in the directory, empty when unnamed
};

struct ProcessWatch {
    int fd = -1;
    bool owned = false;
};

namespace {

SyncObject* Wrap(Record* a_precord, int a_fd, int a_fdDir, const std::string& a_name) {
    auto* object = new (std::nothrow) SyncObject;
    if (!object) {
        ::munmap(a_precord, kRecordSize);
        if (a_fd >= 0) ::close(a_fd);
        if (a_fdDir >= 0) ::close(a_fdDir);
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    object->record = a_precord;
    object->fd = a_fd;
    object->fdDir = a_fdDir;
    object->name = a_name;
    return object;
}

enum class Found { Yes, No, Error };

// Opens the record at the name when it exists and someone holds it; a record
// nobody holds is stale and removed. Found::Yes hands over fd and mapping.
Found OpenRecord(int a_fdDir, const std::string& a_name, SyncKind a_kind, int* a_pfd, Record** a_pprecord) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::openat(a_fdDir, a_name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return Found::No;
            SetLastErrorFromErrno();
            return Found::Error;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != kRecordSize) {
            ::close(fd);
            SetLastError(ERR_INVALID_HANDLE);
            return Found::Error;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (SameFile(a_fdDir, a_name.c_str(), fd)) ::unlinkat(a_fdDir, a_name.c_str(), 0);
            ::close(fd);
            return Found::No;
        }
        if (LockShared(fd) != 0 || !SameFile(a_fdDir, a_name.c_str(), fd)) {
            // Removed while we waited: look again.
            ::close(fd);
            continue;
        }
        void* map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            SetLastErrorFromErrno();
            ::close(fd);
            return Found::Error;
        }
        auto* record = static_cast<Record*>(map);
        if (record->magic != kMagic || record->kind != KindValue(a_kind)) {
            // Another kind under this name, or not ours at all.
            ::munmap(map, kRecordSize);
            ::close(fd);
            SetLastError(ERR_INVALID_HANDLE);
            return Found::Error;
        }
        *a_pfd = fd;
        *a_pprecord = record;
        return Found::Yes;
    }
    SetLastError(ERR_BUSY);
    return Found::Error;
}

// Builds a record under a temporary name and links it in; Found::No when the
// name was taken meanwhile.
Found CreateRecord(int a_fdDir, const std::string& a_name, SyncKind a_kind, int* a_pfd, Record** a_pprecord) {
    static std::atomic<uint32_t> s_counter{0};
    std::string temporary = ".zrntmp." + std::to_string(::getpid()) + "." + std::to_string(Tid()) + "." +
                            std::to_string(s_counter.fetch_add(1));
    int fd = ::openat(a_fdDir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return Found::Error;
    }
    void* map = MAP_FAILED;
    bool ok = ::ftruncate(fd, static_cast<off_t>(kRecordSize)) == 0 && ::fchmod(fd, 0666) == 0 &&
              LockShared(fd) == 0;
    if (ok) map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = ok && map != MAP_FAILED && InitRecord(static_cast<Record*>(map), a_kind);
    if (!ok) {
        SetLastErrorFromErrno();
        if (map != MAP_FAILED) ::munmap(map, kRecordSize);
        ::unlinkat(a_fdDir, temporary.c_str(), 0);
        ::close(fd);
        return Found::Error;
    }
    int rc = ::linkat(a_fdDir, temporary.c_str(), a_fdDir, a_name.c_str(), 0);
    int error = errno;
    ::unlinkat(a_fdDir, temporary.c_str(), 0);
    if (rc != 0) {
        ::munmap(map, kRecordSize);
        ::close(fd);
        if (error == EEXIST) return Found::No;
        errno = error;
        SetLastErrorFromErrno();
        return Found::Error;
    }
    *a_pfd = fd;
    *a_pprecord = static_cast<Record*>(map);
    return Found::Yes;
}

int OpenDirectory() {
    int fd = ::open(kDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) SetLastErrorFromErrno();
    return fd;
}

SyncObject* Named(SyncKind a_kind, const char* a_szName, bool a_bCreate, bool* a_pbExisted) {
    std::string name;
    if (!FileName(a_szName, &name)) return nullptr;
    int fdDir = OpenDirectory();
    if (fdDir < 0) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = -1;
        Record* record = nullptr;
        Found found = OpenRecord(fdDir, name, a_kind, &fd, &record);
        if (found == Found::Yes) {
            if (a_pbExisted) *a_pbExisted = true;
            SetLastError(ERR_ALREADY_EXISTS);
            return Wrap(record, fd, fdDir, name);
        }
        if (found == Found::Error) break;
        if (!a_bCreate) {
            SetLastError(ERR_FILE_NOT_FOUND);
            break;
        }
        found = CreateRecord(fdDir, name, a_kind, &fd, &record);
        if (found == Found::Yes) {
            if (a_pbExisted) *a_pbExisted = false;
            SetLastError(ERR_SUCCESS);
            return Wrap(record, fd, fdDir, name);
        }
        if (found == Found::Error) break;
    }
    uint32_t error = GetLastError();
    ::close(fdDir);
    SetLastError(error ? error : ERR_BUSY);
    return nullptr;
}

bool Owns(Record* a_precord) { return a_precord->kind == 2 && a_precord->ownerTid == Tid() && a_precord->depth > 0; }

// A mutex just taken (rc 0) or taken from an owner that died (EOWNERDEAD).
WaitResult Taken(Record* a_precord, int a_rc) {
    if (a_rc == EOWNERDEAD) {
        pthread_mutex_consistent(&a_precord->mutex);
        a_precord->depth = 0;
    }
    a_precord->ownerTid = Tid();
    a_precord->depth += 1;
    return a_rc == EOWNERDEAD ? WaitResult::Abandoned : WaitResult::Signalled;
}

bool TryTake(Record* a_precord, WaitResult* a_presult) {
    if (a_precord->kind == 1) {
        uint32_t expected = 1;
        if (!a_precord->signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return false;
        *a_presult = WaitResult::Signalled;
        return true;
    }
    int rc = pthread_mutex_trylock(&a_precord->mutex);
    if (rc != 0 && rc != EOWNERDEAD) {
        if (rc != EBUSY) {
            errno = rc;
            SetLastErrorFromErrno();
            *a_presult = WaitResult::Failed;
            return true;
        }
        return false;
    }
    *a_presult = Taken(a_precord, rc);
    return true;
}

struct timespec Deadline(uint32_t a_u32Ms) {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += a_u32Ms / 1000;
    ts.tv_nsec += static_cast<long>(a_u32Ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

bool Before(const struct timespec& a_a, const struct timespec& a_b) {
    return a_a.tv_sec < a_b.tv_sec || (a_a.tv_sec == a_b.tv_sec && a_a.tv_nsec < a_b.tv_nsec);
}

bool ProcessGone(ProcessWatch* a_pwatch) {
    struct pollfd pfd = {a_pwatch->fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0;
}

// A mutex alone, without a watched process: the lock itself waits.
WaitResult WaitMutexAlone(Record* a_precord, uint32_t a_u32TimeoutMs) {
    int rc;
    if (a_u32TimeoutMs == SYNC_INFINITE) {
        rc = pthread_mutex_lock(&a_precord->mutex);
    } else {
        struct timespec deadline = Deadline(a_u32TimeoutMs);
        rc = pthread_mutex_clocklock(&a_precord->mutex, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == ETIMEDOUT || rc == EBUSY) return WaitResult::Timeout;
    if (rc != 0 && rc != EOWNERDEAD) {
        errno = rc;
        SetLastErrorFromErrno();
        return WaitResult::Failed;
    }
    return Taken(a_precord, rc);
}

}  // namespace

SyncObject* SyncCreate(SyncKind a_kind, const char* a_szName, const SecurityAttributes*, bool* a_pbExisted) {
    if (a_pbExisted) *a_pbExisted = false;
    if (a_szName && *a_szName) return Named(a_kind, a_szName, true, a_pbExisted);
    void* map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    if (!InitRecord(static_cast<Record*>(map), a_kind)) {
        ::munmap(map, kRecordSize);
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERR_SUCCESS);
    return Wrap(static_cast<Record*>(map), -1, -1, std::string());
}

SyncObject* SyncOpen(SyncKind a_kind, const char* a_szName) {
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    return Named(a_kind, a_szName, false, nullptr);
}

void SyncClose(SyncObject* a_pobject) {
    if (!a_pobject) return;
    Record* record = a_pobject->record;
    bool unmap = true;
    if (record->kind == 2 && record->depth > 0) {
        if (Owns(record)) {
            // Closing an owned mutex releases it: its place in the thread's
            // robust list must not outlive the mapping.
            while (record->depth > 0) {
                record->depth -= 1;
                if (record->depth == 0) record->ownerTid = 0;
                pthread_mutex_unlock(&record->mutex);
            }
            Wake(record);
        } else if (record->ownerTid != 0 && ::syscall(SYS_tgkill, static_cast<long>(::getpid()),
                                                      static_cast<long>(record->ownerTid), 0L) == 0) {
            // Another thread of ours holds it; its robust list still points here.
            unmap = false;
        }
    }
    if (unmap) ::munmap(record, kRecordSize);
    if (a_pobject->fd >= 0) {
        DropIfLast(a_pobject->fdDir, a_pobject->name.c_str(), a_pobject->fd);
        ::close(a_pobject->fd);
    }
    if (a_pobject->fdDir >= 0) ::close(a_pobject->fdDir);
    delete a_pobject;
}

bool SyncSetEvent(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->record->kind != 1) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    a_pobject->record->signalled.store(1, std::memory_order_release);
    Wake(a_pobject->record);
    SetLastError(ERR_SUCCESS);
    return true;
}

bool SyncResetEvent(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->record->kind != 1) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    a_pobject->record->signalled.store(0, std::memory_order_release);
    SetLastError(ERR_SUCCESS);
    return true;
}

bool SyncReleaseMutex(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->record->kind != 2) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    Record* record = a_pobject->record;
    if (!Owns(record)) {
        SetLastError(ERR_NOT_OWNER);
        return false;
    }
    record->depth -= 1;
    if (record->depth == 0) record->ownerTid = 0;
    pthread_mutex_unlock(&record->mutex);
    Wake(record);
    SetLastError(ERR_SUCCESS);
    return true;
}

ProcessWatch* ProcessWatchOpen(uint64_t a_u64Pid) {
    if (a_u64Pid == 0 || a_u64Pid > static_cast<uint64_t>(INT_MAX)) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(a_u64Pid), 0));
    if (fd < 0) {
        SetLastError(errno == ESRCH ? ERR_INVALID_PARAMETER : WinErrorFromErrno(errno));
        return nullptr;
    }
    auto* watch = new (std::nothrow) ProcessWatch{fd, true};
    if (!watch) ::close(fd);
    return watch;
}

ProcessWatch* ProcessWatchAdopt(void* a_handle) {
    auto value = reinterpret_cast<intptr_t>(a_handle);
    if (value < 0 || value > INT_MAX) {
        SetLastError(ERR_INVALID_HANDLE);
        return nullptr;
    }
    return new (std::nothrow) ProcessWatch{static_cast<int>(value), false};
}

void ProcessWatchClose(ProcessWatch* a_pwatch) {
    if (!a_pwatch) return;
    if (a_pwatch->owned) ::close(a_pwatch->fd);
    delete a_pwatch;
}

WaitResult SyncWaitAny(SyncObject* const* a_ppobjects, uint32_t a_u32Count, ProcessWatch* a_pwatch,
                       uint32_t a_u32TimeoutMs, uint32_t* a_pu32Index) {
    constexpr uint32_t kMax = FUTEX_WAITV_MAX;
    if (a_u32Count == 0 || a_u32Count > kMax || !a_ppobjects) {
        SetLastError(ERR_INVALID_PARAMETER);
        return WaitResult::Failed;
    }
    if (a_pu32Index) *a_pu32Index = 0;
    if (a_u32Count == 1 && !a_pwatch && a_ppobjects[0]->record->kind == 2)
        return WaitMutexAlone(a_ppobjects[0]->record, a_u32TimeoutMs);

    bool anyMutex = false;
    struct futex_waitv waiters[kMax];
    for (uint32_t i = 0; i < a_u32Count; ++i) {
        anyMutex = anyMutex || a_ppobjects[i]->record->kind == 2;
        waiters[i] = {};
        waiters[i].uaddr = reinterpret_cast<uintptr_t>(&a_ppobjects[i]->record->wake);
        waiters[i].flags = FUTEX_32;
    }
    // A mutex whose owner died and a process that ended wake nobody, so such
    // waits look again at least every 10 ms.
    const bool poll = anyMutex || a_pwatch;
    const bool forever = a_u32TimeoutMs == SYNC_INFINITE;
    const struct timespec deadline = Deadline(forever ? 0 : a_u32TimeoutMs);
    for (;;) {
        pthread_testcancel();
        if (a_pwatch && ProcessGone(a_pwatch)) return WaitResult::ProcessEnded;
        for (uint32_t i = 0; i < a_u32Count; ++i)
            waiters[i].val = a_ppobjects[i]->record->wake.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < a_u32Count; ++i) {
            WaitResult result;
            if (TryTake(a_ppobjects[i]->record, &result)) {
                if (a_pu32Index) *a_pu32Index = i;
                return result;
            }
        }
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (!forever && !Before(now, deadline)) return WaitResult::Timeout;
        struct timespec until = forever ? Deadline(poll ? 10 : 1000) : deadline;
        if (poll) {
            struct timespec slice = Deadline(10);
            if (Before(slice, until)) until = slice;
        }
        for (uint32_t i = 0; i < a_u32Count; ++i)
            a_ppobjects[i]->record->sleepers.fetch_add(1, std::memory_order_seq_cst);
        long rc;
        if (a_u32Count == 1) {
            // One word: the plain wait is the cheaper call.
            rc = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a_ppobjects[0]->record->wake), FUTEX_WAIT_BITSET,
                           static_cast<uint32_t>(waiters[0].val), &until, nullptr, FUTEX_BITSET_MATCH_ANY);
        } else {
            rc = ::syscall(SYS_futex_waitv, waiters, a_u32Count, 0, &until, CLOCK_MONOTONIC);
        }
        const int error = errno;
        for (uint32_t i = 0; i < a_u32Count; ++i)
            a_ppobjects[i]->record->sleepers.fetch_sub(1, std::memory_order_relaxed);
        errno = error;
        if (rc < 0 && errno == ENOSYS) {
            // Before futex_waitv: wait on the first word only, a short while.
            struct timespec shortWait = {0, 1000000L};
            Futex(&a_ppobjects[0]->record->wake, FUTEX_WAIT, static_cast<uint32_t>(waiters[0].val), &shortWait);
        }
    }
}

}  // namespace osplat
