// Named events and mutexes as small records in /dev/shm, shared by every
// process that opens the name. A record lives while someone holds it: each
// holder keeps a shared flock on it, and whoever finds it with no holder (an
// opener, a creator, or the last closer) removes or reuses it, so an object
// whose holders all died is gone as it would be on Windows.
//
// Every account may open a record and write it, so nothing in it is trusted:
// the mutex itself is an open-file-description lock the kernel keeps (and
// drops when its holder dies), owner and depth live in this process, the
// words in the record are only an event's state and wake-up hints that every
// waiter checks again, and each touch of the mapping is guarded, so a record
// cut short gives a failure, never SIGBUS.
#include "os/platform/sync.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"
#include "os/platform/posix/guard.h"
#include "os/platform/process.h"

namespace osplat {

namespace {

constexpr uint32_t kMagic = 0x32524E5Au;  // "ZNR2"
constexpr uint32_t ERR_NOT_OWNER = 288;
constexpr const char* kDirectory = "/dev/shm";
// Tries at a lock another account may hold, 1 ms apart.
constexpr int kLockTries = 50;

struct Record {
    uint32_t magic;
    uint32_t kind;                    // 1 event, 2 mutex
    std::atomic<uint32_t> wake;       // futex word, bumped by every set and release
    std::atomic<uint32_t> signalled;  // event state
    std::atomic<uint32_t> sleepers;   // waiters inside the futex call, so a set without one makes none
    std::atomic<uint32_t> held;       // mutex: set by its holder, so a taker after a death knows
    uint32_t spare[10];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
constexpr size_t kRecordSize = sizeof(Record);
static_assert(kRecordSize == 64);

uint32_t KindValue(SyncKind a_kind) { return a_kind == SyncKind::Event ? 1u : 2u; }

uint32_t Tid() { return static_cast<uint32_t>(ThreadId()); }

void Pause1ms() {
    struct timespec ts = {0, 1000000L};
    ::nanosleep(&ts, nullptr);
}

// The kernel reads the word itself: a page that is gone is EFAULT, not a signal.
long Futex(std::atomic<uint32_t>* a_pword, int a_iOp, uint32_t a_u32Value, const struct timespec* a_pts) {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(a_pword), a_iOp, a_u32Value, a_pts, nullptr, 0);
}

bool Broken() {
    SetLastError(ERR_SYNC_NOT_OURS);
    return false;
}

bool Wake(Record* a_precord) {
    uint32_t sleepers = 0;
    // Sequentially consistent on both sides: either a sleeper is seen here,
    // or its futex call sees the new wake word and does not sleep.
    if (!GuardedAccess([&] {
            a_precord->wake.fetch_add(1, std::memory_order_seq_cst);
            sleepers = a_precord->sleepers.load(std::memory_order_seq_cst);
        }))
        return Broken();
    if (sleepers != 0) Futex(&a_precord->wake, FUTEX_WAKE, INT_MAX, nullptr);
    return true;
}

// Writes a fresh record through the descriptor (never through a mapping that
// could be cut under us).
bool WriteFresh(int a_fd, SyncKind a_kind) {
    Record fresh;
    std::memset(static_cast<void*>(&fresh), 0, sizeof(fresh));
    fresh.magic = kMagic;
    fresh.kind = KindValue(a_kind);
    if (::ftruncate(a_fd, static_cast<off_t>(kRecordSize)) != 0) return false;
    return ::pwrite(a_fd, &fresh, sizeof(fresh), 0) == static_cast<ssize_t>(sizeof(fresh));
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

int Flock(int a_fd, int a_iOp) {
    int rc;
    do rc = ::flock(a_fd, a_iOp | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// A mutex as this process sees it: one lock description per record (two
// handles of ours to one mutex must not shut each other out), the owning
// thread and the depth. Nothing of this lies where others can write.
struct MutexState {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    uint32_t owner = 0;
    uint32_t depth = 0;
    int refs = 0;
    MutexState* next = nullptr;
};

std::mutex s_mutexesLock;
MutexState* s_pmutexes = nullptr;

MutexState* MutexAttach(int a_fd) {
    struct stat st;
    if (::fstat(a_fd, &st) != 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s_mutexesLock);
    for (MutexState* m = s_pmutexes; m; m = m->next)
        if (m->dev == st.st_dev && m->ino == st.st_ino) {
            m->refs += 1;
            return m;
        }
    int fd = ::fcntl(a_fd, F_DUPFD_CLOEXEC, 0);
    auto* m = fd < 0 ? nullptr : new (std::nothrow) MutexState;
    if (!m) {
        if (fd >= 0) ::close(fd);
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    m->fd = fd;
    m->refs = 1;
    m->next = s_pmutexes;
    s_pmutexes = m;
    return m;
}

bool LockByte(int a_fd, short a_type) {
    struct flock lock = {};
    lock.l_type = a_type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return ::fcntl(a_fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

struct SyncObject {
    Record* record = nullptr;
    int fd = -1;
    int fdDir = -1;
    SyncKind kind = SyncKind::Event;
    MutexState* mutex = nullptr;
    std::string name;  // file name in the directory, empty when unnamed
};

struct ProcessWatch {
    int fd = -1;
    bool owned = false;
};

namespace {

SyncObject* Wrap(Record* a_precord, int a_fd, int a_fdDir, const std::string& a_name, SyncKind a_kind) {
    auto* object = new (std::nothrow) SyncObject;
    MutexState* mutex = nullptr;
    if (object && a_kind == SyncKind::Mutex) mutex = MutexAttach(a_fd);
    if (!object || (a_kind == SyncKind::Mutex && !mutex)) {
        uint32_t error = object ? GetLastError() : ERR_NOT_ENOUGH_MEMORY;
        delete object;
        ::munmap(a_precord, kRecordSize);
        ::close(a_fd);
        if (a_fdDir >= 0) ::close(a_fdDir);
        SetLastError(error);
        return nullptr;
    }
    object->record = a_precord;
    object->fd = a_fd;
    object->fdDir = a_fdDir;
    object->kind = a_kind;
    object->mutex = mutex;
    object->name = a_name;
    return object;
}

void MutexDetach(MutexState* a_pmutex) {
    std::lock_guard<std::mutex> guard(s_mutexesLock);
    if (--a_pmutex->refs > 0) return;
    for (MutexState** link = &s_pmutexes; *link; link = &(*link)->next)
        if (*link == a_pmutex) {
            *link = a_pmutex->next;
            break;
        }
    ::close(a_pmutex->fd);
    delete a_pmutex;
}

Record* MapRecord(int a_fd) {
    void* map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, a_fd, 0);
    if (map == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    return static_cast<Record*>(map);
}

// A record of ours in shape: a plain file with one name, of the record's
// size and the mode every record is made with.
bool WellShaped(const struct stat& a_st) {
    return S_ISREG(a_st.st_mode) && static_cast<size_t>(a_st.st_size) == kRecordSize && a_st.st_nlink == 1 &&
           (a_st.st_mode & 07777) == 0666;
}

enum class Found { Yes, No, Error };

Found Refuse(uint32_t a_u32Error) {
    SetLastError(a_u32Error);
    return Found::Error;
}

// Opens the record at the name when it exists and someone holds it. What
// nobody holds is stale or planted: removed when we may, else (for a creator)
// made a fresh record in place. Found::Yes hands over fd and mapping;
// *a_pbFresh says the record was made anew here.
Found OpenRecord(int a_fdDir, const std::string& a_name, SyncKind a_kind, bool a_bCreate, int* a_pfd,
                 Record** a_pprecord, bool* a_pbFresh) {
    const char* name = a_name.c_str();
    int exclusive = 0;
    *a_pbFresh = false;
    for (int attempt = 0; attempt < kLockTries * 2; ++attempt) {
        int fd = ::openat(a_fdDir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return Found::No;
            // A link is nothing of ours: gone when we may remove it. A
            // folder or a file we may not use is refused; any other failure
            // (out of descriptors, say) says nothing about the file.
            if (errno == ELOOP && ::unlinkat(a_fdDir, name, 0) == 0) continue;
            if (errno == ELOOP || errno == EISDIR || errno == EACCES || errno == EPERM || errno == ENXIO)
                return Refuse(ERR_SYNC_NOT_OURS);
            SetLastErrorFromErrno();
            return Found::Error;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return Refuse(ERR_SYNC_NOT_OURS);
        }
        if (!S_ISREG(st.st_mode)) {
            // A FIFO, a device: nobody holds such a thing as a record.
            bool removed = SameFile(a_fdDir, name, fd) && ::unlinkat(a_fdDir, name, 0) == 0;
            ::close(fd);
            if (removed) continue;
            return Refuse(ERR_SYNC_NOT_OURS);
        }
        if (Flock(fd, LOCK_EX) == 0) {
            // Nobody holds it.
            if (!SameFile(a_fdDir, name, fd)) {
                ::close(fd);
                continue;
            }
            if (::unlinkat(a_fdDir, name, 0) == 0) {
                ::close(fd);
                return Found::No;
            }
            const bool reusable = st.st_nlink == 1 && (st.st_mode & 07777) == 0666;
            if (!a_bCreate || !reusable) {
                ::close(fd);
                if (!a_bCreate) return Found::No;
                return Refuse(ERR_SYNC_NOT_OURS);
            }
            // Somebody else's stale record we may not remove: made ours anew.
            Record* record = nullptr;
            if (!WriteFresh(fd, a_kind) || Flock(fd, LOCK_SH) != 0 || !SameFile(a_fdDir, name, fd) ||
                !(record = MapRecord(fd))) {
                ::close(fd);
                continue;
            }
            *a_pfd = fd;
            *a_pprecord = record;
            *a_pbFresh = true;
            return Found::Yes;
        }
        if (Flock(fd, LOCK_SH) != 0) {
            // Held exclusively: a layer process looking at it (briefly), or
            // an account holding it against us. Either way no holder shares it,
            // so after a while it counts as nobody's.
            if (++exclusive < kLockTries) {
                ::close(fd);
                Pause1ms();
                continue;
            }
            bool removed = SameFile(a_fdDir, name, fd) && ::unlinkat(a_fdDir, name, 0) == 0;
            ::close(fd);
            if (removed) continue;
            return Refuse(ERR_BUSY);
        }
        if (!SameFile(a_fdDir, name, fd)) {
            // Removed while we looked: look again.
            ::close(fd);
            continue;
        }
        if (!WellShaped(st)) {
            ::close(fd);
            return Refuse(ERR_SYNC_NOT_OURS);
        }
        Record* record = MapRecord(fd);
        if (!record) {
            ::close(fd);
            return Found::Error;
        }
        uint32_t magic = 0, kind = 0;
        bool read = GuardedAccess([&] {
            magic = record->magic;
            kind = record->kind;
        });
        if (!read || magic != kMagic || (kind != 1 && kind != 2)) {
            ::munmap(record, kRecordSize);
            ::close(fd);
            return Refuse(ERR_SYNC_NOT_OURS);
        }
        if (kind != KindValue(a_kind)) {
            // The other kind under this name.
            ::munmap(record, kRecordSize);
            ::close(fd);
            return Refuse(ERR_INVALID_HANDLE);
        }
        *a_pfd = fd;
        *a_pprecord = record;
        return Found::Yes;
    }
    return Refuse(ERR_BUSY);
}

// Builds a record without a name (or under a random temporary one) and links
// it in; Found::No when the name was taken meanwhile.
Found CreateRecord(int a_fdDir, const std::string& a_name, SyncKind a_kind, int* a_pfd, Record** a_pprecord) {
    std::string temporary;
    int fd = ::openat(a_fdDir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) break;
        temporary = ".zrntmp." + std::to_string(random);
        fd = ::openat(a_fdDir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        SetLastErrorFromErrno();
        return Found::Error;
    }
    Record* record = nullptr;
    bool ok = WriteFresh(fd, a_kind) && ::fchmod(fd, 0666) == 0 && Flock(fd, LOCK_SH) == 0 &&
              (record = MapRecord(fd)) != nullptr;
    int rc = -1;
    int error = errno;
    if (ok) {
        if (temporary.empty()) {
            std::string self = "/proc/self/fd/" + std::to_string(fd);
            rc = ::linkat(AT_FDCWD, self.c_str(), a_fdDir, a_name.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            rc = ::linkat(a_fdDir, temporary.c_str(), a_fdDir, a_name.c_str(), 0);
        }
        error = errno;
    }
    if (!temporary.empty()) ::unlinkat(a_fdDir, temporary.c_str(), 0);
    if (rc != 0) {
        if (record) ::munmap(record, kRecordSize);
        ::close(fd);
        if (ok && error == EEXIST) return Found::No;
        errno = error;
        SetLastErrorFromErrno();
        return Found::Error;
    }
    *a_pfd = fd;
    *a_pprecord = record;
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
        bool fresh = false;
        Found found = OpenRecord(fdDir, name, a_kind, a_bCreate, &fd, &record, &fresh);
        if (found == Found::Yes) {
            if (a_pbExisted) *a_pbExisted = !fresh;
            SetLastError(fresh ? ERR_SUCCESS : ERR_ALREADY_EXISTS);
            return Wrap(record, fd, fdDir, name, a_kind);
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
            return Wrap(record, fd, fdDir, name, a_kind);
        }
        if (found == Found::Error) break;
    }
    uint32_t error = GetLastError();
    ::close(fdDir);
    SetLastError(error ? error : ERR_BUSY);
    return nullptr;
}

// One try at the mutex: true when taken (or failed, in *a_presult).
bool TryTakeMutex(SyncObject* a_pobject, WaitResult* a_presult) {
    MutexState* m = a_pobject->mutex;
    const uint32_t me = Tid();
    std::lock_guard<std::mutex> guard(s_mutexesLock);
    if (m->depth > 0) {
        if (m->owner != me) return false;
        if (m->depth == UINT32_MAX) {
            SetLastError(ERR_BUSY);
            *a_presult = WaitResult::Failed;
            return true;
        }
        m->depth += 1;
        *a_presult = WaitResult::Signalled;
        return true;
    }
    if (!LockByte(m->fd, F_WRLCK)) {
        if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
        SetLastErrorFromErrno();
        *a_presult = WaitResult::Failed;
        return true;
    }
    uint32_t was = 0;
    Record* record = a_pobject->record;
    if (!GuardedAccess([&] { was = record->held.exchange(1, std::memory_order_acq_rel); })) {
        LockByte(m->fd, F_UNLCK);
        Broken();
        *a_presult = WaitResult::Failed;
        return true;
    }
    m->owner = me;
    m->depth = 1;
    *a_presult = was != 0 ? WaitResult::Abandoned : WaitResult::Signalled;
    return true;
}

// Gives the mutex up entirely (a_bAll) or once; false when not ours.
bool GiveMutex(SyncObject* a_pobject, bool a_bAll) {
    MutexState* m = a_pobject->mutex;
    Record* record = a_pobject->record;
    {
        std::lock_guard<std::mutex> guard(s_mutexesLock);
        if (m->depth == 0 || m->owner != Tid()) return false;
        m->depth = a_bAll ? 0 : m->depth - 1;
        if (m->depth > 0) return true;
        m->owner = 0;
        // A cut record cannot be marked; the lock goes all the same.
        GuardedAccess([&] { record->held.store(0, std::memory_order_release); });
        LockByte(m->fd, F_UNLCK);
    }
    Wake(record);
    return true;
}

bool TryTake(SyncObject* a_pobject, WaitResult* a_presult) {
    if (a_pobject->kind == SyncKind::Mutex) return TryTakeMutex(a_pobject, a_presult);
    Record* record = a_pobject->record;
    bool taken = false;
    if (!GuardedAccess([&] {
            uint32_t expected = 1;
            taken = record->signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        })) {
        Broken();
        *a_presult = WaitResult::Failed;
        return true;
    }
    if (taken) *a_presult = WaitResult::Signalled;
    return taken;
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

bool AddSleepers(SyncObject* const* a_ppobjects, uint32_t a_u32Count, int a_iDelta) {
    bool ok = true;
    for (uint32_t i = 0; i < a_u32Count; ++i) {
        Record* record = a_ppobjects[i]->record;
        ok = GuardedAccess([&] {
                 if (a_iDelta > 0)
                     record->sleepers.fetch_add(1, std::memory_order_seq_cst);
                 else
                     record->sleepers.fetch_sub(1, std::memory_order_relaxed);
             }) && ok;
    }
    return ok;
}

}  // namespace

SyncObject* SyncCreate(SyncKind a_kind, const char* a_szName, const SecurityAttributes*, bool* a_pbExisted) {
    if (a_pbExisted) *a_pbExisted = false;
    InstallAccessGuard();
    if (a_szName && *a_szName) return Named(a_kind, a_szName, true, a_pbExisted);
    // Unnamed: a private memfd, so that the mutex is the same kernel lock.
    int fd = ::memfd_create("zrnsync", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    Record* record = nullptr;
    if (fd < 0 || !WriteFresh(fd, a_kind) || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 ||
        !(record = MapRecord(fd))) {
        SetLastErrorFromErrno();
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    SetLastError(ERR_SUCCESS);
    return Wrap(record, fd, -1, std::string(), a_kind);
}

SyncObject* SyncOpen(SyncKind a_kind, const char* a_szName) {
    if (!a_szName || !*a_szName) {
        SetLastError(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    InstallAccessGuard();
    return Named(a_kind, a_szName, false, nullptr);
}

void SyncClose(SyncObject* a_pobject) {
    if (!a_pobject) return;
    if (a_pobject->mutex) {
        // Closing a mutex this thread owns releases it; one another thread of
        // ours owns stays held while some handle of ours is open.
        GiveMutex(a_pobject, true);
        MutexDetach(a_pobject->mutex);
    }
    ::munmap(a_pobject->record, kRecordSize);
    if (a_pobject->fdDir >= 0) DropIfLast(a_pobject->fdDir, a_pobject->name.c_str(), a_pobject->fd);
    ::close(a_pobject->fd);
    if (a_pobject->fdDir >= 0) ::close(a_pobject->fdDir);
    delete a_pobject;
}

bool SyncSetEvent(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->kind != SyncKind::Event) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    Record* record = a_pobject->record;
    if (!GuardedAccess([&] { record->signalled.store(1, std::memory_order_release); }) || !Wake(record))
        return Broken();
    SetLastError(ERR_SUCCESS);
    return true;
}

bool SyncResetEvent(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->kind != SyncKind::Event) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    Record* record = a_pobject->record;
    if (!GuardedAccess([&] { record->signalled.store(0, std::memory_order_release); })) return Broken();
    SetLastError(ERR_SUCCESS);
    return true;
}

bool SyncReleaseMutex(SyncObject* a_pobject) {
    if (!a_pobject || a_pobject->kind != SyncKind::Mutex) {
        SetLastError(ERR_INVALID_HANDLE);
        return false;
    }
    if (!GiveMutex(a_pobject, false)) {
        SetLastError(ERR_NOT_OWNER);
        return false;
    }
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

    bool anyMutex = false;
    struct futex_waitv waiters[kMax];
    for (uint32_t i = 0; i < a_u32Count; ++i) {
        anyMutex = anyMutex || a_ppobjects[i]->kind == SyncKind::Mutex;
        waiters[i] = {};
        waiters[i].uaddr = reinterpret_cast<uintptr_t>(&a_ppobjects[i]->record->wake);
        waiters[i].flags = FUTEX_32;
    }
    // A mutex whose owner died and a process that ended wake nobody, and the
    // wake words are only hints anyone may write, so such waits look again
    // at least every 10 ms, and every other wait at least every second.
    const bool poll = anyMutex || a_pwatch;
    const bool forever = a_u32TimeoutMs == SYNC_INFINITE;
    const struct timespec deadline = Deadline(forever ? 0 : a_u32TimeoutMs);
    for (;;) {
        pthread_testcancel();
        if (a_pwatch && ProcessGone(a_pwatch)) return WaitResult::ProcessEnded;
        bool read = true;
        for (uint32_t i = 0; i < a_u32Count && read; ++i) {
            Record* record = a_ppobjects[i]->record;
            uint32_t value = 0;
            read = GuardedAccess([&] { value = record->wake.load(std::memory_order_acquire); });
            waiters[i].val = value;
        }
        if (!read) {
            Broken();
            return WaitResult::Failed;
        }
        for (uint32_t i = 0; i < a_u32Count; ++i) {
            WaitResult result;
            if (TryTake(a_ppobjects[i], &result)) {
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
        if (!AddSleepers(a_ppobjects, a_u32Count, 1)) {
            AddSleepers(a_ppobjects, a_u32Count, -1);
            Broken();
            return WaitResult::Failed;
        }
        long rc;
        if (a_u32Count == 1) {
            // One word: the plain wait is the cheaper call.
            rc = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a_ppobjects[0]->record->wake), FUTEX_WAIT_BITSET,
                           static_cast<uint32_t>(waiters[0].val), &until, nullptr, FUTEX_BITSET_MATCH_ANY);
        } else {
            rc = ::syscall(SYS_futex_waitv, waiters, a_u32Count, 0, &until, CLOCK_MONOTONIC);
        }
        const int error = errno;
        AddSleepers(a_ppobjects, a_u32Count, -1);
        if (rc < 0 && error == EFAULT) {
            // A record was cut under us.
            Broken();
            return WaitResult::Failed;
        }
        if (rc < 0 && error == ENOSYS) {
            // Before futex_waitv: wait on the first word only, a short while.
            struct timespec shortWait = {0, 1000000L};
            Futex(&a_ppobjects[0]->record->wake, FUTEX_WAIT, static_cast<uint32_t>(waiters[0].val), &shortWait);
        }
    }
}

}  // namespace osplat
